#pragma once

#include <QString>

namespace quillbay {

// One line of the recent-commit list.
class GitCommit
{
public:
    GitCommit(QString hash, QString subject, QString relativeDate);

    // A line of "log --format=%h<US>%s<US>%cr"; missing pieces become empty texts.
    static GitCommit fromLogLine(const QString &line);

    const QString &hash() const { return m_hash; }
    const QString &subject() const { return m_subject; }
    const QString &relativeDate() const { return m_relativeDate; }

    bool operator==(const GitCommit &other) const = default;

private:
    QString m_hash;
    QString m_subject;
    QString m_relativeDate;
};

// One entry of "status --porcelain".
class GitFileChange
{
public:
    GitFileChange(QString path, QString status);

    const QString &path() const { return m_path; }
    const QString &status() const { return m_status; }

    // Last piece of the path, split at forward slashes and backslashes.
    QString fileName() const;
    // The path up to and including its last separator, or "" without one.
    QString dirPrefix() const;
    // One of M, A, D, R, C, U; "?" for anything else.
    QString label() const;

    bool operator==(const GitFileChange &other) const = default;

private:
    QString m_path;
    QString m_status;
};

// Last piece of a path split at forward slashes and backslashes.
QString lastPathPiece(const QString &path);

} // namespace quillbay
