/*
 * Turns a host's JSON for one changed file into a PrFile whose patch is cut into typed, numbered
 * lines. Both JSON readers hand the patch to parsePatch, which walks its line breaks, takes the
 * start numbers from each hunk header and counts on from there. The entries are offsets into the
 * one string that PrDiffLines keeps, so no line's text is copied while parsing.
 * LineComment::forLine goes the other way and turns such a line into a position on the old or the
 * new side.
 */
#include "models/pr_diff_models.h"

#include "models/service_error.h"

#include <QtAlgorithms>

#include <algorithm>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillbay {

namespace {

using hostjson::Value;

// The line breaks of a UTF-16 text, in order. Each step looks at 32 code units at once and
// keeps what it found for the next lines: a search started for every line would read the
// text again from each line's start.
class LineBreaks
{
public:
    // Keeps a bare pointer into the text, which must stay alive and unchanged until the last call
    // of next().
    explicit LineBreaks(QStringView text)
        : m_units(text.utf16())
        , m_size(text.size())
    {}

    // The index of the next '\n', or the text's size after the last one.
    qsizetype next()
    {
        // Blocks without a break are passed over here. At the end m_found stays 0, so a further
        // call gives the text's size again.
        while (m_found == 0) {
            m_block += blockSize;
            if (m_block >= m_size)
                return m_size;
            m_found = breaksIn(m_block);
        }
        // With breaks at 69 and 73, block 64 has the bits 0x220. The lowest one gives 64 + 5 = 69
        // and is then cleared; the 0x200 left over gives 73 on the next call without reading the
        // text again.
        const qsizetype at = m_block + qCountTrailingZeroBits(m_found);
        m_found &= m_found - 1;
        return at;
    }

private:
    // Has to match the number of bits in m_found, one for each code unit.
    static constexpr qsizetype blockSize = 32;

    quint32 breaksIn(qsizetype block) const
    {
        quint32 found = 0;
#if defined(__SSE2__)
        // The loads below read all 32 units, so a shorter tail must not come here: they would run
        // past the end of the text. The plain loop takes that tail, and each block where SSE2 is
        // absent.
        if (block + blockSize <= m_size) {
            const __m128i newline = _mm_set1_epi16('\n');
            const auto matches = [&](qsizetype at) {
                // units + 1 lies 16 bytes on, which is 8 code units, so one call covers 16 units
                // and yields 16 bits.
                const auto *units = reinterpret_cast<const __m128i *>(m_units + at);
                // Saturating keeps each unit's match as one byte, in order.
                return quint32(_mm_movemask_epi8(
                    _mm_packs_epi16(_mm_cmpeq_epi16(_mm_loadu_si128(units), newline),
                                    _mm_cmpeq_epi16(_mm_loadu_si128(units + 1), newline))));
            };
            // Units 0 to 15 fill the low half and 16 to 31 the high half: the order of the bits is
            // the order of the text, just as in the loop below.
            return matches(block) | (matches(block + 16) << 16);
        }
#endif
        const qsizetype end = std::min(block + blockSize, m_size);
        for (qsizetype at = block; at < end; ++at)
            if (m_units[at] == u'\n')
                found |= quint32(1) << (at - block);
        return found;
    }

