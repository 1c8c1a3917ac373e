/*
 * Splits the changed files of a request into chat requests meant to fit a model's context, going
 * by estimated weight rather than real token counts. A budget sets the limit; the planner tries a
 * single pass first and otherwise fills passes in file order, breaking a file into segments only
 * when it is too large for a pass of its own. File context is handed out last, from the room that
 * is left. The weights come from the same AnalysisPrompt pieces the prompts are built from, so a
 * change to the prompt's layout has to be matched in the sums here.
 */
#include "state/analysis_plan.h"

#include "state/analysis_prompt.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QVector>

#include <algorithm>

namespace quillbay {

namespace {

// Has to equal the separator requestHeader joins the file list with. It weighs 5 units: two spaces
// at 1 and the dot, outside ASCII, at 3.
const QString listSeparator = QStringLiteral(" · ");

// The stretches of a file's lines that a pass may take whole: its hunks, and within a hunk
// too large for any pass, runs of lines that fit.
struct Segment
{
    int first;
    int end;
    qint64 units;
};

// Walks the lines once, opening a segment at each hunk header and wherever the next line would
// push the current one over room. The segments follow each other without gaps, which plan relies
// on to join them again. With room 100 and three lines of 40 units in one hunk, the result is [0,
// 2) with 80 and [2, 3) with 40.
QList<Segment> segmentsOf(const PrFile &file, qint64 room)
{
    QList<Segment> hunks;
    const PrDiffLines &lines = file.lines();
    for (int i = 0; i < lines.size(); ++i) {
        const qint64 units = ContextBudget::units(AnalysisPrompt::diffLine(lines[i]));
        if (hunks.isEmpty() || lines.typeAt(i) == DiffLineType::hunkHeader)
            hunks.append({i, i, 0});
        // An empty segment takes its first line whatever the size, so a line longer than room ends
        // up in a segment of its own; lines are not cut.
        Segment &hunk = hunks.last();
        // A hunk larger than a pass is split between lines.
        if (hunk.units + units > room && hunk.end > hunk.first) {
            hunks.append({i, i, 0});
        }
        // Looked up again because the append above may have moved the list's storage, which leaves
        // the reference hunk dangling.
        hunks.last().end = i + 1;
        hunks.last().units += units;
    }
    return hunks;
}

} // namespace

// A context of 4096 is taken as it is; 2048 or less and 8192 or more both give the default of
// 8192.
ContextBudget ContextBudget::forModel(std::optional<int> modelContext)
{
    ContextBudget budget;
    // Too small a context leaves no room for a prompt: keep the default then.
    if (modelContext && *modelContext > 2 * answerReserve && *modelContext < defaultContext)
        budget.numCtx = *modelContext;
    return budget;
}

// An emoji stored as a surrogate pair counts as two characters, so it weighs 6 units, or two
// tokens.
qint64 ContextBudget::units(QStringView text)
{
    qint64 units = 0;
    for (const QChar c : text)
        units += c.unicode() < 0x80 ? 1 : 3;
    return units;
}

// Comparing with the last entry is enough because plan puts the chunks of one file next to each
// other.
QList<int> AnalysisPass::files() const
{
    QList<int> files;
    for (const PassChunk &chunk : chunks)
        if (files.isEmpty() || files.constLast() != chunk.file)
            files.append(chunk.file);
    return files;
}

QList<int> AnalysisPlan::contextFiles() const
{
    QList<int> files;
    for (const AnalysisPass &pass : passes)
        files += pass.contextFiles;
    return files;
}

// Hashes the context size, the line ranges and the context files, so that plans differing in one
// of them get different keys. Two passes might be written as 8192|0:0-10,c0,|1:0-5,c and the key
// is then 2p- followed by 12 hex digits of the digest.
QString AnalysisPlan::key(int numCtx) const
{
    if (isSinglePass())
        return {};
    QByteArray shape = QByteArray::number(numCtx);
    for (const AnalysisPass &pass : passes) {
        shape += '|';
        for (const PassChunk &chunk : pass.chunks)
            shape += QByteArray::number(chunk.file) + ':' + QByteArray::number(chunk.first) + '-' +
                     QByteArray::number(chunk.end) + ',';
        shape += 'c';
        for (int file : pass.contextFiles)
            shape += QByteArray::number(file) + ',';
    }
    const QByteArray digest = QCryptographicHash::hash(shape, QCryptographicHash::Sha1).toHex();
    return QStringLiteral("%1p-%2").arg(passes.size()).arg(QString::fromLatin1(digest.left(12)));
}

// Folder names have to match whole: vendor/a.c counts at any depth, myvendor/a.c does not.
bool AnalysisPlanner::isGenerated(const PrFile &file)
{
    static const QRegularExpression generated(
        QStringLiteral("(^|/)(package-lock\\.json|npm-shrinkwrap\\.json|yarn\\.lock|"
                       "pnpm-lock\\.yaml|bun\\.lockb|Cargo\\.lock|go\\.sum|composer\\.lock|"
                       "Gemfile\\.lock|poetry\\.lock|Pipfile\\.lock|pubspec\\.lock|"
                       "Podfile\\.lock|packages\\.lock\\.json|gradle\\.lockfile)$|"
                       "\\.min\\.(js|css|mjs)$|\\.(js|css)\\.map$|"
                       "(^|/)(vendor|node_modules|third_party)/"));
    return file.isGenerated() || generated.match(file.filename()).hasMatch();
}

// The markers around a cut window weigh 41 units plus the digits of one line number, which the 60
// covers.
qint64 AnalysisPlanner::contextReserve(const QString &language)
{
    // The longest window the file context yields, with its markers.
    static const QString longest(AnalysisPrompt::contextPerFile + 60, QLatin1Char('x'));
    return ContextBudget::units(AnalysisPrompt::contextSection(longest, language));
}

AnalysisPlan AnalysisPlanner::plan(const ReviewRequest &pr, const QList<PrFile> &files,
                                   const QString &language, ContextBudget budget, bool withContext)
{
    AnalysisPlan plan;
    plan.fileCount = int(files.size());
    QList<int> reviewed;
    for (int i = 0; i < files.size(); ++i)
        (isGenerated(files[i]) ? plan.leftOut : reviewed).append(i);
    // Leaving out every file would review nothing: then they are reviewed after all.
    if (reviewed.isEmpty()) {
        reviewed = plan.leftOut;
        plan.leftOut.clear();
    }
    const qint64 limit = budget.promptUnits();
    const qint64 contextUnits = contextReserve(language);
    const qint64 opening = ContextBudget::units(AnalysisPrompt::diffOpening(language)) +
                           ContextBudget::units(AnalysisPrompt::diffClosing());
    // The 1 is the line break that ends a file's section. A file without diff lines gets no diff
    // block, so none is counted.
    const auto sectionUnits = [&](const PrFile &file) {
        return ContextBudget::units(AnalysisPrompt::fileHeader(file)) + 1 +
               (file.lines().isEmpty() ? 0 : opening);
    };
    const auto takesContext = [&](const PrFile &file) {
        return withContext && file.status() != QLatin1String("removed");
    };

    // One pass when the whole diff fits.
    QList<PrFile> reviewedFiles;
    for (int i : reviewed)
        reviewedFiles.append(files[i]);
    qint64 whole =
        ContextBudget::units(AnalysisPrompt::requestHeader(pr, files, reviewedFiles, language)) +
        ContextBudget::units(AnalysisPrompt::formatRules(language));
    QVector<qint64> lineUnits(files.size(), 0);
    for (int i : reviewed) {
        qint64 units = 0;
        for (const PrDiffLine &line : files[i].lines())
            units += ContextBudget::units(AnalysisPrompt::diffLine(line));
        lineUnits[i] = units;
        whole += sectionUnits(files[i]) + units;
    }
    if (whole <= limit) {
        AnalysisPass pass;
        for (int i : reviewed) {
            pass.chunks.append({i, 0, int(files[i].lines().size())});
            // The contexts share what is left: with 15000 used, 3000 per context and a limit of
            // 21504, two files get one, and a third would need 24000.
            if (takesContext(files[i]) && whole + contextUnits <= limit) {
                pass.contextFiles.append(i);
                whole += contextUnits;
            }
        }
        plan.passes.append(pass);
        return plan;
    }

    // Passes: each file's diff whole where it fits, else split at hunks.
    // The request header without its file list, the list's label, and the pass's rules.
    const qint64 withoutList =
        ContextBudget::units(AnalysisPrompt::requestHeader(pr, files, {}, language));
    const PrFile &anyFile = files[reviewed[0]];
    // Taking the bare header and the one entry off again leaves the label with its punctuation,
    // which a pass pays once.
    const qint64 listLabel =
        ContextBudget::units(AnalysisPrompt::requestHeader(pr, files, {anyFile}, language)) -
        withoutList - ContextBudget::units(AnalysisPrompt::fileListEntry(anyFile));
    // The number of passes is not known yet, so the rules are weighed with four digits for both
    // numbers.
    const qint64 fixed = withoutList + listLabel +
                         ContextBudget::units(AnalysisPrompt::passRules(language, 9999, 9999));
    const qint64 capacity = limit - fixed;
    const qint64 separator = ContextBudget::units(listSeparator);

    AnalysisPass current;
    qint64 used = 0;
    QList<qint64> usedByPass;
    // passes and usedByPass grow together, so one index finds a pass and its weight when context
    // is handed out below.
    const auto flush = [&] {
        if (current.chunks.isEmpty())
            return;
        plan.passes.append(current);
        usedByPass.append(used);
        current = AnalysisPass();
        used = 0;
    };
    for (int i : reviewed) {
        const PrFile &file = files[i];
        const qint64 listed = ContextBudget::units(AnalysisPrompt::fileListEntry(file)) + separator;
        const qint64 section = sectionUnits(file);
        const qint64 fileUnits = listed + section + lineUnits[i];
        // A file that fits a pass of its own is not split to fill up the current one, while an
        // oversized file does start in that rest.
        if (used + fileUnits > capacity && fileUnits <= capacity)
            flush();
        if (fileUnits <= capacity) {
            current.chunks.append({i, 0, int(file.lines().size())});
            used += fileUnits;
            continue;
        }
        for (const Segment &segment : segmentsOf(file, capacity - listed - section)) {
            // A segment that continues the last chunk costs only its lines, as list entry, header
            // and fences are already paid. With capacity 1000, 100 for those and segments of 500,
            // 300 and 400, the pass grows to 600 and 900, and the third segment opens a new pass
            // at 500.
            const bool extends = !current.chunks.isEmpty() && current.chunks.last().file == i &&
                                 current.chunks.last().end == segment.first;
            const qint64 cost = extends ? segment.units : listed + section + segment.units;
            // An empty pass takes the segment even when it is over capacity; flushing could not
            // make more room for it.
            if (used + cost > capacity && !current.chunks.isEmpty()) {
                flush();
                current.chunks.append({i, segment.first, segment.end});
                used = listed + section + segment.units;
            } else if (extends) {
                current.chunks.last().end = segment.end;
                used += cost;
            } else {
                current.chunks.append({i, segment.first, segment.end});
                used += cost;
            }
        }
    }
    flush();

    // File context only where a pass has room left for it, each file once.
    QVector<bool> hasContext(files.size(), false);
    for (int p = 0; p < plan.passes.size(); ++p) {
        qint64 room = capacity - usedByPass[p];
        for (int i : plan.passes[p].files()) {
            if (room < contextUnits)
                break;
            // A file split over several passes gets its context in the first of them that has
            // room.
            if (!takesContext(files[i]) || hasContext[i])
                continue;
            hasContext[i] = true;
            plan.passes[p].contextFiles.append(i);
            room -= contextUnits;
        }
    }
    return plan;
}

} // namespace quillbay
