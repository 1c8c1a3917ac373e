/*
 * Answers provider calls from members a test fills in, and records the calls and what was posted.
 * A call is usually counted first, then held back, then either fails with a ServiceError or
 * returns a copy of the scripted answer. Whether a change made during the delay still counts
 * depends on the method, as some copy their answer before waiting. Nothing is locked, so calls and
 * changes to the script belong on one thread.
 */
#include "support/scripted_provider.h"

#include "models/service_error.h"

#include <qcoro/qcorotimer.h>

namespace quillbay::test {

namespace {
// A delay of zero does not suspend at all, so the caller gets its answer without a turn of the
// event loop.
QCoro::Task<void> holdBack(std::chrono::milliseconds delay)
{
    if (delay.count() > 0) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(delay);
        co_await timer;
    }
}
} // namespace

// Members are answered through copies: QCoro hands a co_returned member on by moving it
// away, and a script must answer the same again.

QCoro::Task<QString> ScriptedProvider::getUsername()
{
    // Counted before the wait and the failure check, so calls in flight and failed calls show up
    // as well.
    ++calls.username;
    co_await holdBack(usernameDelay);
    // Read after the delay, unlike in getPendingReviews(): a failure set while the call waits
    // still hits it.
    if (usernameFailure)
        throw ServiceError(*usernameFailure);
    auto answer = username;
    co_return answer;
}

QCoro::Task<QList<ReviewRequest>> ScriptedProvider::getPendingReviews()
{
    ++calls.pending;
    // The answer as it stood when asked, like a host's.
    const QList<ReviewRequest> answer = pending;
    const std::optional<QString> failure = pendingFailure;
    // If pending is replaced 10 ms into a 50 ms delay, this call still returns the old list and
    // only the next one sees the new. That lets a test make an outdated answer arrive last.
    co_await holdBack(pendingDelay);
    if (failure)
        throw ServiceError(*failure);
    co_return answer;
}

QCoro::Task<QList<AssignedIssue>> ScriptedProvider::getAssignedIssues()
{
    ++calls.issues;
    auto answer = issues;
    co_return answer;
}

QCoro::Task<QList<ProjectBoardItem>> ScriptedProvider::getProjectItems(qint64,
                                                                       std::optional<QString>)
{
    // The project and owner are ignored; whichever board is asked for, the same items come back.
    ++calls.projectItems;
    auto answer = projectItems;
    co_return answer;
}

QCoro::Task<QList<ReviewRequest>>
ScriptedProvider::getProjectBoardPRs(qint64, std::optional<QString>, QString)
{
    ++calls.boardPrs;
    if (boardPrsFail)
        throw ServiceError(QStringLiteral("GraphQL-Fehler"));
    auto answer = boardPrs;
    co_return answer;
}

QCoro::Task<QStringList> ScriptedProvider::getProjectStatusOptions(qint64, std::optional<QString>)
{
    ++calls.statusOptions;
    auto answer = statusOptions;
    co_return answer;
}

QCoro::Task<QList<PrFile>> ScriptedProvider::getPrFiles(QString, qint64)
{
    ++calls.prFiles;
    // List and failure are taken before the wait, as in getPendingReviews(), so a test can script
    // the next selection while this one is still loading.
    const QList<PrFile> answer = files;
    const std::optional<QString> failure = filesFailure;
    co_await holdBack(filesDelay);
    if (failure)
        throw ServiceError(*failure);
    co_return answer;
}

QCoro::Task<std::optional<QByteArray>> ScriptedProvider::readFileBytes(QString, QString path,
                                                                       QString ref)
{
    if (contentDelay.count() > 0)
        co_await QCoro::sleepFor(contentDelay);
    // Built from the arguments, so a test can tell which version was loaded: src/a.cpp at abc
    // gives src/a.cpp@abc.
    co_return (path + QLatin1Char('@') + ref).toUtf8();
}

