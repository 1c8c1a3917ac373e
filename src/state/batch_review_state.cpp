/*
 * Works through a queue of pending requests one at a time and posts each usable analysis as a
 * comment. buildQueue filters the active account's pending reviews into entries, and start hands
 * the selected ones to process, which loads the files, has them analysed, asks for the head again
 * and submits. A failed entry keeps its error as its status and the loop moves on. Because process
 * addresses its entry by index across waits, the methods that rebuild the queue or change the
 * selection return early during a run.
 */
#include "state/batch_review_state.h"

#include "models/commit_sha.h"
#include "models/host_command_guard.h"
#include "models/review_event.h"
#include "models/service_error.h"
#include "services/provider_service.h"
#include "services/start_detached.h"
#include "state/ollama_state.h"
#include "state/review_selection.h"
#include "state/review_state.h"

#include <algorithm>

namespace quillbay {

namespace {

const QString accountGone = QStringLiteral("Konto nicht mehr verbunden — nichts gepostet");
const QString noAnalysis = QStringLiteral("Keine Analyse generiert");

QString failureText(const std::exception &error)
{
    if (const auto *serviceError = dynamic_cast<const ServiceError *>(&error))
        return serviceError->text();
    return QStringLiteral("Exception: ") + QString::fromUtf8(error.what());
}

QString verdictLine(AnalysisVerdict verdict)
{
    switch (verdict) {
    case AnalysisVerdict::approve:
        return QStringLiteral("✅ Empfehlung: Approve");
    case AnalysisVerdict::review:
        return QStringLiteral("⚠️ Empfehlung: Needs Review");
    case AnalysisVerdict::reject:
        return QStringLiteral("❌ Empfehlung: Reject");
    case AnalysisVerdict::none:
        break;
    }
    return {};
}

// Why an analysis result may not be posted for the entry.
QString unusableText(const AnalysisOutcome &outcome)
{
    switch (outcome.end) {
    case AnalysisOutcome::End::refused:
        return QStringLiteral("Analyse nicht gestartet: KI nicht bereit oder belegt");
    case AnalysisOutcome::End::cancelled:
        return QStringLiteral("Analyse abgebrochen — nichts gepostet");
    case AnalysisOutcome::End::failed:
        return outcome.error.value_or(QStringLiteral("Analyse fehlgeschlagen"));
    // A finished or cached answer that was still turned down for the entry falls through to the
    // text about another state.
    case AnalysisOutcome::End::finished:
    case AnalysisOutcome::End::cached:
        break;
    }
    return QStringLiteral("Analyse gehört zu einem anderen Stand — nichts gepostet");
}

QString shortSha(const std::optional<QString> &sha)
{
    return hasSha(sha) ? sha->left(7) : QStringLiteral("?");
}

} // namespace

// What load hands to process: either an error, or the request with its files. process reads pr
// after checking only error, so a result without an error must carry the request.
struct BatchReviewState::Loaded
{
    std::optional<ReviewRequest> pr;
    QList<PrFile> files;
    std::optional<QString> error;
};

BatchReviewState::BatchReviewState(QObject *parent)
    : QObject(parent)
{}

double BatchReviewState::progress() const
{
    // An empty selection gives 0.0 instead of a division by zero; 3 processed of 4 selected gives
    // 0.75.
    return m_selectedKeys.isEmpty() ? 0.0 : double(m_processedCount) / m_selectedKeys.size();
}

void BatchReviewState::buildQueue(const ReviewState &review)
{
    if (m_isRunning)
        return;
    // Stored in each entry, so a later run loads and posts through this account even if another
    // has become active.
    const QString accountId = review.activeAccountId().value_or(QString());
    QList<BatchPrResult> queue;
    for (const ReviewRequest &request : review.inbox().pendingReviews()) {
        if (m_noApprovalOnly && request.approvalCount() >= 1)
            continue;
        if (m_ciMustPass) {
            // A request without a known CI status is left out just like one whose checks have not
            // succeeded.
            const std::optional<CiStatus> ci = review.inbox().ciStatusFor(request);
            if (!ci || ci->state() != CiState::success)
                continue;
        }
        // Counts accepted entries, not requests looked at. With a limit of 2 and the approval
        // filter on, a list of A (approved), B, C and D queues B and C.
        if (queue.size() >= m_maxPrs)
            break;
        queue.append(BatchPrResult{request, accountId, BatchPrStatus::pending, std::nullopt});
    }
    m_queue = queue;
    m_selectedKeys.clear();
    // A new queue starts fully selected, and keys from the previous queue are gone.
    for (const BatchPrResult &entry : std::as_const(m_queue))
        m_selectedKeys.insert(entry.prKey());
    m_processedCount = 0;
    Q_EMIT changed();
}

void BatchReviewState::selectAll()
{
    if (m_isRunning)
        return;
    for (const BatchPrResult &entry : std::as_const(m_queue))
        m_selectedKeys.insert(entry.prKey());
    Q_EMIT changed();
}

void BatchReviewState::deselectAll()
{
    if (m_isRunning)
        return;
    m_selectedKeys.clear();
    Q_EMIT changed();
}

void BatchReviewState::togglePrSelection(const QString &key)
{
    if (m_isRunning)
        return;
    // remove tells whether the key was present, so one call either deselects it or shows that it
    // has to be inserted.
    if (!m_selectedKeys.remove(key))
        m_selectedKeys.insert(key);
    Q_EMIT changed();
}

void BatchReviewState::setMaxPrs(int count)
{
    m_maxPrs = std::clamp(count, minPrs, maxPrsLimit);
    Q_EMIT changed();
}

void BatchReviewState::setCiMustPass(bool on)
{
    // Read by buildQueue only, so entries already queued stay until the queue is built again.
    m_ciMustPass = on;
    Q_EMIT changed();
}

void BatchReviewState::setNoApprovalOnly(bool on)
{
    m_noApprovalOnly = on;
    Q_EMIT changed();
}

void BatchReviewState::stop()
{
    // start looks at this between entries, so the entry in progress still runs to its end,
    // including its comment. The next start resets it.
    m_stopRequested = true;
    Q_EMIT changed();
}

void BatchReviewState::clearResults()
{
    if (m_isRunning)
        return;
    for (BatchPrResult &entry : m_queue) {
        entry.status = BatchPrStatus::pending;
        entry.error.reset();
    }
    m_processedCount = 0;
    Q_EMIT changed();
}

// Joins heading, analysis, recommendation, coverage and footer, leaving out the recommendation for
// a verdict of none and the coverage when empty. Host commands are neutralised last, over the
// whole body, so the model's text and the coverage line are covered too.
QString BatchReviewState::commentBody(const QString &analysis, AnalysisVerdict verdict,
                                      const QString &coverage)
{
    QString body =
        QStringLiteral("🤖 **KI-Analyse** · Quillbay\n\n") + analysis + QLatin1Char('\n');
    if (verdict != AnalysisVerdict::none)
        body += QStringLiteral("\n---\n") + verdictLine(verdict) + QLatin1Char('\n');
    if (!coverage.isEmpty())
        body += QStringLiteral("\n") + coverage + QLatin1Char('\n');
    body += QStringLiteral("\n---\n");
    body += QStringLiteral("*Automatisch erstellt durch Quillbay · kein Approval gesetzt*\n");
    // Posted under the user's account without the user reading it first.
    return neutraliseHostCommands(body);
}

void BatchReviewState::setStatus(int index, BatchPrStatus status, std::optional<QString> error)
{
    // Status and error are replaced together, so an empty error removes the text of an earlier
    // failure.
    m_queue[index].status = status;
    m_queue[index].error = std::move(error);
    Q_EMIT changed();
}

QCoro::Task<void> BatchReviewState::start(OllamaState *analysis, ReviewState *review)
{
    // Nothing starts without a selection, both states and an enabled, available analysis with a
    // model that is not already busy.
    if (m_isRunning || m_selectedKeys.isEmpty() || !analysis || !review || !analysis->enabled() ||
        !analysis->available() || !analysis->model() || analysis->analyzing())
        co_return;
    QPointer self(this);
    const QPointer analysisState(analysis);
    const QPointer reviewState(review);
    // Set before the first wait, so a second call to start returns at the guard above.
    m_isRunning = true;
    m_stopRequested = false;
    m_processedCount = 0;
    for (BatchPrResult &entry : m_queue) {
        // Unselected entries are marked skipped up front, and errors from an earlier run are
        // dropped.
        entry.status = m_selectedKeys.contains(entry.prKey()) ? BatchPrStatus::pending
                                                              : BatchPrStatus::skipped;
        entry.error.reset();
    }
    Q_EMIT changed();

    for (int i = 0; i < m_queue.size(); ++i) {
        if (m_stopRequested)
            break;
        if (!m_selectedKeys.contains(m_queue.at(i).prKey()))
            continue;
        setStatus(i, BatchPrStatus::analyzing);
        co_await process(i, analysisState, reviewState);
        if (!self)
            co_return;
        // Counts failed entries as well, so progress shows work done rather than comments posted:
        // two processed of four selected is 0.5 even if one failed.
        ++m_processedCount;
        Q_EMIT changed();
    }
    m_isRunning = false;
    Q_EMIT changed();
}

QCoro::Task<void> BatchReviewState::process(int index, QPointer<OllamaState> analysis,
                                            QPointer<ReviewState> review)
{
    QPointer self(this);
    // A copy, so the account and request stay at hand across the waits below.
    const BatchPrResult entry = m_queue.at(index);
    const std::shared_ptr<ProviderService> service =
        review ? review->serviceForAccount(entry.accountId) : nullptr;
    if (!service || !analysis) {
        setStatus(index, BatchPrStatus::error, accountGone);
        co_return;
    }

    const Loaded loaded = co_await load(entry, service, review);
    if (!self)
        co_return;
    if (loaded.error) {
        setStatus(index, BatchPrStatus::error, loaded.error);
        co_return;
    }
    // The analysis state may have been destroyed while the files were loading; the QPointer is
    // then null.
    if (!analysis) {
        setStatus(index, BatchPrStatus::error, unusableText({}));
        co_return;
    }

    // load may have found a newer head than the queued entry has. The fetcher, the analysis and
    // the later comparisons all use this one, so they speak of the same commit.
    const ReviewRequest request = *loaded.pr;
    ContentFetcher fetcher = contentFetcherFor(service, request.repo(), request.headSha());
    const AnalysisOutcome outcome = co_await analysis->analyze(fetcher, loaded.files, request);
    if (!self)
        co_return;
    // The answer must belong to this entry's key and to the head just loaded, otherwise nothing is
    // posted.
    if (!outcome.isUsableFor(entry.prKey(), request.headSha())) {
        setStatus(index, BatchPrStatus::error, unusableText(outcome));
        co_return;
    }
    if (outcome.text.isEmpty()) {
        setStatus(index, BatchPrStatus::error, noAnalysis);
        co_return;
    }
    // Asked after the model has finished and right before posting, since the analysis is the long
    // wait in which a head can move.
    const std::optional<QString> moved = co_await movedHead(entry, request.headSha(), review);
    if (!self)
        co_return;
    if (moved) {
        setStatus(index, BatchPrStatus::error, moved);
        co_return;
    }

    setStatus(index, BatchPrStatus::commenting);
    const QString body = commentBody(outcome.text, outcome.verdict,
                                     outcome.coverage ? outcome.coverage->line() : QString());
    std::optional<QString> failure;
    try {
        // Always a comment: the batch never approves nor requests changes.
        co_await service->submitReview(entry.pr.repo(), entry.pr.number(), body,
                                       ReviewEvent::comment);
    } catch (const std::exception &error) {
        // Kept in a local until the check below has shown that this object, and with it the queue,
        // still exists.
        failure = QStringLiteral("Einreichen fehlgeschlagen: ") + failureText(error);
    }
    if (!self)
        co_return;
    if (failure) {
        setStatus(index, BatchPrStatus::error, failure);
        co_return;
    }
    // Recorded before setStatus emits changed, so a listener reading the keys on that signal
    // already finds this one.
    m_commentedKeys.insert(entry.prKey());
    setStatus(index, BatchPrStatus::done);
    Q_EMIT commented(entry.prKey());
    // The commented request leaves that account's pending list.
    if (review)
        startDetached(review->refreshAccount(entry.accountId), this);
}

QCoro::Task<std::optional<QString>> BatchReviewState::movedHead(BatchPrResult entry,
                                                                std::optional<QString> analysedHead,
                                                                QPointer<ReviewState> review)
{
    // The account's list is asked again: a head that moved while the model wrote would
    // make the comment a review of code the request no longer has.
    if (!review)
        co_return std::nullopt;
    co_await review->refreshAccount(entry.accountId);
    if (!review)
        co_return std::nullopt;
    const std::optional<ReviewRequest> listed = review->listedRequest(entry.accountId, entry.pr);
    // Only a listed head that differs counts as moved. A request no longer listed, or listed
    // without a head, gives no text, and process goes on to post.
    if (!listed || !hasSha(listed->headSha()) || listed->headSha() == analysedHead)
        co_return std::nullopt;
    co_return QStringLiteral("Head-Commit verschoben auf %1 (analysiert: %2) — nichts gepostet")
        .arg(shortSha(listed->headSha()), shortSha(analysedHead));
}

QCoro::Task<BatchReviewState::Loaded>
BatchReviewState::load(BatchPrResult entry, std::shared_ptr<ProviderService> service,
                       QPointer<ReviewState> review)
{
    // The request as its account's list has it now: a head reported since it was queued
    // (or selected) is the one to analyse.
    ReviewRequest request = entry.pr;
    // A request that has left the account's list is analysed as it was queued.
    if (review)
        request = review->listedRequest(entry.accountId, entry.pr).value_or(entry.pr);
    // The review views follow the batch when the entry belongs to the account shown; a
    // selection of the request at another head loads its files again.
    if (review && review->activeAccountId() == entry.accountId) {
        co_await review->selectPr(request);
        // The user may have selected something else during the wait, so the view's files are taken
        // only if the same request is selected, loading has ended and the head matches when one is
        // known. The key comparison comes before selectedPr is dereferenced.
        const bool shown =
            review && review->selectionKey() == ReviewSelection::keyOf(entry.accountId, request) &&
            !review->isLoadingFiles() &&
            (!hasSha(request.headSha()) || review->selectedPr()->headSha() == request.headSha());
        if (shown) {
            Loaded selected;
            selected.error = review->diffError();
            // With a diff error the request and files stay empty, and process stops at the error.
            if (!selected.error) {
                selected.pr = review->selectedPr();
                selected.files = review->prFiles();
            }
            co_return selected;
        }
    }
    // Otherwise (another account active, or the user moved on meanwhile) the entry reads
    // its request itself through its own account.
    Loaded loaded;
    try {
        loaded.files = co_await service->getPrFiles(request.repo(), request.number());
        // Only a request listed without a head costs this extra call; if no head comes back, it
        // goes on without one.
        if (!hasSha(request.headSha())) {
            const std::optional<QString> sha =
                co_await service->resolveHeadSha(request.repo(), request.number());
            if (hasSha(sha))
                request = request.withHeadSha(sha);
        }
        // Set after the calls above have succeeded, so a failure leaves the request empty beside
        // its error.
        loaded.pr = request;
    } catch (const std::exception &error) {
        loaded.error = QStringLiteral("Diff konnte nicht geladen werden: ") + failureText(error);
    }
    co_return loaded;
}

} // namespace quillbay
