/*
 * Carries one AI analysis of a change request from planning to verdict, as a coroutine that
 * updates its own state and signals listeners as it goes. The run plans the passes, asks the
 * cache, lets parallel workers fetch file contents through one shared job, then streams each
 * pass's answer into m_text. With more than one pass, a closing merge request turns the collected
 * answers into one review. m_passStart and m_scannedTo are offsets into m_text, so text before
 * them must not change while pieces still arrive. Waiting gives control away, so the code
 * afterwards checks first that the object still exists, then whether it was cancelled.
 */
#include "state/analysis_run.h"

#include "services/analysis_cache_service.h"
#include "services/ollama_service.h"
#include "services/start_detached.h"
#include "state/analysis_prompt.h"
#include "state/friendly_error.h"

#include <QPointer>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace quillbay {

using namespace std::chrono_literals;

namespace {

// Both notes become part of the answer text when takePiece stops a stream, so they are shown and
// stored with it.
const QString limitNote = QStringLiteral("\n\n*[Analyse bei Zeichenlimit gestoppt]*");
const QString repetitionNote = QStringLiteral("\n\n*[Wiederholung erkannt — Analyse abgebrochen]*");

// Counted per pass from m_passStart, not over the whole text: three passes may together hold three
// times as much.
constexpr qsizetype answerLimit = 6000;
// Below this length repeatsItself is not asked. Above it, the text before the 200-character tail
// is longer than 600 characters.
constexpr qsizetype repetitionCheckFrom = 800;
constexpr qsizetype repeatedTail = 200;
constexpr qsizetype repeatLookBack = 700;
// A shorter tail, left after dropping leading white space, is too weak a sign of repetition.
constexpr qsizetype minimalTail = 100;
// Hosts limit concurrent requests per token.
constexpr int maxParallelFetches = 8;
// Waited between the building and streaming phases; the wait is a suspension point, so the run can
// be cancelled or destroyed during it.
constexpr auto promptPause = 80ms;
constexpr int namedFilesInHeading = 3;

// The last 200 characters, without leading white space, already occur in the 700 before.
bool repeatsItself(QStringView text)
{
    // With 2000 characters the tail is 1800 to 2000 and the searched window 1100 to 1800. With 850
    // the window starts at 0 and ends at 650. The window stops where the tail begins, otherwise
    // the tail would find itself.
    const qsizetype n = text.size();
    QStringView tail = text.mid(n - repeatedTail);
    while (!tail.isEmpty() && tail.front().isSpace())
        tail = tail.mid(1);
    if (tail.size() < minimalTail)
        return false;
    const qsizetype from = std::max<qsizetype>(0, n - repeatedTail - repeatLookBack);
    return text.mid(from, n - repeatedTail - from).indexOf(tail) >= 0;
}

QString fileCountText(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 Datei") : QStringLiteral("%1 Dateien").arg(count);
}

// "### Teil 2/7 · 43 Dateien" and the first files' names.
QString passHeading(int pass, int passes, const QList<int> &files, const QList<PrFile> &all)
{
    // The indexes in files point into all. For five files the line shows three names and then "…
    // (+2)".
    QStringList names;
    for (int i = 0; i < std::min<int>(namedFilesInHeading, files.size()); ++i)
        names.append(all[files[i]].filename());
    QString heading = QStringLiteral("### Teil %1/%2 · ").arg(pass).arg(passes) +
                      fileCountText(files.size()) + QLatin1Char('\n') +
                      names.join(QStringLiteral(" · "));
    if (files.size() > namedFilesInHeading)
        heading += QStringLiteral(" · … (+%1)").arg(files.size() - namedFilesInHeading);
    return heading + QStringLiteral("\n\n");
}

const QString mergeHeading = QStringLiteral("### Zusammenfassung\n\n");

// 0 for a critical finding, 1 for a warning, 2 otherwise.
int severityOf(QStringView block)
{
    // The critical mark is tested first, so a block holding both marks counts as critical.
    if (block.contains(QStringLiteral("🔴")))
        return 0;
    return block.contains(QStringLiteral("🟡")) ? 1 : 2;
}

// The findings of all passes within the given room: all of them when they fit, else the
// most critical first, with the number left out.
QString findingsWithin(const QStringList &answers, qint64 room)
{
    // The part headings count towards the room too. They are written only in this complete form;
    // the shortened form below mixes the blocks of all passes.
    QString all;
    for (int i = 0; i < answers.size(); ++i)
        all += QStringLiteral("── Teil %1/%2 ──\n").arg(i + 1).arg(answers.size()) +
               AnalysisPrompt::removeVerdictMarkers(answers[i]) + QStringLiteral("\n\n");
    if (ContextBudget::units(all) <= room)
        return all;

    // A finding starts at a line that begins with a backtick and runs to the next one.
    QList<QPair<int, QString>> blocks;
    for (const QString &answer : answers) {
        for (const QString &line : AnalysisPrompt::removeVerdictMarkers(answer).split('\n')) {
            // The test for an empty list lets text before the first backtick line open a block, so
            // last() has something to return. Such text in a later answer joins the block before
            // it.
            if (line.startsWith(QLatin1Char('`')) || blocks.isEmpty())
                blocks.append({2, QString()});
            blocks.last().second += line + QLatin1Char('\n');
        }
    }
    for (auto &block : blocks)
        block.first = severityOf(block.second);
    // A stable sort keeps findings of equal severity in the order of the passes.
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QString kept;
    qint64 used = 0;
    int omitted = 0;
    // Held back for the closing line that tells how many blocks were left out.
    const qint64 note = 40;
    for (const auto &block : std::as_const(blocks)) {
        const qint64 units = ContextBudget::units(block.second);
        // Skips a block that is too large but goes on, since a smaller one may still fit. With a
        // room of 1000 and 900 used, a block of 70 is left out (1010), while a later one of 50 is
        // kept (990).
        if (used + units + note > room) {
            ++omitted;
            continue;
        }
        kept += block.second;
        used += units;
    }
    if (omitted > 0)
        kept += QStringLiteral("… (+%1)\n").arg(omitted);
    return kept;
}

} // namespace