    const char16_t *m_units;
    qsizetype m_size;
    // One block before the text, so that the first call of next() steps onto block 0.
    qsizetype m_block = -blockSize;
    // Bit i stands for a break at m_block + i that next() has not returned yet.
    quint32 m_found = 0;
};

// Reads the decimal number at line[pos] onwards; nullopt when there is no digit or the
// number does not fit an int.
std::optional<int> readNumber(QStringView line, qsizetype &pos)
{
    const qsizetype start = pos;
    qint64 value = 0;
    while (pos < line.size() && line[pos] >= QLatin1Char('0') && line[pos] <= QLatin1Char('9')) {
        value = value * 10 + (line[pos].unicode() - '0');
        // Tested after each digit, so value itself cannot overflow however long the run of digits
        // is. The limit of half an int leaves room for counting on through the patch.
        if (value > std::numeric_limits<int>::max() / 2)
            return std::nullopt;
        ++pos;
    }
    if (pos == start)
        return std::nullopt;
    return int(value);
}

// The count may be absent: without a comma pos stays where it is and the result is true. ",7" is
// passed over, and a comma with no digit after it fails. The value is never computed, so its size
// does not matter.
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

// Moves pos past the text on a match and leaves it alone otherwise.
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
    // "@@ -10,2 +12,3 @@ name" gives (10, 12). Each step starts where the one before left pos, and
    // whatever follows the second "@@" is ignored.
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

// The members of a file in a host's files list lie two levels below the list.
constexpr int memberDepth = 2;

// A member of the expected type, read; another one checked and skipped, so that a list
// read with Check::whileReading is checked whole all the same.
template<typename Read>
auto readOrCheck(Value value, simdjson::ondemand::json_type expected, Read read)
    -> decltype(read(value))
{
    // A member of another type, such as null, ends up as nullopt just like one that is absent; the
    // caller's defaults then cover both.
    if (hostjson::typeOf(value) == expected)
        return read(value);
    hostjson::validate(value, memberDepth);
    return std::nullopt;
}

PrDiffLines linesOf(std::optional<QString> patch)
{
    return patch ? parsePatch(std::move(*patch)) : PrDiffLines();
}

} // namespace

// m_length is taken from m_text because content has been moved from by then. This needs m_text to
// be declared before m_length.
PrDiffLine::PrDiffLine(DiffLineType type, QString content, std::optional<int> oldLine,
                       std::optional<int> newLine)
    : m_text(std::move(content))
    , m_start(0)
    , m_length(qint32(m_text.size()))
    , m_oldLine(oldLine)
    , m_newLine(newLine)
    , m_type(type)
{}

// A line inside a larger text: start and length mark its part, and the string is shared instead of
// copied.
PrDiffLine::PrDiffLine(const QString &text, qint32 start, qint32 length, DiffLineType type,
                       std::optional<int> oldLine, std::optional<int> newLine)
    : m_text(text)
    , m_start(start)
    , m_length(length)
    , m_oldLine(oldLine)
    , m_newLine(newLine)
    , m_type(type)
{}

QString PrDiffLine::content() const
{
    // A line that spans its whole string returns that string shared; a slice is copied into a new
    // one on each call.
    if (m_start == 0 && m_length == m_text.size())
        return m_text;
    return text().toString();
}

// Leaves out the start and the surrounding string, so a line cut from a patch equals one built by
// hand from the same content.
bool PrDiffLine::operator==(const PrDiffLine &other) const
{
    return m_type == other.m_type && m_oldLine == other.m_oldLine && m_newLine == other.m_newLine &&
           text() == other.text();
}

PrDiffLines::PrDiffLines(std::initializer_list<PrDiffLine> lines)
    : PrDiffLines(QList<PrDiffLine>(lines))
{}

// Joins the texts without separators: "ab" and "cde" become "abcde" with the entries (0, 2) and
// (2, 3).
PrDiffLines::PrDiffLines(const QList<PrDiffLine> &lines)
{
    qsizetype length = 0;
    for (const PrDiffLine &line : lines)
        length += line.text().size();
    m_text.reserve(length);
    m_entries.reserve(lines.size());
    for (const PrDiffLine &line : lines) {
        // The entry has to be made before the append, while m_text.size() is still this line's
        // start.
        m_entries.append(entryOf(line.type(), m_text.size(), line.text().size(), line.oldLine(),
                                 line.newLine()));
        m_text.append(line.text());
    }
}

PrDiffLine PrDiffLines::operator[](qsizetype index) const
{
    const Entry &entry = m_entries[index];
    // The bits in numbers, not the stored values, decide whether a line has an old or a new
    // number.
    return PrDiffLine(
        m_text, entry.start, entry.length, entry.type,
        entry.numbers & Entry::oldNumber ? std::optional(entry.oldLine) : std::nullopt,
        entry.numbers & Entry::newNumber ? std::optional(entry.newLine) : std::nullopt);
}

