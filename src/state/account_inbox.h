#pragma once

#include "models/github_models.h"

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
    QList<GitHubPullRequest> pending;
    QList<GitHubIssue> issues;
    QList<ProjectBoardItem> boardItems;
    // nullopt when the board column could not be read.
    std::optional<QList<GitHubPullRequest>> boardRequests;
};

// One account's inbox as its refreshes left it, with its figures. Only the account's
// runtime holds it mutable, and changes it through the operations below; everyone else
// reads it. Each operation says whether anything changed, so nothing is announced twice.
class AccountInbox
{
public:
    const QList<GitHubPullRequest> &pendingReviews() const { return m_pendingReviews; }
    // The pending list, or only its actionable requests while hideApproved is set.
    QList<GitHubPullRequest> filteredReviews() const;
    const QList<GitHubIssue> &assignedIssues() const { return m_assignedIssues; }
    const QList<ProjectBoardItem> &projectItems() const { return m_projectItems; }
    const QStringList &boardStatusOptions() const { return m_boardStatusOptions; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QDateTime> &lastRefresh() const { return m_lastRefresh; }
    bool hideApproved() const { return m_hideApproved; }
    std::optional<CiStatus> ciStatusFor(const GitHubPullRequest &request) const;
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

private:
    QList<GitHubPullRequest> m_pendingReviews;
    QList<GitHubIssue> m_assignedIssues;
    QList<ProjectBoardItem> m_projectItems;
    QStringList m_boardStatusOptions;
    bool m_loading = false;
    std::optional<QString> m_error;
    std::optional<QDateTime> m_lastRefresh;
    qint64 m_completedCount = 0;
    QSet<QString> m_knownPrKeys;
    bool m_hideApproved = false;
    QHash<QString, CiStatus> m_ciStatuses;
};

} // namespace quillbay