// Work list shared by the fetch workers. They hold it through a shared pointer, so it stays valid
// even if the run object is destroyed while a fetch is pending.
struct AnalysisRun::FetchJob
{
    QStringList paths;
    // Index of the next path nobody has taken yet.
    int next = 0;
    QHash<QString, QString> contents;
    // The first failure wins; once set, no worker takes another path.
    std::optional<QString> failure;
};

// A run without a request: files() is empty and run() ends at once as refused.
AnalysisRun::AnalysisRun(QObject *parent)
    : QObject(parent)
{}

// The key is read from m_request because the parameter has been moved from by then, so m_request
// has to be initialised before m_prKey. The run counts as analyzing from here on, which lets
// cancel() work before run() is called.
AnalysisRun::AnalysisRun(AnalysisRequest request, Settings settings, QObject *parent)
    : QObject(parent)
    , m_request(std::move(request))
    , m_settings(std::move(settings))
    , m_prKey(m_request->pr.key())
    , m_analyzing(true)
    , m_phase(AnalysisPhase::loadingContext)
{}

std::optional<QString> AnalysisRun::sinceHead() const
{
    if (!m_request || !m_request->since)
        return std::nullopt;
    return m_request->since->fromHead;
}

const QList<PrFile> &AnalysisRun::files() const
{
    // A static list, so the returned reference stays valid when there is no request.
    static const QList<PrFile> none;
    return m_request ? m_request->files : none;
}

void AnalysisRun::cancel()
{
    // A run that has ended keeps its result; cancelling it changes nothing.
    if (!m_analyzing)
        return;
    // Set before the stream is stopped, so code that resumes because of the stop already sees it.
    // The coroutine itself ends later, at its next check.
    m_cancelled = true;
    if (m_service)
        m_service->cancelStream();
    m_analyzing = false;
    m_phase = AnalysisPhase::idle;
    m_showCriticalPrompt = false;
    Q_EMIT changed();
}

void AnalysisRun::dismissCriticalPrompt()
{
    // m_criticalFound stays set, so scanForCritical does not raise the prompt a second time in
    // this run.
    m_showCriticalPrompt = false;
    Q_EMIT changed();
}

void AnalysisRun::clearError()
{
    m_error.reset();
}

// Copies the present state, so the result no longer depends on the run object. Callers must set
// text, verdict and coverage first.
AnalysisOutcome AnalysisRun::outcome(AnalysisOutcome::End end) const
{
    AnalysisOutcome ended;
    ended.end = end;
    if (m_request) {
        ended.prKey = m_request->pr.key();
        ended.headSha = m_request->pr.headSha();
    }
    ended.text = m_text;
    ended.verdict = m_verdict;
    ended.error = m_error;
    ended.coverage = m_coverage;
    return ended;
}

