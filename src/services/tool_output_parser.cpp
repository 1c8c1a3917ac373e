/*
 * Turns the text of git diffs and of language tools into values the validator can show. parseDiff
 * cuts a diff into sections by file; each enrich function reads one tool's findings, groups them
 * in a FindingTable under a file key and hangs each group on the sections whose path ends in that
 * key. Go, TypeScript and Python go through enrichWith with their own expression, while Dart is
 * first parsed into DartDiagnostic values, because the validator also needs their severity. The
 * functions share no changing state and return new lists, leaving their input as it was.
 */
#include "services/tool_output_parser.h"

#include "models/git_models.h"

#include <QRegularExpression>
#include <QSet>

#include <utility>
#include <vector>

namespace quillbay::toolOutput {

namespace {

// Findings per file key, keys in order of first appearance.
using FindingTable = std::vector<std::pair<QString, QList<DiagnosticLine>>>;

// Searches from the front and appends new keys at the end, so findings keep the tool's order.
// applyDiagnostics takes the first key that fits, so this order also decides between keys.
void addFinding(FindingTable &table, const QString &key, DiagnosticLine finding)
{
    for (auto &entry : table) {
        if (entry.first == key) {
            entry.second.append(std::move(finding));
            return;
        }
    }
    table.push_back({key, {std::move(finding)}});
}

QString normalizedSeparators(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// A key fits a section when it is the section's path or a suffix of it starting at a
// separator: "a.dart" fits "lib/a.dart" but not "lib/ba.dart".
bool keyFits(const QString &key, const QString &sectionFile)
{
    // Both sides are brought to forward slashes, so a key printed with backslashes still fits a
    // path from git.
    const QString file = normalizedSeparators(sectionFile);
    const QString wanted = normalizedSeparators(key);
    return file == wanted || file.endsWith(QLatin1Char('/') + wanted);
}

QList<DiffHunk> applyDiagnostics(const QList<DiffHunk> &hunks, const FindingTable &table)
{
    QList<DiffHunk> result;
    result.reserve(hunks.size());
    for (const DiffHunk &hunk : hunks) {
        QList<DiagnosticLine> diagnostics;
        // The first fitting key wins and later ones are not merged in. A section that no key fits
        // is given an empty list.
        for (const auto &entry : table) {
            if (keyFits(entry.first, hunk.file())) {
                diagnostics = entry.second;
                break;
            }
        }
        result.append(hunk.withDiagnostics(std::move(diagnostics)));
    }
    return result;
}

// Gives 0 for text that is not an int, which includes a run of digits too large for one, such as
// 99999999999.
int toLine(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

// Applies one finding expression to the linter text and fills the table.
template<class MakeFinding>
QList<DiffHunk> enrichWith(const QList<DiffHunk> &hunks, const QString &output,
                           const QRegularExpression &expression, MakeFinding makeFinding)
{
    // With no output the sections come back as they were, without passing through
    // applyDiagnostics.
    if (output.isEmpty())
        return hunks;
    FindingTable table;
    auto matches = expression.globalMatch(output);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        auto [key, finding] = makeFinding(match);
        addFinding(table, key, std::move(finding));
    }
    return applyDiagnostics(hunks, table);
}

} // namespace

DetectedLanguage detectLanguage(const QStringList &files)
{
    // A set is enough because only the presence of an extension counts, not how often it occurs.
    // The tests below run in a fixed order: a change to main.go and tool.py is reported as Go.
    QSet<QString> extensions;
    for (const QString &path : files) {
        const int dot = path.lastIndexOf(QLatin1Char('.'));
        extensions.insert(dot < 0 ? path : path.mid(dot + 1));
    }
    if (extensions.contains(QStringLiteral("go")))
        return DetectedLanguage::go;
    if (extensions.contains(QStringLiteral("dart")))
        return DetectedLanguage::dart;
    for (const char *ext : {"ts", "tsx", "js", "jsx"})
        if (extensions.contains(QLatin1String(ext)))
            return DetectedLanguage::typescript;
    if (extensions.contains(QStringLiteral("py")))
        return DetectedLanguage::python;
    return DetectedLanguage::unknown;
}

// Walks the diff line by line with currentFile as its state. Lines are collected only after a "+++
// b/" line has named the file, so the index and mode lines before it are dropped. A deleted file
// has "+++ /dev/null" instead, so it never gets a name and its lines are skipped.
QList<DiffHunk> parseDiff(const QString &diff)
{
    QList<DiffHunk> hunks;
    std::optional<QString> currentFile;
    QStringList collected;
    const auto emitSection = [&] {
        if (currentFile && !collected.isEmpty())
            hunks.append(DiffHunk(*currentFile, collected));
        collected.clear();
    };
    for (const QString &line : diff.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("diff --git"))) {
            // The finished section must be emitted before the name is cleared, because emitSection
            // needs both the name and the lines.
            emitSection();
            currentFile.reset();
        } else if (line.startsWith(QLatin1String("+++ b/"))) {
            currentFile = line.mid(6);
        } else if (currentFile) {
            collected.append(line);
        }
    }
    // No further "diff --git" line follows the last file, so its section is closed here.
    emitSection();
    return hunks;
}

