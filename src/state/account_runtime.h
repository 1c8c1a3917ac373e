#pragma once

#include "models/account_config.h"
#include "models/github_models.h"
#include "services/provider_service.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

namespace quillbay {

// The live side of one connected account: its client, its polling timer and the lists
// of its last successful refresh. Owned by the review state.
class AccountRuntime
{
public:
    AccountRuntime(AccountConfig config, std::shared_ptr<ProviderService> service);
    ~AccountRuntime();
    AccountRuntime(const AccountRuntime &) = delete;
    AccountRuntime &operator=(const AccountRuntime &) = delete;

    AccountConfig config;
    // Shared so that an operation still running keeps its client alive after the account
    // was removed or the client replaced; dispose() makes such operations end at once.
    std::shared_ptr<ProviderService> service;
    std::unique_ptr<QTimer> pollTimer;
    std::optional<QString> username;
    QList<GitHubPullRequest> pendingReviews;
    QList<GitHubIssue> assignedIssues;
    QList<ProjectBoardItem> projectItems;
    QStringList boardStatusOptions;
    bool loading = false;
    std::optional<QString> error;
    std::optional<QDateTime> lastRefresh;
    qint64 completedCount = 0;
    QSet<QString> knownPrKeys;
    bool hideApproved = false;
    QHash<QString, CiStatus> ciStatuses;
    // CI keys being asked for right now, so overlapping refreshes ask once.
    QSet<QString> ciInFlight;
    // A round of CI requests is under way; a poll meanwhile starts none.
    bool ciFetching = false;
    // Where the next round starts among the heads already asked, so a budget smaller
    // than the list still reaches every head in turn.
    qsizetype ciRotation = 0;
    // Bumped by every refresh start; only the newest refresh may store its answer.
    quint64 refreshGeneration = 0;

    // The pending list, or only its actionable requests while hideApproved is set.
    QList<GitHubPullRequest> filteredReviews() const;
    qint64 needsFirstReviewCount() const;
    qint64 approvedCount() const;

    // Stops the timer and closes the client.
    void dispose();

private:
    bool m_disposed = false;
};

} // namespace quillbay
