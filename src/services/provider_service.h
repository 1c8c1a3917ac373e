#pragma once

#include "models/commit_comparison.h"
#include "models/hosting_records.h"
#include "models/pr_diff_models.h"
#include "models/rate_quota.h"
#include "models/review_event.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

namespace quillbay {

// The operations the review, batch and blueprint states call on an account's hosting
// client without knowing the provider. Failures are thrown as ServiceError (a transport
// failure names its kind: failed host lookup, connection refused, timed out). The reads
// that only enrich a view (file content, head commit, CI status, viewed marks) never
// throw: they yield an absent or empty value.
//
// One instance per account. Arguments are taken by value (coroutines). After dispose()
// no operation may be called.
class ProviderService
{
public:
    virtual ~ProviderService() = default;

    // The login of the token's user; cached after the first lookup.
    virtual QCoro::Task<QString> getUsername() = 0;
    // Requests waiting for the user's review, oldest first.
    virtual QCoro::Task<QList<ReviewRequest>> getPendingReviews() = 0;
    // Open issues assigned to the user, most recently updated first.
    virtual QCoro::Task<QList<AssignedIssue>> getAssignedIssues() = 0;

    // Project boards (GitHub only; GitLab answers with empty lists). An absent owner is
    // the token's user.
    virtual QCoro::Task<QList<ProjectBoardItem>> getProjectItems(qint64 projectNumber,
                                                                 std::optional<QString> owner) = 0;
    virtual QCoro::Task<QList<ReviewRequest>>
    getProjectBoardPRs(qint64 projectNumber, std::optional<QString> owner, QString status) = 0;
    virtual QCoro::Task<QStringList> getProjectStatusOptions(qint64 projectNumber,
                                                             std::optional<QString> owner) = 0;

    // The changed files in the host's order.
    virtual QCoro::Task<QList<PrFile>> getPrFiles(QString repo, qint64 number) = 0;
    // The file's text at a commit; absent on any failure (10 s time limit).
    virtual QCoro::Task<std::optional<QString>> getFileContent(QString repo, QString path,
                                                               QString ref);
    // The same read for callers that must tell "no such file" from "could not read":
    // absent only when the host answers 404; every other failure (refused access, rate
    // limit, server error, time-out, a malformed or non-text answer) throws.
    QCoro::Task<std::optional<QString>> readFileContent(QString repo, QString path, QString ref);
    // The file's bytes, whatever they hold (text or not), with the failures of
    // readFileContent apart from the text check.
    virtual QCoro::Task<std::optional<QByteArray>> readFileBytes(QString repo, QString path,
                                                                 QString ref) = 0;
    // The changes from an earlier head of a request to a later one (commit SHAs). A base
    // the host no longer knows or that is no ancestor of head gives baseGone; other
    // failures throw.
    virtual QCoro::Task<CommitComparison> compareCommits(QString repo, QString base,
                                                         QString head) = 0;
    // The request's current head commit; absent on any failure.
    virtual QCoro::Task<std::optional<QString>> resolveHeadSha(QString repo, qint64 number) = 0;
    // Never throws: CiStatus::unknownStatus() on any failure.
    virtual QCoro::Task<CiStatus> getCiStatus(QString repo, qint64 number, QString headSha) = 0;

    virtual QCoro::Task<void> submitReview(QString repo, qint64 number, QString body,
                                           ReviewEvent event) = 0;
    virtual QCoro::Task<void> submitLineComment(QString repo, qint64 number, LineComment comment,
                                                QString headSha, std::optional<QString> baseSha,
                                                std::optional<QString> startSha) = 0;

    // Viewed marks; both never throw.
    virtual QCoro::Task<void> markFileViewed(QString repo, qint64 number, QString path,
                                             bool viewed) = 0;
    virtual QCoro::Task<QHash<QString, bool>> getFileViewedStates(QString repo, qint64 number) = 0;

    // Closes the HTTP client and cancels what is still in flight.
    virtual void dispose() = 0;

    // The host's rate-limit quotas as its last answers reported them; empty for hosts
    // that send none.
    virtual QList<RateQuota> quotas() const { return {}; }
    // The host has no project boards (an older GitHub Enterprise Server without
    // Projects v2); known once a board was asked for.
    virtual bool lacksProjectBoards() const { return false; }

    // What the lists fetched since the last call left out (malformed entries, a list cut
    // at its bound), for the account's error area.
    QStringList takeListNotes() { return std::exchange(m_listNotes, {}); }

protected:
    // Throws unless both name commits by their SHA (they go into a URL).
    static void requireCommitShas(const QString &base, const QString &head);
    // The failure of a comparison the host answered with an error status.
    static QString compareFailure(const QString &statusText);
    void addListNotes(const QStringList &notes) { m_listNotes += notes; }

private:
    QStringList m_listNotes;
};

} // namespace quillbay