// The view points into this list's own text and must not outlive it.
QStringView PrDiffLines::textAt(qsizetype index) const
{
    const Entry &entry = m_entries[index];
    return QStringView(m_text).mid(entry.start, entry.length);
}

bool PrDiffLines::operator==(const PrDiffLines &other) const
{
    if (size() != other.size())
        return false;
    for (qsizetype i = 0; i < size(); ++i) {
        const Entry &a = m_entries[i];
        const Entry &b = other.m_entries[i];
        // Starts are not compared: a parsed patch keeps its markers and line breaks in the text
        // while a joined list has none, and the two may still hold the same lines.
        if (a.type != b.type || a.numbers != b.numbers || a.oldLine != b.oldLine ||
            a.newLine != b.newLine || textAt(i) != other.textAt(i))
            return false;
    }
    return true;
}

PrDiffLines parsePatch(QStringView patch)
{
    // The result owns its text, so a view must be copied first. A caller that can give up its
    // string saves this copy with the overload below.
    return parsePatch(patch.toString());
}

PrDiffLines parsePatch(QString patch)
{
    // The entries gather in a buffer kept per thread and leave it in one copy of their
    // exact size: a list grown line by line reallocates several times per file, thousands
    // of times for a large request.
    thread_local std::vector<PrDiffLines::Entry> scratch;
    // Drops the entries of this thread's previous patch but keeps their memory.
    scratch.clear();
    const auto add = [](DiffLineType type, qsizetype start, qsizetype length,
                        std::optional<int> old, std::optional<int> next) {
        scratch.push_back(PrDiffLines::entryOf(type, start, length, old, next));
    };
    // Counters stay well inside int: a header number is at most INT_MAX / 2 and a patch
    // has fewer lines than characters.
    int oldLine = 0;
    int newLine = 0;
    // This view and the breaks point into patch, which is why it may be moved away only after the
    // loop.
    const QStringView text(patch);
    const qsizetype size = text.size();
    LineBreaks breaks(text);
    qsizetype start = 0;
    while (start < size) {
        // Called once per round, before any line is skipped, so that start and the breaks stay in
        // step. A last line without '\n' ends at size.
        const qsizetype end = breaks.next();
        const qsizetype length = end - start;
        const qsizetype lineStart = start;
        start = end + 1;
        // Without a marker there is nothing to classify: no entry, and no counter moves. A line of
        // a single space, in contrast, becomes a context line with empty text.
        if (length == 0)
            continue;
        switch (text[lineStart].unicode()) {
        case '@':
            // A line that begins with '@' but is no valid header is dropped, and the counters run
            // on. A valid header keeps its full text, whereas the other kinds lose their first
            // character.
            if (const auto numbers = parseHunkHeader(text.mid(lineStart, length))) {
                oldLine = numbers->first;
                newLine = numbers->second;
                add(DiffLineType::hunkHeader, lineStart, length, std::nullopt, std::nullopt);
            }
            break;
        case '+':
            // After "@@ -10,2 +12,3 @@" the lines " a", "-b", "+c" and "+d" get old 10 with new
            // 12, old 11, new 13 and new 14: a removal moves the old counter, an addition the new
            // one, and context both.
            add(DiffLineType::add, lineStart + 1, length - 1, std::nullopt, newLine++);
            break;
        case '-':
            add(DiffLineType::remove, lineStart + 1, length - 1, oldLine++, std::nullopt);
            break;
        case ' ':
            add(DiffLineType::context, lineStart + 1, length - 1, oldLine++, newLine++);
            break;
        case '\\':
            // "\ No newline at end of file" belongs to the line before it: no numbers of
            // its own, so the lines after it keep their true numbers.
            add(DiffLineType::context, lineStart + 1, length - 1, std::nullopt, std::nullopt);
            break;
        default:
            break;
        }
    }
    PrDiffLines lines;
    lines.m_entries.reserve(qsizetype(scratch.size()));
    lines.m_entries.resize(qsizetype(scratch.size()));
    std::copy(scratch.begin(), scratch.end(), lines.m_entries.begin());
    // One huge patch must not pin its buffer for the rest of the session.
    constexpr size_t keptEntries = 64 * 1024;
    if (scratch.capacity() > keptEntries)
        scratch = {};
    // The offsets count from the start of this very string, so it is kept whole, with markers and
    // line breaks.
    lines.m_text = std::move(patch);
    return lines;
}

