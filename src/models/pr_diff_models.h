#pragma once

#include "models/host_json.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace quillbay {

enum class DiffLineType { context, add, remove, hunkHeader };

// One line of a unified-diff patch with its numbers in the old and the new file.
class PrDiffLine
{
public:
    PrDiffLine(DiffLineType type, QString content, std::optional<int> oldLine = std::nullopt,
               std::optional<int> newLine = std::nullopt);

    DiffLineType type() const { return m_type; }
    // A hunk header's whole line; otherwise the line without its prefix character.
    const QString &content() const { return m_content; }
    // Present for remove and context lines (not for the "\ No newline" marker).
    std::optional<int> oldLine() const { return m_oldLine; }
    // Present for add and context lines (not for the "\ No newline" marker).
    std::optional<int> newLine() const { return m_newLine; }

    bool operator==(const PrDiffLine &other) const = default;

private:
    QString m_content;
    std::optional<int> m_oldLine;
    std::optional<int> m_newLine;
    DiffLineType m_type;
};

// Splits a unified-diff patch into lines. Lines before the first hunk header and lines
// that are no diff lines are skipped. The "\ No newline at end of file" marker becomes a
// context line without numbers that leaves the counters alone.
QList<PrDiffLine> parsePatch(QStringView patch);

// One changed file of a request.
class PrFile
{
public:
    PrFile(QString filename, std::optional<QString> previousFilename, QString status,
           qint64 additions, qint64 deletions, QList<PrDiffLine> lines,
           std::optional<QString> diffWithheld = std::nullopt);

    // From an element of GitHub's "files" list. Throws ServiceError when "filename" is
    // missing or not a text.
    static PrFile fromGitHubJson(hostjson::Value object);
    // From an element of GitLab's "changes" (or "diffs") list. A diff GitLab left out
    // ("too_large" or "collapsed") is noted in diffWithheld.
    static PrFile fromGitLabChange(hostjson::Value object);

    const QString &filename() const { return m_filename; }
    const std::optional<QString> &previousFilename() const { return m_previousFilename; }
    const QString &status() const { return m_status; }
    qint64 additions() const { return m_additions; }
    qint64 deletions() const { return m_deletions; }
    // Empty when the host sent no patch (binary or too large files).
    const QList<PrDiffLine> &lines() const { return m_lines; }
    // Why the host sent no diff for this file although it changed (German, from the
    // host's own flags); nullopt when it sent what it had.
    const std::optional<QString> &diffWithheld() const { return m_diffWithheld; }
    // The host marks the file as generated (GitLab's "generated_file").
    bool isGenerated() const { return m_generated; }
    PrFile withGenerated(bool generated) const;

    bool operator==(const PrFile &other) const = default;

private:
    QString m_filename;
    std::optional<QString> m_previousFilename;
    QString m_status;
    qint64 m_additions;
    qint64 m_deletions;
    QList<PrDiffLine> m_lines;
    std::optional<QString> m_diffWithheld;
    bool m_generated = false;
};

// An inline comment to post on one numbered line of a changed file.
class LineComment
{
public:
    LineComment(QString path, int line, QString body, bool onOldSide,
                std::optional<int> oldSideLine = std::nullopt,
                std::optional<QString> previousPath = std::nullopt);

    // The comment for a line of a file: nullopt when the line carries no number or the
    // trimmed body is empty. A context line keeps its old-side number too, a renamed
    // file its previous path, since GitLab needs both to place the comment.
    static std::optional<LineComment> forLine(const PrFile &file, const PrDiffLine &line,
                                              const QString &body);

    const QString &path() const { return m_path; }
    // newLine when present, else oldLine.
    int line() const { return m_line; }
    const QString &body() const { return m_body; }
    // True for a removed line: the comment refers to the old file.
    bool onOldSide() const { return m_onOldSide; }
    // The old file's number of a line that exists on both sides (a context line).
    std::optional<int> oldSideLine() const { return m_oldSideLine; }
    // The file's path in the old revision when it was renamed.
    const std::optional<QString> &previousPath() const { return m_previousPath; }

    bool operator==(const LineComment &other) const = default;

private:
    QString m_path;
    int m_line;
    QString m_body;
    bool m_onOldSide;
    std::optional<int> m_oldSideLine;
    std::optional<QString> m_previousPath;
};

} // namespace quillbay
