#include "models/pr_diff_models.h"

#include "models/service_error.h"

#include <limits>

namespace quillbay {

namespace {

using hostjson::Value;

// Reads the decimal number at line[pos] onwards; nullopt when there is no digit or the
// number does not fit an int.
std::optional<int> readNumber(QStringView line, qsizetype &pos)
{
    const qsizetype start = pos;
    qint64 value = 0;
    while (pos < line.size() && line[pos] >= QLatin1Char('0') && line[pos] <= QLatin1Char('9')) {
        value = value * 10 + (line[pos].unicode() - '0');
        if (value > std::numeric_limits<int>::max() / 2)
            return std::nullopt;
        ++pos;
    }
    if (pos == start)
        return std::nullopt;
    return int(value);
}

bool skipOptionalCount(QStringView line, qsizetype &pos)
{
    if (pos < line.size() && line[pos] == QLatin1Char(',')) {
        ++pos;
        qsizetype digits = pos;
        while (pos < line.size() && line[pos] >= QLatin1Char('0') && line[pos] <= QLatin1Char('9'))
            ++pos;
        return pos > digits;
    }
    return true;
}

bool expect(QStringView line, qsizetype &pos, QLatin1String text)
{
    if (!line.mid(pos).startsWith(text))
        return false;
    pos += text.size();
    return true;
}

// Matches "^@@ -(\d+)(?:,\d+)? \+(\d+)(?:,\d+)? @@" and yields the two start numbers.
std::optional<std::pair<int, int>> parseHunkHeader(QStringView line)
{
    qsizetype pos = 0;
    if (!expect(line, pos, QLatin1String("@@ -")))
        return std::nullopt;
    const auto oldStart = readNumber(line, pos);
    if (!oldStart || !skipOptionalCount(line, pos) || !expect(line, pos, QLatin1String(" +")))
        return std::nullopt;
    const auto newStart = readNumber(line, pos);
    if (!newStart || !skipOptionalCount(line, pos) || !expect(line, pos, QLatin1String(" @@")))
        return std::nullopt;
    return std::pair(*oldStart, *newStart);
}

QList<PrDiffLine> linesOf(const std::optional<QString> &patch)
{
    return patch ? parsePatch(*patch) : QList<PrDiffLine>();
}

} // namespace

PrDiffLine::PrDiffLine(DiffLineType type, QString content, std::optional<int> oldLine,
                       std::optional<int> newLine)
    : m_content(std::move(content))
    , m_oldLine(oldLine)
    , m_newLine(newLine)
    , m_type(type)
{}

QList<PrDiffLine> parsePatch(QStringView patch)
{
    QList<PrDiffLine> lines;
    // Counters stay well inside int: a header number is at most INT_MAX / 2 and a patch
    // has fewer lines than characters.
    int oldLine = 0;
    int newLine = 0;
    qsizetype start = 0;
    while (start < patch.size()) {
        qsizetype end = patch.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = patch.size();
        const QStringView line = patch.mid(start, end - start);
        start = end + 1;
        if (line.isEmpty())
            continue;
        switch (line[0].unicode()) {
        case '@':
            if (const auto numbers = parseHunkHeader(line)) {
                oldLine = numbers->first;
                newLine = numbers->second;
                lines.append(PrDiffLine(DiffLineType::hunkHeader, line.toString()));
            }
            break;
        case '+':
            lines.append(
                PrDiffLine(DiffLineType::add, line.mid(1).toString(), std::nullopt, newLine++));
            break;
        case '-':
            lines.append(PrDiffLine(DiffLineType::remove, line.mid(1).toString(), oldLine++));
            break;
        case ' ':
            lines.append(
                PrDiffLine(DiffLineType::context, line.mid(1).toString(), oldLine++, newLine++));
            break;
        case '\\':
            // "\ No newline at end of file" belongs to the line before it: no numbers of
            // its own, so the lines after it keep their true numbers.
            lines.append(PrDiffLine(DiffLineType::context, line.mid(1).toString()));
            break;
        default:
            break;
        }
    }
    return lines;
}

PrFile::PrFile(QString filename, std::optional<QString> previousFilename, QString status,
               qint64 additions, qint64 deletions, QList<PrDiffLine> lines,
               std::optional<QString> diffWithheld)
    : m_filename(std::move(filename))
    , m_previousFilename(std::move(previousFilename))
    , m_status(std::move(status))
    , m_additions(additions)
    , m_deletions(deletions)
    , m_lines(std::move(lines))
    , m_diffWithheld(std::move(diffWithheld))
{}

PrFile PrFile::withGenerated(bool generated) const
{
    PrFile copy = *this;
    copy.m_generated = generated;
    return copy;
}

PrFile PrFile::fromGitHubJson(Value object)
{
    std::optional<QString> filename, previousFilename, status, patch;
    std::optional<qint64> additions, deletions;
    hostjson::forEachField(object, [&](std::string_view key, Value value) {
        if (key == "filename")
            filename = hostjson::optString(value);
        else if (key == "previous_filename")
            previousFilename = hostjson::optString(value);
        else if (key == "status")
            status = hostjson::optString(value);
        else if (key == "additions")
            additions = hostjson::optInt(value);
        else if (key == "deletions")
            deletions = hostjson::optInt(value);
        else if (key == "patch")
            patch = hostjson::optString(value);
    });
    if (!filename)
        throw ServiceError(
            QStringLiteral("Ungültige Antwort: \"filename\" fehlt oder ist ungültig"));
    return PrFile(*filename, previousFilename, status.value_or(QStringLiteral("modified")),
                  additions.value_or(0), deletions.value_or(0), linesOf(patch));
}

PrFile PrFile::fromGitLabChange(Value object)
{
    std::optional<QString> newPath, oldPath, diff;
    std::optional<bool> newFile, deletedFile, renamedFile, tooLarge, collapsed, generatedFile;
    hostjson::forEachField(object, [&](std::string_view key, Value value) {
        if (key == "too_large")
            tooLarge = hostjson::optBool(value);
        else if (key == "collapsed")
            collapsed = hostjson::optBool(value);
        else if (key == "new_path")
            newPath = hostjson::optString(value);
        else if (key == "old_path")
            oldPath = hostjson::optString(value);
        else if (key == "diff")
            diff = hostjson::optString(value);
        else if (key == "new_file")
            newFile = hostjson::optBool(value);
        else if (key == "deleted_file")
            deletedFile = hostjson::optBool(value);
        else if (key == "renamed_file")
            renamedFile = hostjson::optBool(value);
        else if (key == "generated_file")
            generatedFile = hostjson::optBool(value);
    });
    const bool renamed = renamedFile.value_or(false);
    QString status = QStringLiteral("modified");
    if (newFile.value_or(false))
        status = QStringLiteral("added");
    else if (deletedFile.value_or(false))
        status = QStringLiteral("removed");
    else if (renamed)
        status = QStringLiteral("renamed");

    QList<PrDiffLine> lines = linesOf(diff);
    qint64 additions = 0;
    qint64 deletions = 0;
    for (const PrDiffLine &line : lines) {
        additions += line.type() == DiffLineType::add;
        deletions += line.type() == DiffLineType::remove;
    }
    // GitLab sends such a file without its diff; saying why beats an empty section.
    std::optional<QString> withheld;
    if (lines.isEmpty() && tooLarge.value_or(false))
        withheld = QStringLiteral("GitLab hat den Diff dieser Datei nicht gesendet: zu groß "
                                  "für GitLabs Diff-Grenzen (too_large).");
    else if (lines.isEmpty() && collapsed.value_or(false))
        withheld = QStringLiteral("GitLab hat den Diff dieser Datei nicht gesendet: "
                                  "eingeklappt, weil er GitLabs Diff-Grenzen überschreitet "
                                  "(collapsed).");
    return PrFile(newPath.value_or(QString()), renamed ? oldPath : std::nullopt, status, additions,
                  deletions, std::move(lines), std::move(withheld))
        .withGenerated(generatedFile.value_or(false));
}

LineComment::LineComment(QString path, int line, QString body, bool onOldSide,
                         std::optional<int> oldSideLine, std::optional<QString> previousPath)
    : m_path(std::move(path))
    , m_line(line)
    , m_body(std::move(body))
    , m_onOldSide(onOldSide)
    , m_oldSideLine(oldSideLine)
    , m_previousPath(std::move(previousPath))
{}

std::optional<LineComment> LineComment::forLine(const PrFile &file, const PrDiffLine &line,
                                                const QString &body)
{
    const QString trimmed = body.trimmed();
    const auto number = line.newLine() ? line.newLine() : line.oldLine();
    if (!number || trimmed.isEmpty())
        return std::nullopt;
    const bool onOldSide = !line.newLine();
    const auto oldSideLine = line.newLine() ? line.oldLine() : std::nullopt;
    return LineComment(file.filename(), *number, trimmed, onOldSide, oldSideLine,
                       file.previousFilename());
}

} // namespace quillbay