QCoro::Task<std::optional<QString>> ScriptedProvider::resolveHeadSha(QString, qint64)
{
    ++calls.resolveHeadSha;
    auto answer = headSha;
    co_return answer;
}

QCoro::Task<CommitComparison> ScriptedProvider::compareCommits(QString repo, QString base,
                                                               QString head)
{
    comparisonsAsked.append(repo + QLatin1Char(':') + base + QStringLiteral("...") + head);
    auto answer = comparison;
    co_return answer;
}

QCoro::Task<CiStatus> ScriptedProvider::getCiStatus(QString repo, qint64 number, QString sha)
{
    // Repository o/r, number 7 and commit abc give o/r#7@abc. The call count and the scripted
    // status both use this key, so ciStatuses must be filled in the same form.
    const QString key = QStringLiteral("%1#%2@%3").arg(repo).arg(number).arg(sha);
    ++calls.ciByKey[key];
    // The increment comes first so that this call is part of the peak: with two already waiting,
    // it becomes 3. Calls overlap only if the delay suspends them, which is why ciDelay must stay
    // above zero for this measure.
    ciMostInFlight = std::max(ciMostInFlight, ++ciInFlight);
    co_await holdBack(ciDelay);
    --ciInFlight;
    co_return ciStatuses.value(key, CiStatus::unknownStatus());
}

QCoro::Task<void> ScriptedProvider::submitReview(QString repo, qint64 number, QString body,
                                                 ReviewEvent event)
{
    ++calls.submitReview;
    // Thrown before anything is recorded, so the posted lists hold successful reviews only, and
    // the same index in both belongs to the same review.
    if (submitFailure)
        throw ServiceError(*submitFailure);
    reviewsPosted.append(QStringLiteral("%1#%2:%3").arg(repo).arg(number).arg(body));
    eventsPosted.append(event);
    // Without a coroutine keyword in the body this would be an ordinary function that returns no
    // Task.
    co_return;
}

QCoro::Task<void> ScriptedProvider::submitLineComment(QString, qint64, LineComment comment, QString,
                                                      std::optional<QString>,
                                                      std::optional<QString>)
{
    ++calls.lineComment;
    if (commentDelay.count() > 0)
        co_await QCoro::sleepFor(commentDelay);
    // Shared with submitReview(), but read after the delay here, so it can still be set while the
    // comment is on its way.
    if (submitFailure)
        throw ServiceError(*submitFailure);
    commentsPosted.append(comment);
}

QCoro::Task<void> ScriptedProvider::markFileViewed(QString, qint64, QString path, bool viewed)
{
    ++calls.markViewed;
    // Keyed by path alone, so a later mark replaces the earlier one, and getFileViewedStates()
    // reports it for any repository or number.
    viewedStates.insert(path, viewed);
    co_return;
}

QCoro::Task<QHash<QString, bool>> ScriptedProvider::getFileViewedStates(QString, qint64)
{
    auto answer = viewedStates;
    co_return answer;
}

ReviewRequest makeRequest(const QString &repo, qint64 number, qint64 ageMinutes, qint64 approvals,
                          bool fromBoard, std::optional<QString> headSha, ProviderType provider,
                          std::optional<QString> approvedBy, const QString &title)
{
    // An age of 90 minutes lies 5,400 seconds back. The one time is passed for both dates of the
    // request.
    const QDateTime created = QDateTime::currentDateTimeUtc().addSecs(-ageMinutes * 60);
    // A request from a board is built without a head commit even if the caller passes one, so the
    // default abc123 reaches only the others.
    return ReviewRequest(number, title, repo, QStringLiteral("bob"), created, created,
                         QStringLiteral("https://example.test/%1/pull/%2").arg(repo).arg(number),
                         {}, false, approvals, approvedBy, fromBoard, provider,
                         fromBoard ? std::nullopt : headSha);
}

} // namespace quillbay::test