QCoro::Task<AnalysisOutcome> AnalysisRun::run(std::shared_ptr<OllamaService> service)
{
    if (!m_request)
        co_return outcome(AnalysisOutcome::End::refused);
    // Becomes null when the object is destroyed during a wait. The outcome for that case is filled
    // now, because no member may be read afterwards.
    QPointer self(this);
    AnalysisOutcome gone;
    gone.end = AnalysisOutcome::End::cancelled;
    gone.prKey = m_request->pr.key();
    gone.headSha = m_request->pr.headSha();
    if (m_cancelled)
        co_return outcome(AnalysisOutcome::End::cancelled);
    // Kept as a member so that cancel() can reach the stream.
    m_service = service;
    const ReviewRequest pr = m_request->pr;
    const QString head = pr.headSha().value_or(QString());
    // Only the planner gets the reduced budget. Cache key, prompt limit and request use the full
    // one, as the finished prompts are measured with the preface in them.
    ContextBudget planned = m_settings.budget;
    // The changes since an earlier head are cached apart from the whole request.
    QString sha = head;
    if (const std::optional<AnalysisSince> &since = m_request->since) {
        // The earlier findings take at most a quarter of the room, the most critical first;
        // the diff plans in the rest.
        const qint64 room = m_settings.budget.promptUnits() / 4;
        QString findings = AnalysisPrompt::removeVerdictMarkers(since->previousFindings);
        // The text is already over the room, so findingsWithin goes on to choose blocks by
        // severity.
        if (ContextBudget::units(findings) > room)
            findings = findingsWithin(QStringList(findings), room);
        m_preface = AnalysisPrompt::sinceSection(m_settings.language, since->fromHead, findings);
        // With a window of 8192 tokens and a preface of 500, the diff is planned for 7692.
        planned.numCtx -= int(ContextBudget::tokens(m_preface));
        // Earlier head "a1" and new head "b2" give "a1..b2". Without a head the text stays empty,
        // and the cache is neither read nor written.
        if (!head.isEmpty())
            sha = since->fromHead + QStringLiteral("..") + head;
    }
    m_plan = AnalysisPlanner::plan(pr, m_request->files, m_settings.language, planned,
                                   bool(m_request->fetcher));
    AnalysisCoverage coverage;
    for (int i : std::as_const(m_plan.leftOut))
        coverage.leftOut.append(m_request->files[i].filename());
    m_seen.fill(false, int(m_request->files.size()));
    // A file's diff may be spread over several passes. It is listed once as meant and missing,
    // while m_lastPassOf is overwritten until it holds the last pass: a file in passes 0 and 1
    // ends with 1.
    for (int p = 0; p < m_plan.passes.size(); ++p) {
        for (int i : m_plan.passes[p].files()) {
            if (!m_lastPassOf.contains(i)) {
                m_meant.append(i);
                coverage.missing.append(m_request->files[i].filename());
            }
            m_lastPassOf.insert(i, p);
        }
    }
    m_coverage = coverage;
    // finish() builds the key from the same plan and the same full window, so a stored review is
    // found again only under an equal plan key.
    const QString planKey = m_plan.key(m_settings.budget.numCtx);
    m_cacheHead = sha;

    if (!sha.isEmpty()) {
        const auto cached = co_await AnalysisCacheService::get(
            sha, m_settings.language, m_settings.model, pr.number(), pr.repo(), planKey);
        if (!self)
            co_return gone;
        if (m_cancelled)
            co_return outcome(AnalysisOutcome::End::cancelled);
        if (cached) {
            m_text = cached->analysis();
            m_verdict = cached->verdict();
            // Sets the flag without raising the prompt, since nothing is left to interrupt.
            m_criticalFound = AnalysisPrompt::namesCriticalFinding(m_text);
            m_fromCache = true;
            m_analyzing = false;
            m_phase = AnalysisPhase::idle;
            // Only whole reviews are cached.
            m_coverage->reviewed = m_coverage->meant();
            m_coverage->missing.clear();
            // Taken before the signal, because a listener may react by changing or deleting this
            // run.
            const AnalysisOutcome ended = outcome(AnalysisOutcome::End::cached);
            Q_EMIT changed();
            co_return ended;
        }
    }

    std::optional<QString> failure;
    QHash<QString, QString> contents;
    const QList<int> contextFiles = m_plan.contextFiles();
    if (m_request->fetcher && !contextFiles.isEmpty()) {
        const auto job = std::make_shared<FetchJob>();
        // Fetches only the files for which the plan wants context, not all changed files.
        for (int i : contextFiles)
            job->paths.append(m_request->files[i].filename());
        m_filesTotal = int(job->paths.size());
        Q_EMIT changed();
        std::vector<QCoro::Task<void>> workers;
        // A QCoro task starts running when it is created, so the workers fetch side by side and
        // the loop below merely waits for them to end. Three files start three workers, twenty
        // start eight.
        for (int i = 0; i < std::min(maxParallelFetches, m_filesTotal); ++i)
            workers.push_back(fetchWorker(m_request->fetcher, job));
        for (QCoro::Task<void> &worker : workers)
            co_await std::move(worker);
        if (!self)
            co_return gone;
        if (m_cancelled)
            co_return outcome(AnalysisOutcome::End::cancelled);
        contents = job->contents;
        failure = job->failure;
    }

    // A failed fetch skips the model altogether and goes straight to finish().
    if (!failure) {
        m_phase = AnalysisPhase::building;
        m_currentFile.clear();
        Q_EMIT changed();
        co_await QCoro::sleepFor(promptPause);
        if (!self)
            co_return gone;
        if (m_cancelled)
            co_return outcome(AnalysisOutcome::End::cancelled);
        m_phase = AnalysisPhase::streaming;
        Q_EMIT changed();

        const int passes = passCount();
        for (int p = 0; p < passes && !failure; ++p) {
            if (passes > 1) {
                m_text += passHeading(p + 1, passes, m_plan.passes[p].files(), m_request->files);
                // Moves the scan past the heading, so marks in file names are not taken for
                // findings.
                m_scannedTo = m_text.size();
                Q_EMIT changed();
            }
            // Length limit, repetition check and the stored answer of this pass all count from
            // here.
            m_passStart = m_text.size();
            const QString prompt = passPrompt(p, contents);
            const std::optional<QString> ended = co_await stream(service, prompt);
            if (!self)
                co_return gone;
            if (m_cancelled)
                co_return outcome(AnalysisOutcome::End::cancelled);
            // Stored even when the pass was cut or failed, so the list index stays equal to the
            // pass number.
            m_passAnswers.append(m_text.mid(m_passStart));
            // Three cases: a text is a failure and ends the loop, an empty text means cut input
            // and the next pass still runs, and no value marks the pass as done.
            if (ended && !ended->isEmpty())
                failure = ended;
            else if (!ended)
                markPassDone(p);
            if (passes > 1)
                m_text += QStringLiteral("\n\n");
        }
        if (passes > 1 && !failure) {
            m_text += mergeHeading;
            m_scannedTo = m_text.size();
            // From here the last part of the text is the merged review, which is where finish()
            // looks for the verdict.
            m_passStart = m_text.size();
            Q_EMIT changed();
            const std::optional<QString> ended = co_await stream(service, mergePrompt());
            if (!self)
                co_return gone;
            if (m_cancelled)
                co_return outcome(AnalysisOutcome::End::cancelled);
            if (ended && !ended->isEmpty())
                failure = ended;
        }
    }
    if (failure)
        m_error = QStringLiteral("Analyse fehlgeschlagen: ") + *failure;
    co_return finish(failure.has_value());
}

