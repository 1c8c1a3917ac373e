#pragma once

#include "services/provider_service.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quillbay::test {

// A hosting client whose answers a test sets, for the review state's own logic (merges,
// counts, overlapping refreshes, superseded selections) where exact timing matters. Each
// answer can be held back, and every call is counted. Host traffic itself is tested with
// the real clients against loopback servers.
class ScriptedProvider : public ProviderService
{
public:
    struct Calls
    {
        int username = 0;
        int pending = 0;
        int issues = 0;
        int projectItems = 0;
        int boardPrs = 0;
        int statusOptions = 0;
        int prFiles = 0;
        int resolveHeadSha = 0;
        int submitReview = 0;
        int lineComment = 0;
        int markViewed = 0;
        QHash<QString, int> ciByKey;
    };

    QString username = QStringLiteral("alice");
    std::optional<QString> usernameFailure;
    std::chrono::milliseconds usernameDelay{0}; // held back before answering
    QList<ReviewRequest> pending;
    std::optional<QString> pendingFailure;
    QList<AssignedIssue> issues;
    QList<ProjectBoardItem> projectItems;
    QList<ReviewRequest> boardPrs;
    bool boardPrsFail = false;
    QStringList statusOptions;
    QList<RateQuota> quotaList;
    bool noBoards = false;
    QList<PrFile> files;
    std::optional<QString> filesFailure;
    std::optional<QString> headSha;
    QHash<QString, bool> viewedStates;
    CommitComparison comparison;
    QStringList comparisonsAsked;        // "{repo}:{base}...{head}"
    QHash<QString, CiStatus> ciStatuses; // by CI key; unknown when missing
    std::optional<QString> submitFailure;
    // Held back before answering getPendingReviews / getPrFiles.
    std::chrono::milliseconds pendingDelay{0};
    std::chrono::milliseconds filesDelay{0};
    std::chrono::milliseconds ciDelay{1};
    int ciInFlight = 0;
    int ciMostInFlight = 0;
    // Held back before a line comment is answered.
    std::chrono::milliseconds commentDelay{0};
    // Held back before a file content is answered; the content is "{path}@{ref}".
    std::chrono::milliseconds contentDelay{0};

    Calls calls;
    bool disposed = false;
    QStringList reviewsPosted; // "{repo}#{number}:{body}"
    QList<ReviewEvent> eventsPosted;
    QList<LineComment> commentsPosted;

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
    QCoro::Task<std::optional<QString>> resolveHeadSha(QString repo, qint64 number) override;
    QCoro::Task<CommitComparison> compareCommits(QString repo, QString base, QString head) override;
    QCoro::Task<CiStatus> getCiStatus(QString repo, qint64 number, QString headSha) override;
    QCoro::Task<void> submitReview(QString repo, qint64 number, QString body,
                                   ReviewEvent event) override;
    QCoro::Task<void> submitLineComment(QString repo, qint64 number, LineComment comment,
                                        QString headSha, std::optional<QString> baseSha,
                                        std::optional<QString> startSha) override;
    QCoro::Task<void> markFileViewed(QString repo, qint64 number, QString path,
                                     bool viewed) override;
    QCoro::Task<QHash<QString, bool>> getFileViewedStates(QString repo, qint64 number) override;
    void dispose() override { disposed = true; }
    QList<RateQuota> quotas() const override { return quotaList; }
    bool lacksProjectBoards() const override { return noBoards; }
};

// A request record for tests: created `ageMinutes` ago, updated `updatedMinutesAgo` ago.
ReviewRequest makeRequest(const QString &repo, qint64 number, qint64 ageMinutes,
                          qint64 approvals = 0, bool fromBoard = false,
                          std::optional<QString> headSha = QStringLiteral("abc123"),
                          ProviderType provider = ProviderType::github,
                          std::optional<QString> approvedBy = std::nullopt,
                          const QString &title = QStringLiteral("Change"));

} // namespace quillbay::test
