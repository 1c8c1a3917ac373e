// The review desk under load: the request list's filter, sort and figures over a
// 1,000-request inbox, a full refresh of ten GitLab accounts against a loopback host, and
// the UI thread's CPU time for loading an inbox of 100 and of 1,000 requests with their
// CI statuses (printed as "inbox load cpu per request: <µs>").
#include "gitlab_merge_requests.h"
#include "loopback_serving.h"
#include "services/config_service.h"
#include "services/memory_credential_store.h"
#include "state/inbox_statistics.h"
#include "state/review_state.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace quillbay;

namespace {

QList<GitHubPullRequest> inboxOf(int size)
{
    QList<GitHubPullRequest> requests;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < size; ++i) {
        const QDateTime created = now.addSecs(-qint64(i) * 5 * 3600);
        requests.append(GitHubPullRequest(
            i + 1, QStringLiteral("Refactor module %1 for the payment flow").arg(i),
            QStringLiteral("acme/service-%1").arg(i % 40), QStringLiteral("dev%1").arg(i % 7),
            created, created.addSecs(i % 13 * 600), QStringLiteral("https://x.test/%1").arg(i), {},
            false, i % 3 == 0 ? 1 : 0, std::nullopt, i % 9 == 0, ProviderType::gitlab,
            QStringLiteral("sha%1").arg(i)));
    }
    return requests;
}

void BM_FilterSortAndFigures(benchmark::State &state)
{
    const QList<GitHubPullRequest> inbox = inboxOf(1000);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        auto list = inbox::filterAndSort(inbox, false, QStringLiteral("serv"),
                                         PrSortField::updated, true);
        benchmark::DoNotOptimize(list);
        benchmark::DoNotOptimize(inbox::needsFirstReviewCount(inbox));
        benchmark::DoNotOptimize(inbox::urgentCount(inbox, now));
        benchmark::DoNotOptimize(inbox::actionableAgeBuckets(inbox, now));
        benchmark::DoNotOptimize(inbox::averageActionableAgeMinutes(inbox, now));
        benchmark::DoNotOptimize(inbox::actionableByRepo(inbox));
    }
    state.SetItemsProcessed(state.iterations() * inbox.size());
}
BENCHMARK(BM_FilterSortAndFigures)->Unit(benchmark::kMicrosecond);

nlohmann::json mergeRequests(int count)
{
    return gitLabMergeRequests(count, QString(), nlohmann::json::array());
}

// A GitLab-shaped loopback host.
class LoopbackGitLab
{
public:
    explicit LoopbackGitLab(int requests = 50)
    {
        const nlohmann::json list = mergeRequests(requests);
        const auto json = [](const std::string &body) {
            return [body](const httplib::Request &, httplib::Response &response) {
                response.set_content(body, "application/json");
            };
        };
        m_server.Get("/api/v4/user", json(R"({"id":1,"username":"demo"})"));
        // Pages of 100, as GitLab sends them.
        m_server.Get("/api/v4/merge_requests", [list](const httplib::Request &request,
                                                      httplib::Response &response) {
            const size_t page = std::max(1, std::atoi(request.get_param_value("page").c_str()));
            nlohmann::json slice = nlohmann::json::array();
            for (size_t i = (page - 1) * 100; i < std::min(list.size(), page * 100); ++i)
                slice.push_back(list[i]);
            response.set_content(slice.dump(), "application/json");
        });
        m_server.Get("/api/v4/issues", json("[]"));
        m_server.Get(R"(/api/v4/projects/.*/pipelines)",
                     json(R"([{"id":1,"sha":"h","status":"success"}])"));
        m_serving.start();
    }
    QString baseUrl() const { return QString::fromStdString(m_serving.base()); }

private:
    httplib::Server m_server;
    demo::LoopbackServing m_serving{m_server};
};

// Ten accounts on one loopback GitLab, 50 merge requests each: one refresh of all.
void BM_RefreshTenAccounts(benchmark::State &state)
{
    test::TempHome home;
    LoopbackGitLab server;

    auto store = std::make_shared<MemoryCredentialStore>();
    nlohmann::ordered_json config;
    config["accounts"] = nlohmann::ordered_json::array();
    QStringList ids;
    for (int i = 0; i < 10; ++i) {
        const AccountConfig account(QStringLiteral("acc%1").arg(i), QStringLiteral("A%1").arg(i),
                                    ProviderType::gitlab, QStringLiteral("tok%1").arg(i),
                                    server.baseUrl());
        config["accounts"].push_back(account.toJson());
        test::runTask(store->write(account.id(), account.token()));
        ids << account.id();
    }
    ConfigService::setCredentialStore(store);
    home.writeConfig(QByteArray::fromStdString(config.dump(2)));
    ReviewState::Options options;
    options.providerFactory = makeProviderFactory();
    options.pollInterval = std::chrono::hours(1);
    ReviewState review(std::move(options));
    while (review.isInitializing() || review.inbox().pendingCount() < 50)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    for (auto _ : state) {
        std::vector<QCoro::Task<void>> refreshes;
        for (const QString &id : ids)
            refreshes.push_back(review.refreshAccount(id));
        for (QCoro::Task<void> &refresh : refreshes)
            test::runTask(std::move(refresh));
    }
    state.counters["requests"] = double(review.inbox().pendingCount() * ids.size());
}
BENCHMARK(BM_RefreshTenAccounts)->Unit(benchmark::kMillisecond)->Iterations(20);

double threadCpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// UI-thread CPU from start-up until the inbox of one GitLab account and every CI badge
// are there; each notification redoes what the request list and its figures do.
double inboxLoadCpuPerRequest(int requests)
{
    test::TempHome home;
    LoopbackGitLab server(requests);
    auto store = std::make_shared<MemoryCredentialStore>();
    const AccountConfig account(QStringLiteral("acc"), QStringLiteral("A"), ProviderType::gitlab,
                                QStringLiteral("tok"), server.baseUrl());
    test::runTask(store->write(account.id(), account.token()));
    ConfigService::setCredentialStore(store);
    nlohmann::ordered_json config;
    config["accounts"] = nlohmann::ordered_json::array({account.toJson()});
    home.writeConfig(QByteArray::fromStdString(config.dump(2)));

    const double start = threadCpuMicroseconds();
    ReviewState::Options options;
    options.providerFactory = makeProviderFactory();
    options.pollInterval = std::chrono::hours(1);
    ReviewState review(std::move(options));
    QObject::connect(&review, &ReviewState::changed, [&review] {
        const QList<GitHubPullRequest> shown = review.filteredReviews();
        benchmark::DoNotOptimize(review.inbox().pendingCount());
        benchmark::DoNotOptimize(review.inbox().actionableByRepo());
        for (const GitHubPullRequest &request : shown)
            benchmark::DoNotOptimize(review.inbox().ciStatusFor(request));
    });
    const auto loaded = [&] {
        const QList<GitHubPullRequest> list = review.inbox().pendingReviews();
        if (list.size() < requests)
            return false;
        for (const GitHubPullRequest &request : list)
            if (!review.inbox().ciStatusFor(request))
                return false;
        return true;
    };
    while (!loaded())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return (threadCpuMicroseconds() - start) / requests;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const int requests : {100, 1000})
        std::printf("inbox load cpu per request: %.0f µs (%d requests)\n",
                    inboxLoadCpuPerRequest(requests), requests);
    return 0;
}
