#pragma once

#include "models/account_config.h"
#include "services/http_client.h"
#include "services/provider_service.h"

#include <QHash>

#include <functional>

namespace quillbay {

// GitLab's REST API (v4) of one account, public or self-hosted. Merge requests become
// ReviewRequest records; viewed marks live in a local file (ViewedMarksStore).
class GitLabService : public ProviderService
{
public:
    // Uses the account's token and GitLab API address.
    explicit GitLabService(const AccountConfig &account);

    const QString &apiBase() const { return m_apiBase; }

    QCoro::Task<QString> getUsername() override;
    QCoro::Task<QList<ReviewRequest>> getPendingReviews() override;
    QCoro::Task<QList<AssignedIssue>> getAssignedIssues() override;
    QCoro::Task<QList<ProjectBoardItem>> getProjectItems(qint64 projectNumber,
                                                         std::optional<QString> owner) override;
    QCoro::Task<QList<ReviewRequest>>
    getProjectBoardPRs(qint64 projectNumber, std::optional<QString> owner, QString status) override;
    QCoro::Task<QStringList> getProjectStatusOptions(qint64 projectNumber,
                                                     std::optional<QString> owner) override;
    QCoro::Task<QList<PrFile>> getPrFiles(QString repo, qint64 number) override;
    QCoro::Task<std::optional<QByteArray>> readFileBytes(QString repo, QString path,
                                                         QString ref) override;
    QCoro::Task<CommitComparison> compareCommits(QString repo, QString base, QString head) override;
    QCoro::Task<std::optional<QString>> resolveHeadSha(QString repo, qint64 number) override;
    QCoro::Task<CiStatus> getCiStatus(QString repo, qint64 number, QString headSha) override;
    QCoro::Task<void> submitReview(QString repo, qint64 number, QString body,
                                   ReviewEvent event) override;
    QCoro::Task<void> submitLineComment(QString repo, qint64 number, LineComment comment,
                                        QString headSha, std::optional<QString> baseSha,
                                        std::optional<QString> startSha) override;
    QCoro::Task<void> markFileViewed(QString repo, qint64 number, QString path,
                                     bool viewed) override;
    QCoro::Task<QHash<QString, bool>> getFileViewedStates(QString repo, qint64 number) override;
    void dispose() override;

    // GitLab's pipeline status text as a CI state.
    static CiState ciStateOf(const QString &pipelineStatus);

private:
    // The commits a merge request's diff is based on.
    struct DiffRefs
    {
        std::optional<QString> head;
        std::optional<QString> base;
        std::optional<QString> start;
    };
    // The approvals of a merge request: how many, and the first approver's name.
    struct Approvals
    {
        qint64 count = 0;
        std::optional<QString> firstBy;
    };
    using FailureText = std::function<QString(const QByteArray &path, const HttpResponse &)>;
    // Receives each object of a list answer while its page is read.
    using ElementHandler = std::function<void(hostjson::Value element)>;

    QByteArray mergeRequestPath(const QString &repo, qint64 iid) const;
    // The merge request's commits, from its "diff_refs" or else its newest diff version;
    // ServiceError when the merge request cannot be read.
    QCoro::Task<DiffRefs> getDiffRefs(QString repo, qint64 iid);
    // nullopt when they cannot be read.
    QCoro::Task<std::optional<Approvals>> getApprovals(QString repo, qint64 iid);
    // Every file of the merge request's paged diff list.
    QCoro::Task<QList<PrFile>> getDiffPages(QByteArray mergeRequest);
    // Hands each object of every page to onElement; true when the host has more than
    // maxPages pages (or than they may hold).
    QCoro::Task<bool> getList(QByteArray path, QList<QPair<QString, QString>> params, int maxPages,
                              FailureText failure, ElementHandler onElement,
                              std::optional<std::chrono::milliseconds> timeLimit = {});
    void rememberDiffRefs(const QString &key, const DiffRefs &refs);

    QString m_apiBase;
    QString m_webPathPrefix;
    HttpClient m_client;
    qint64 m_userId = 0;
    std::optional<QString> m_username;
    QHash<QString, DiffRefs> m_diffRefs;
};

} // namespace quillbay
