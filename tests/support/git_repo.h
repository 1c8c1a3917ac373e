#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace quillbay::test {

// A fresh git repository in a temporary directory, driven by the real git.
class TempGitRepo
{
public:
    // With initialCommit, README.md is committed so HEAD exists.
    explicit TempGitRepo(bool initialCommit = true);

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &relative) const;

    // Runs git synchronously and returns its standard output; fails the test on errors.
    QByteArray git(const QStringList &arguments) const;
    void write(const QString &relative, const QByteArray &content) const;
    void commitAll(const QString &message) const;

private:
    QTemporaryDir m_dir;
};

// Prepends a directory to PATH for the lifetime of the object.
class PathPrefix
{
public:
    explicit PathPrefix(const QString &directory, bool replace = false);
    ~PathPrefix();
    PathPrefix(const PathPrefix &) = delete;
    PathPrefix &operator=(const PathPrefix &) = delete;

private:
    QByteArray m_old;
};

} // namespace quillbay::test
