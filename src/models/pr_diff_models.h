#pragma once

#include "models/host_json.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QVector>

#include <initializer_list>
#include <iterator>
#include <optional>

namespace quillbay {

enum class DiffLineType : quint8 { context, add, remove, hunkHeader };

// One line of a unified-diff patch with its numbers in the old and the new file. A line
// read from a file's lines shares that file's patch text: holding it copies no text.
class PrDiffLine
{
public:
    PrDiffLine(DiffLineType type, QString content, std::optional<int> oldLine = std::nullopt,
               std::optional<int> newLine = std::nullopt);

    DiffLineType type() const { return m_type; }
    // A hunk header's whole line; otherwise the line without its prefix character.
    QString content() const;
    // The same without a copy; valid while this line lives.
    QStringView text() const { return QStringView(m_text).mid(m_start, m_length); }
    // Present for remove and context lines (not for the "\ No newline" marker).
    std::optional<int> oldLine() const { return m_oldLine; }
    // Present for add and context lines (not for the "\ No newline" marker).
    std::optional<int> newLine() const { return m_newLine; }

    bool operator==(const PrDiffLine &other) const;

private:
    friend class PrDiffLines;
    PrDiffLine(const QString &text, qint32 start, qint32 length, DiffLineType type,
               std::optional<int> oldLine, std::optional<int> newLine);

    QString m_text;
    qint32 m_start;
    qint32 m_length;
    std::optional<int> m_oldLine;
    std::optional<int> m_newLine;
    DiffLineType m_type;
};

// Where one parsed line lies in its patch text, its kind and its numbers.
struct DiffLineEntry
{
    enum Numbers : quint8 { oldNumber = 1, newNumber = 2 };
    qint32 start;
    qint32 length;
    qint32 oldLine;
    qint32 newLine;
    DiffLineType type;
    quint8 numbers;
};

} // namespace quillbay

Q_DECLARE_TYPEINFO(quillbay::DiffLineEntry, Q_PRIMITIVE_TYPE);

namespace quillbay {

// The parsed lines of one patch: the patch text held once, and per line its kind, its
// place in the text and its numbers; no object of its own per line. Copies share.
class PrDiffLines
{
public:
    PrDiffLines() = default;
    PrDiffLines(std::initializer_list<PrDiffLine> lines);
    // Lines made by hand, their texts joined into one.
    PrDiffLines(const QList<PrDiffLine> &lines);

    int size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    PrDiffLine operator[](qsizetype index) const;
    PrDiffLine at(qsizetype index) const { return (*this)[index]; }
    PrDiffLine first() const { return (*this)[0]; }
    PrDiffLine last() const { return (*this)[size() - 1]; }

    // Parts of a line without making it.
    DiffLineType typeAt(qsizetype index) const { return m_entries[index].type; }
    QStringView textAt(qsizetype index) const;
    bool hasNumberAt(qsizetype index) const { return m_entries[index].numbers != 0; }

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = PrDiffLine;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = PrDiffLine;

        const_iterator(const PrDiffLines *lines, qsizetype index)
            : m_lines(lines)
            , m_index(index)
        {}
        PrDiffLine operator*() const { return (*m_lines)[m_index]; }
        const_iterator &operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator==(const const_iterator &other) const { return m_index == other.m_index; }
        bool operator!=(const const_iterator &other) const { return m_index != other.m_index; }

    private:
        const PrDiffLines *m_lines;
        qsizetype m_index;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    bool operator==(const PrDiffLines &other) const;

private:
    friend PrDiffLines parsePatch(QString patch);

    using Entry = DiffLineEntry;
    static Entry entryOf(DiffLineType type, qsizetype start, qsizetype length,
                         std::optional<int> oldLine, std::optional<int> newLine)
    {
        return Entry{qint32(start),
                     qint32(length),
                     oldLine.value_or(0),
                     newLine.value_or(0),
                     type,
                     quint8((oldLine ? Entry::oldNumber : 0) | (newLine ? Entry::newNumber : 0))};
    }

    QString m_text;
    QVector<Entry> m_entries;
};

// Splits a unified-diff patch into lines. Lines before the first hunk header and lines
// that are no diff lines are skipped. The "\ No newline at end of file" marker becomes a
// context line without numbers that leaves the counters alone.
PrDiffLines parsePatch(QString patch);
PrDiffLines parsePatch(QStringView patch);

// One changed file of a request.
class PrFile
{
public:
    PrFile(QString filename, std::optional<QString> previousFilename, QString status,
           qint64 additions, qint64 deletions, PrDiffLines lines,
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
    const PrDiffLines &lines() const { return m_lines; }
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
    PrDiffLines m_lines;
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