// Fetcher and job are taken by value, so the coroutine frame owns them across suspensions.
QCoro::Task<void> AnalysisRun::fetchWorker(ContentFetcher fetcher, std::shared_ptr<FetchJob> job)
{
    QPointer self(this);
    while (job->next < job->paths.size() && !job->failure) {
        // The index moves on before the wait, so a worker resuming in between takes the next path
        // and not this one.
        const QString path = job->paths.at(job->next++);
        std::optional<QString> content;
        try {
            content = co_await fetcher(path);
        } catch (const std::exception &error) {
            if (!job->failure)
                job->failure = failureText(error);
        }
        // The order matters: m_cancelled may be read only while the object exists.
        if (!self || m_cancelled)
            co_return;
        // Counts paths dealt with, including one that failed or came back empty.
        ++m_filesLoaded;
        m_currentFile = path.section(QLatin1Char('/'), -1);
        Q_EMIT changed();
        // Empty content is not stored; passPrompt treats a file without an entry as having no
        // context.
        if (content && !content->isEmpty())
            job->contents.insert(path, *content);
    }
}

// Nothing when the pass ran to its end; an empty text when the server said the input was
// cut; else the failure.
QCoro::Task<std::optional<QString>> AnalysisRun::stream(std::shared_ptr<OllamaService> service,
                                                        QString prompt)
{
    QPointer self(this);
    const int numCtx = m_settings.budget.numCtx;
    // Built outside the co_await expression: GCC mishandles non-trivial temporaries that
    // live across a suspension.
    const OllamaService::PieceHandler onPiece = [self](const QString &piece) {
        // Runs for each piece, possibly after the object is gone, hence the test of self before
        // any member. Stopping at a limit raises no error here.
        if (!self || self->m_cancelled || !self->takePiece(piece))
            return OllamaService::StreamControl::stop;
        return OllamaService::StreamControl::proceed;
    };
    OllamaService::StreamSummary summary;
    try {
        auto streaming = service->analyzeStream(m_settings.model, prompt, onPiece, numCtx);
        summary = co_await std::move(streaming);
    } catch (const std::exception &error) {
        co_return failureText(error);
    }
    if (!self)
        co_return std::nullopt;
    // A prompt that fills the whole window is taken as cut: with numCtx 8192, a count of 8192 or
    // more sets inputCut.
    if (summary.promptEvalCount && *summary.promptEvalCount >= numCtx) {
        m_coverage->inputCut = true;
        co_return QString();
    }
    co_return std::nullopt;
}