QList<DartDiagnostic> parseDartAnalyzeOutput(const QString &output)
{
    static const QRegularExpression messageFirst(
        QStringLiteral("^\\s*(error|warning|info)\\s+[•-]\\s+(.+?)\\s+[•-]\\s+(.+?):(\\d+):\\d+"
                       "\\s+[•-]"),
        QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    // Fits "error - lib/a.dart:3:5 - Expected a token - missing_token", where the last piece is
    // matched but left out of the message. The file may hold no blanks, which keeps a message of
    // several words from being taken for it.
    static const QRegularExpression fileFirst(
        QStringLiteral("^\\s*(error|warning|info)\\s+[•-]\\s+([^\\s•]+?):(\\d+):\\d+\\s+[•-]\\s+"
                       "(.+?)(?:\\s+[•-]\\s+[a-z0-9_]+)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);

    QList<DartDiagnostic> diagnostics;
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        // The stricter layout is tried first, and a line it fits is never offered to the other, so
        // one line gives at most one diagnostic. Lines that fit neither, such as summaries, are
        // passed over.
        const QRegularExpressionMatch newer = fileFirst.match(line);
        if (newer.hasMatch()) {
            diagnostics.append({newer.captured(1).toLower(), newer.captured(4).trimmed(),
                                newer.captured(2).trimmed(), toLine(newer.captured(3))});
            continue;
        }
        const QRegularExpressionMatch older = messageFirst.match(line);
        if (older.hasMatch())
            diagnostics.append({older.captured(1).toLower(), older.captured(2).trimmed(),
                                older.captured(3).trimmed(), toLine(older.captured(4))});
    }
    return diagnostics;
}

QList<DiffHunk> enrichGoHunks(const QList<DiffHunk> &hunks, const QString &vetOutput)
{
    // Either separator: go vet on Windows prints "pkg\x.go".
    static const QRegularExpression expression(
        QStringLiteral("^(?:.*?[/\\\\])?([^/\\\\\\s]+\\.go):(\\d+):\\d+:\\s+(.+)$"),
        QRegularExpression::MultilineOption);
    return enrichWith(hunks, vetOutput, expression, [](const QRegularExpressionMatch &m) {
        return std::pair{m.captured(1), DiagnosticLine{toLine(m.captured(2)), m.captured(3)}};
    });
}

QList<DiffHunk> enrichDartHunks(const QList<DiffHunk> &hunks,
                                const QList<DartDiagnostic> &diagnostics)
{
    if (diagnostics.isEmpty())
        return hunks;
    FindingTable table;
    // Every severity is attached here, "info" included; whether a diagnostic fails the check is
    // decided by the caller.
    for (const DartDiagnostic &diagnostic : diagnostics)
        addFinding(table, lastPathPiece(diagnostic.file),
                   DiagnosticLine{diagnostic.line, diagnostic.message});
    return applyDiagnostics(hunks, table);
}

QList<DiffHunk> enrichTsHunks(const QList<DiffHunk> &hunks, const QString &tscOutput)
{
    static const QRegularExpression expression(
        QStringLiteral("^(.+?)\\((\\d+),\\d+\\):\\s+(error|warning)\\s+TS\\d+:\\s+(.+)$"),
        QRegularExpression::MultilineOption);
    return enrichWith(hunks, tscOutput, expression, [](const QRegularExpressionMatch &m) {
        return std::pair{lastPathPiece(m.captured(1)),
                         DiagnosticLine{toLine(m.captured(2)), m.captured(4).trimmed()}};
    });
}

QList<DiffHunk> enrichPyHunks(const QList<DiffHunk> &hunks, const QString &ruffOutput)
{
    // A colon counts as the end of the path only when line and column numbers follow, so the colon
    // of a Windows drive letter stays in the path. The rule code is kept in front of the message,
    // as in "F401 `os` imported but unused".
    static const QRegularExpression expression(
        QStringLiteral("^(.+?):(\\d+):\\d+:\\s+([A-Z]+[0-9]+)\\s+(.+)$"),
        QRegularExpression::MultilineOption);
    return enrichWith(hunks, ruffOutput, expression, [](const QRegularExpressionMatch &m) {
        return std::pair{lastPathPiece(m.captured(1)),
                         DiagnosticLine{toLine(m.captured(2)), m.captured(3) + QLatin1Char(' ') +
                                                                   m.captured(4).trimmed()}};
    });
}

} // namespace quillbay::toolOutput
