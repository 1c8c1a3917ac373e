#include "state/account_runtime.h"

#include "state/inbox_statistics.h"

namespace quillbay {

AccountRuntime::AccountRuntime(AccountConfig config, std::shared_ptr<ProviderService> service)
    : config(std::move(config))
    , service(std::move(service))
{}

AccountRuntime::~AccountRuntime()
{
    dispose();
}

QList<GitHubPullRequest> AccountRuntime::filteredReviews() const
{
    if (!hideApproved)
        return pendingReviews;
    QList<GitHubPullRequest> actionable;
    for (const GitHubPullRequest &request : pendingReviews)
        if (inbox::isActionable(request))
            actionable.append(request);
    return actionable;
}

qint64 AccountRuntime::needsFirstReviewCount() const
{
    return inbox::needsFirstReviewCount(pendingReviews);
}

qint64 AccountRuntime::approvedCount() const
{
    return inbox::approvedCount(pendingReviews);
}

void AccountRuntime::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    pollTimer.reset();
    if (service)
        service->dispose();
}

} // namespace quillbay