// Builds the prompt, measures it and drops the last file context until it fits. Without any
// context left it is returned whatever its size, so the loop ends.
QString AnalysisRun::passPrompt(int pass, const QHash<QString, QString> &contents) const
{
    const QList<PrFile> &files = m_request->files;
    const qint64 limit = m_settings.budget.promptUnits();
    QList<int> withContext;
    for (int i : m_plan.passes[pass].contextFiles)
        if (!contents.value(files[i].filename()).isEmpty())
            withContext.append(i);
    // The context reserve is an estimate: a context of wide characters may not fit.
    for (;;) {
        QString prompt;
        // A single pass shows its files whole, so the stretch bounds of the chunks are not used.
        if (m_plan.isSinglePass()) {
            QList<PrFile> reviewed;
            for (const PassChunk &chunk : m_plan.passes[pass].chunks)
                reviewed.append(files[chunk.file]);
            QHash<QString, QString> used;
            for (int i : withContext)
                used.insert(files[i].filename(), contents.value(files[i].filename()));
            prompt = AnalysisPrompt::buildWhole(m_request->pr, reviewed, used, m_settings.language);
        } else {
            QList<AnalysisPrompt::PassPart> parts;
            QList<int> given;
            for (const PassChunk &chunk : m_plan.passes[pass].chunks) {
                AnalysisPrompt::PassPart part{chunk.file, chunk.first, chunk.end, {}};
                // A file with several stretches in this pass gets its context only with the first
                // one.
                if (withContext.contains(chunk.file) && !given.contains(chunk.file)) {
                    given.append(chunk.file);
                    part.context = AnalysisPrompt::contextOf(
                        files[chunk.file], contents.value(files[chunk.file].filename()));
                }
                parts.append(part);
            }
            prompt = AnalysisPrompt::buildPass(m_request->pr, files, parts, m_settings.language,
                                               pass + 1, passCount());
        }
        prompt = AnalysisPrompt::withPreface(prompt, m_preface);
        if (withContext.isEmpty() || ContextBudget::units(prompt) <= limit)
            return prompt;
        withContext.removeLast();
    }
}

QString AnalysisRun::mergePrompt() const
{
    // Built once with empty findings to measure what the frame and preface take. If the limit is
    // 7000 units and the frame takes 1200, the findings get 5800.
    const QString frame = AnalysisPrompt::withPreface(
        AnalysisPrompt::buildMerge(m_request->pr, m_request->files, QString(), m_settings.language,
                                   passCount()),
        m_preface);
    const qint64 room = m_settings.budget.promptUnits() - ContextBudget::units(frame);
    return AnalysisPrompt::withPreface(
        AnalysisPrompt::buildMerge(m_request->pr, m_request->files,
                                   findingsWithin(m_passAnswers, room), m_settings.language,
                                   passCount()),
        m_preface);
}