PrFile::PrFile(QString filename, std::optional<QString> previousFilename, QString status,
               qint64 additions, qint64 deletions, PrDiffLines lines,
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

// Only "filename" is required. A missing status becomes "modified" and missing counts become 0;
// counts that are present are taken from the host and not compared with the patch.
PrFile PrFile::fromGitHubJson(Value object)
{
    using simdjson::ondemand::json_type;
    std::optional<QString> filename, previousFilename, status, patch;
    std::optional<qint64> additions, deletions;
    // A member added here has to pass through readOrCheck or validate too, or its value would go
    // unchecked.
    hostjson::forEachField(object, [&](std::string_view key, Value value) {
        if (key == "filename")
            filename = readOrCheck(value, json_type::string, hostjson::optString);
        else if (key == "previous_filename")
            previousFilename = readOrCheck(value, json_type::string, hostjson::optString);
        else if (key == "status")
            status = readOrCheck(value, json_type::string, hostjson::optString);
        else if (key == "additions")
            additions = readOrCheck(value, json_type::number, hostjson::optInt);
        else if (key == "deletions")
            deletions = readOrCheck(value, json_type::number, hostjson::optInt);
        else if (key == "patch")
            patch = readOrCheck(value, json_type::string, hostjson::optString);
        else
            hostjson::validate(value, memberDepth);
    });
    if (!filename)
        throw ServiceError(
            QStringLiteral("Ungültige Antwort: \"filename\" fehlt oder ist ungültig"));
    return PrFile(*filename, previousFilename, status.value_or(QStringLiteral("modified")),
                  additions.value_or(0), deletions.value_or(0), linesOf(std::move(patch)));
}

// Demands no member: without "new_path" the filename is empty.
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
    // The first flag set wins, in the order new, deleted, renamed. A file marked both new and
    // renamed is "added" but still keeps its old path, which depends on renamed alone.
    QString status = QStringLiteral("modified");
    if (newFile.value_or(false))
        status = QStringLiteral("added");
    else if (deletedFile.value_or(false))
        status = QStringLiteral("removed");
    else if (renamed)
        status = QStringLiteral("renamed");

    PrDiffLines lines = linesOf(std::move(diff));
    qint64 additions = 0;
    qint64 deletions = 0;
    // The counts come from the parsed lines, each comparison adding 0 or 1, so a file without a
    // diff has 0 and 0.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        additions += lines.typeAt(i) == DiffLineType::add;
        deletions += lines.typeAt(i) == DiffLineType::remove;
    }
    // GitLab sends such a file without its diff; saying why beats an empty section.
    std::optional<QString> withheld;
    // A flag matters only when no line arrived, and too_large goes before collapsed. An empty diff
    // with neither flag, as for a pure rename, gets no reason.
    if (lines.isEmpty() && tooLarge.value_or(false))
        withheld = QStringLiteral("GitLab hat den Diff dieser Datei nicht gesendet: zu groß "
                                  "für GitLabs Diff-Grenzen (too_large).");
    else if (lines.isEmpty() && collapsed.value_or(false))
        withheld = QStringLiteral("GitLab hat den Diff dieser Datei nicht gesendet: "
                                  "eingeklappt, weil er GitLabs Diff-Grenzen überschreitet "
                                  "(collapsed).");
    // GitLab names an old path for files that were not moved as well, so it is passed on for
    // renames only.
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
    // Stays empty for a removed line, whose old number is already the main one.
    const auto oldSideLine = line.newLine() ? line.oldLine() : std::nullopt;
    return LineComment(file.filename(), *number, trimmed, onOldSide, oldSideLine,
                       file.previousFilename());
}

} // namespace quillbay
