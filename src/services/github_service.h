#pragma once

#include <functional>

#include "services/github_ci_tally.h"
#include "services/http_client.h"
#include "services/provider_service.h"

#include <QHash>

#include <nlohmann/json.hpp>

namespace quillbay {

// GitHub's REST and GraphQL APIs for one account. The addresses are constructor
// arguments so that tests can point the client at a loopback server.
class GitHubService : public ProviderService
{
public:
    static QString defaultApiBase();
    static QString defaultWebBase();

    // graphQLUrl empty: "/graphql" on the REST base (github.com's layout).
    explicit GitHubService(QString token, QString apiBase = defaultApiBase(),
                           QString webBase = defaultWebBase(), QString graphQLUrl = {});

    // The addresses of a GitHub Enterprise Server at instance ("https://HOST"): REST at
    // "/api/v3", GraphQL at "/api/graphql", web pages at the instance itself.
    struct Endpoints
    {
        QString apiBase;
        QString webBase;
        QString graphQLUrl;
    };
    static Endpoints enterpriseEndpoints(const QString &instance);

    // Stores login as the cached login unless one is cached; returns the cached login.
    QString primeUsername(QString login);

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
    QList<RateQuota> quotas() const override { return m_client.quotas().values(); }
    bool lacksProjectBoards() const override { return m_lacksProjectBoards; }

private:
    struct CountedChecks
    {
        CiTally tally;
        qint64 total = 0;
    };
    // A board query's answer and the owner ("viewer", "organization", "user") it asked.
    struct ProjectAnswer
    {
        HttpResponse response;
        std::string_view ownerKey;
    };

    // The commit's check runs, page after page; nullopt when they cannot be read.
    QCoro::Task<std::optional<CountedChecks>> checkRunsOf(QString repo, QByteArray commitPath);
    QUrl restUrl(const QString &repo, const QByteArray &encodedRest,
                 const QList<QPair<QString, QString>> &query = {}) const;
    // Reads what onPage counted on one page of a REST list, or nullopt to stop reading.
    using RestPageReader = std::function<std::optional<qint64>(const HttpResponse &)>;
    // Reads a REST list page after page (100 entries a page) with GET, handing every answer
    // to onPage. Stops at a short page, at a page sent again (a host that ignores "page"),
    // when onPage says so, and after maxPages. Whether the last page read was full at
    // maxPages, so that the host may hold more than was read.
    QCoro::Task<bool> readRestPages(QByteArray encodedPath, QList<QPair<QString, QString>> query,
                                    int maxPages, RestPageReader onPage,
                                    std::optional<std::chrono::milliseconds> timeLimit = {});
    // The answer of a query (status 200); errors beside its data are left to the caller.
    QCoro::Task<HttpResponse> graphQL(QString document, nlohmann::ordered_json variables);
    QCoro::Task<ProjectAnswer> projectQuery(QString document, qint64 projectNumber,
                                            std::optional<QString> owner,
                                            std::optional<QString> after);

    QString m_apiBase;
    QString m_webBase;
    QString m_graphQLUrl;
    HttpClient m_client;
    std::optional<QString> m_login;
    QHash<QString, QString> m_prNodeIds;
    bool m_lacksProjectBoards = false;
};

} // namespace quillbay