void AnalysisRun::markPassDone(int pass)
{
    // A file counts once the last stretch of its diff was in a finished pass; a pass that
    // was cut leaves its files unseen.
    for (int i : m_plan.passes[pass].files())
        if (m_lastPassOf.value(i) == pass)
            m_seen[i] = true;
    // Counted afresh from m_seen, so reviewed and missing together always cover m_meant.
    m_coverage->reviewed = 0;
    m_coverage->missing.clear();
    for (const int i : std::as_const(m_meant)) {
        if (m_seen[i])
            ++m_coverage->reviewed;
        else
            m_coverage->missing.append(m_request->files[i].filename());
    }
}

void AnalysisRun::scanForCritical(bool toTheEnd)
{
    if (m_criticalFound)
        return;
    // Only whole lines: an echo of the format line shows all three marks on one line.
    qsizetype end = m_text.lastIndexOf(QLatin1Char('\n'));
    // For "ab\ncd" the scan ends at 3 and "cd" waits for its line break. Without any line break
    // lastIndexOf gives -1, so end is 0 and nothing is scanned. At the end of the run the
    // unfinished last line is included.
    end = toTheEnd ? m_text.size() : end + 1;
    // The end can also lie before m_scannedTo, when takePiece has shortened text that was scanned
    // already.
    if (end <= m_scannedTo)
        return;
    if (AnalysisPrompt::namesCriticalFinding(
            QStringView(m_text).mid(m_scannedTo, end - m_scannedTo))) {
        m_criticalFound = true;
        // A finding first seen in the closing scan raises no prompt, as the stream is over by
        // then.
        m_showCriticalPrompt = !toTheEnd;
    }
    m_scannedTo = end;
}

// Appends a piece and returns false when the stream must stop. In that case no signal is sent
// here; the run sends the next one when it goes on.
bool AnalysisRun::takePiece(const QString &piece)
{
    const qsizetype before = m_text.size();
    m_text += piece;
    // The first text and a raised prompt change more than the text.
    bool onlyGrew = before > m_passStart;
    const bool found = m_criticalFound;
    scanForCritical(false);
    if (m_criticalFound != found)
        onlyGrew = false;
    const qsizetype length = m_text.size() - m_passStart;
    if (length > answerLimit) {
        // One piece may be huge: the text ends at the limit, not after the piece.
        qsizetype cut = m_passStart + answerLimit;
        // If the last kept character is the first half of a surrogate pair, it is dropped too,
        // else half a character would remain.
        if (m_text.at(cut - 1).isHighSurrogate())
            --cut;
        m_text.truncate(cut);
        m_text += limitNote;
        return false;
    }
    // Looks at this pass only, so wording shared with an earlier pass does not count as
    // repetition.
    if (length > repetitionCheckFrom && repeatsItself(QStringView(m_text).mid(m_passStart))) {
        m_text += repetitionNote;
        return false;
    }
    if (onlyGrew)
        Q_EMIT textGrew();
    else
        Q_EMIT changed();
    return true;
}

AnalysisOutcome AnalysisRun::finish(bool failed)
{
    // Scan and verdict come before the markers are removed: the removal shortens the text, after
    // which m_scannedTo and m_passStart no longer fit it.
    scanForCritical(true);
    // In passes, the last one gives the verdict; the others are told to give none.
    m_verdict = AnalysisPrompt::extractVerdict(passCount() > 1 ? m_text.mid(m_passStart) : m_text);
    m_text = AnalysisPrompt::removeVerdictMarkers(m_text);
    // Approval needs every file meant for review seen whole.
    if (m_verdict == AnalysisVerdict::approve && !m_coverage->isComplete())
        m_verdict = AnalysisVerdict::review;
    const QString sha = m_cacheHead;
    // A failed or partial run is not cached: it would come back later as a clean result.
    if (!failed && m_coverage->isComplete() && !sha.isEmpty() && !m_text.isEmpty())
        startDetached(AnalysisCacheService::put(m_text, sha, m_settings.language, m_settings.model,
                                                m_request->pr.number(), m_request->pr.repo(),
                                                m_verdict, m_plan.key(m_settings.budget.numCtx)),
                      this);
    m_analyzing = false;
    m_phase = AnalysisPhase::idle;
    // Taken before notifying: a listener may start or clear another run at once.
    const AnalysisOutcome ended =
        outcome(failed ? AnalysisOutcome::End::failed : AnalysisOutcome::End::finished);
    Q_EMIT changed();
    return ended;
}

} // namespace quillbay
