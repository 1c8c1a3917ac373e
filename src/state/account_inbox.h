#pragma once

#include "models/hosting_records.h"
#include "models/rate_quota.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <optional>
#include <utility>

namespace quillbay {

// What one successful refresh of an account brought.
struct InboxAnswer
{
    QList<ReviewRequest> pending;
    QList<AssignedIssue> issues;
    QList<ProjectBoardItem> boardItems;
    // nullopt when the board column could not be read.
    std::optional<QList<ReviewRequest>> boardRequests;
};

// One account's inbox as its refreshes left it, with its figures. Only the account's
// runtime holds it mutable, and changes it through the operations below; everyone else
// reads it. Each operation says whether anything changed, so nothing is announced twice.
class AccountInbox
{
public:
    const QList<ReviewRequest> &pendingReviews() const { return m_pendingReviews; }
    // The pending list without what the hide flags leave out: approved requests while
    // hideApproved is set, team-only requests while directOnly is set.
    QList<ReviewRequest> filteredReviews() const;
    const QList<AssignedIssue> &assignedIssues() const { return m_assignedIssues; }
    const QList<ProjectBoardItem> &projectItems() const { return m_projectItems; }
    const QStringList &boardStatusOptions() const { return m_boardStatusOptions; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QDateTime> &lastRefresh() const { return m_lastRefresh; }
    bool hideApproved() const { return m_hideApproved; }
    // The list shows only requests asked of the user in person (not of a team only).
    bool directOnly() const { return m_directOnly; }
    // Request keys that entered the pending list with the last refresh; empty after the
    // first list an account brought (what was there at start is not new).
    const QSet<QString> &arrivedKeys() const { return m_arrivedKeys; }
    // Counts the refreshes that changed the lists (and with them arrivedKeys).
    quint64 listRevision() const { return m_listRevision; }
    // The host's quota when it runs low (a quarter or less left); nullopt otherwise.
    const std::optional<RateQuota> &lowQuota() const { return m_lowQuota; }
    // The host has no project boards (an older GitHub Enterprise Server).
    bool lacksProjectBoards() const { return m_lacksProjectBoards; }
    std::optional<CiStatus> ciStatusFor(const ReviewRequest &request) const;
    // How many listed heads have a CI status.
    qsizetype ciStatusCount() const { return m_ciStatuses.size(); }
    // Whether the last pending list holds the request key.
    bool lists(const QString &requestKey) const { return m_knownPrKeys.contains(requestKey); }

    qint64 pendingCount() const { return m_pendingReviews.size(); }
    qint64 approvedCount() const;
    qint64 needsFirstReviewCount() const;
    qint64 urgentCount() const;
    qint64 issueCount() const { return m_assignedIssues.size(); }
    qint64 boardOnlyCount() const;
    qint64 directCount() const { return pendingCount() - boardOnlyCount(); }
    qint64 completedThisSession() const { return m_completedCount; }
    QList<QPair<QString, qint64>> actionableByRepo() const;
    std::array<qint64, 4> actionableAgeBuckets() const;
    std::chrono::minutes avgActionableAge() const;

    // Stores a refresh: the board requests merged into the pending list, requests that
    // left it counted as completed, statuses of heads no longer listed dropped. False when
    // the lists equal those held before.
    bool store(InboxAnswer answer, const QDateTime &now);
    // False when the status equals the one held.
    bool storeCiStatus(const QString &ciKey, const CiStatus &status);
    // False when the options equal those held.
    bool setBoardStatusOptions(QStringList options);
    // False when the error equals the one held.
    bool setError(std::optional<QString> error);
    // The flag held before.
    bool setLoading(bool loading) { return std::exchange(m_loading, loading); }
    void toggleHideApproved() { m_hideApproved = !m_hideApproved; }
    void toggleDirectOnly() { m_directOnly = !m_directOnly; }
    // False when the quota shown equals the one held.
    bool setLowQuota(std::optional<RateQuota> quota)
    {
        if (quota == m_lowQuota)
            return false;
        m_lowQuota = std::move(quota);
        return true;
    }
    // False when the host was already known to lack boards.
    bool markLacksProjectBoards() { return !std::exchange(m_lacksProjectBoards, true); }

private:
    QList<ReviewRequest> m_pendingReviews;
    QList<AssignedIssue> m_assignedIssues;
    QList<ProjectBoardItem> m_projectItems;
    QStringList m_boardStatusOptions;
    bool m_loading = false;
    std::optional<QString> m_error;
    std::optional<QDateTime> m_lastRefresh;
    qint64 m_completedCount = 0;
    QSet<QString> m_knownPrKeys;
    bool m_hideApproved = false;
    bool m_directOnly = false;
    bool m_storedOnce = false;
    QSet<QString> m_arrivedKeys;
    quint64 m_listRevision = 0;
    std::optional<RateQuota> m_lowQuota;
    bool m_lacksProjectBoards = false;
    QHash<QString, CiStatus> m_ciStatuses;
};

} // namespace quillbay
