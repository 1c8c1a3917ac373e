// The review desk under load: the request list's filter, sort and figures over a
// 1,000-request inbox, a full refresh of ten GitLab accounts against a loopback host, and
// the app's CPU time for loading an inbox of 100 and of 1,000 requests with their CI
// statuses (printed as "inbox load cpu per request: <µs>"). The hosts run in a child
// process; the benchmark waits on the review state's notifications, never by polling.
#include "gitlab_merge_requests.h"
#include "loopback_serving.h"
#include "peers_process.h"
#include "services/config_service.h"
#include "services/memory_credential_store.h"
#include "state/inbox_statistics.h"
#include "state/review_state.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

using namespace quillbay;

namespace {

QList<ReviewRequest> inboxOf(int size)
{
    QList<ReviewRequest> requests;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < size; ++i) {
        const QDateTime created = now.addSecs(-qint64(i) * 5 * 3600);
        requests.append(ReviewRequest(
            i + 1, QStringLiteral("Refactor module %1 for the payment flow").arg(i),
            QStringLiteral("acme/service-%1").arg(i % 40), QStringLiteral("dev%1").arg(i % 7),
            created, created.addSecs(i % 13 * 600), QStringLiteral("https://x.test/%1").arg(i), {},
            false, i % 3 == 0 ? 1 : 0, std::nullopt, i % 9 == 0, ProviderType::gitlab,
            QStringLiteral("sha%1").arg(i)));
    }
    return requests;
}

// Runs the event loop until done() holds, asking only when the review state notifies.
template<typename Done> void waitUntil(ReviewState &review, Done done)
{
    if (done())
        return;
    QEventLoop loop;
    const auto check = [&] {
        if (done())
            loop.quit();
    };
    QObject::connect(&review, &ReviewState::changed, &loop, check);
    QObject::connect(&review, &ReviewState::refreshStateChanged, &loop, check);
    loop.exec();
}

void BM_FilterSortAndFigures(benchmark::State &state)
{
    const QList<ReviewRequest> inbox = inboxOf(1000);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        auto list =
            inbox::filterAndSort(inbox, false, QStringLiteral("serv"), PrSortField::updated, true);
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

httplib::Server &answeringAtOnce(httplib::Server &server)
{
    // Headers and body go out as separate writes: without this, each answer waits for the
    // client's delayed acknowledgement, as no real host's does. Set before the socket binds.
    server.set_tcp_nodelay(true);
    return server;
}

// A GitLab-shaped loopback host.
class LoopbackGitLab
{
public:
    explicit LoopbackGitLab(int requests)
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
    std::string baseUrl() const { return m_serving.base(); }

private:
    httplib::Server m_server;
    demo::LoopbackServing m_serving{answeringAtOnce(m_server)};
};

// The hosts of the benchmarks below, served from a child process so that their threads
// and their work stay out of the figures: 50 requests for the ten accounts, then inboxes
// of 100 and of 1,000.
const std::vector<int> hostSizes = {50, 100, 1000};

QString hostFor(const bench::PeersProcess &peers, int requests)
{
    const auto at = std::find(hostSizes.begin(), hostSizes.end(), requests) - hostSizes.begin();
    return QString::fromStdString(peers.addresses().at(size_t(at)));
}

const bench::PeersProcess *hosts = nullptr;

// Ten accounts on one loopback GitLab, 50 merge requests each: one refresh of all.
void BM_RefreshTenAccounts(benchmark::State &state)
{
    test::TempHome home;
    const QString host = hostFor(*hosts, 50);

    auto store = std::make_shared<MemoryCredentialStore>();
    nlohmann::ordered_json config;
    config["accounts"] = nlohmann::ordered_json::array();
    QStringList ids;
    for (int i = 0; i < 10; ++i) {
        const AccountConfig account(QStringLiteral("acc%1").arg(i), QStringLiteral("A%1").arg(i),
                                    ProviderType::gitlab, QStringLiteral("tok%1").arg(i), host);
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
    waitUntil(review,
              [&] { return !review.isInitializing() && review.inbox().pendingCount() >= 50; });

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

// This process's CPU time: the UI thread and the network threads of the app; the host
// runs in another process.
double processCpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// CPU from start-up until the inbox of one GitLab account and every CI badge are there.
double inboxLoadCpuPerRequest(int requests)
{
    test::TempHome home;
    auto store = std::make_shared<MemoryCredentialStore>();
    const AccountConfig account(QStringLiteral("acc"), QStringLiteral("A"), ProviderType::gitlab,
                                QStringLiteral("tok"), hostFor(*hosts, requests));
    test::runTask(store->write(account.id(), account.token()));
    ConfigService::setCredentialStore(store);
    nlohmann::ordered_json config;
    config["accounts"] = nlohmann::ordered_json::array({account.toJson()});
    home.writeConfig(QByteArray::fromStdString(config.dump(2)));

    const double start = processCpuMicroseconds();
    ReviewState::Options options;
    options.providerFactory = makeProviderFactory();
    options.pollInterval = std::chrono::hours(1);
    ReviewState review(std::move(options));
    // As the request list and its header: the figures on every change, the list made
    // again only when the inbox moved on, CI badges taken for the rows they belong to.
    std::optional<quint64> shownRevision;
    QList<ReviewRequest> shown;
    QHash<QString, qsizetype> rowOfCiKey;
    QObject::connect(&review, &ReviewState::changed, [&] {
        benchmark::DoNotOptimize(review.inbox().needsFirstReviewCount());
        benchmark::DoNotOptimize(review.inbox().approvedCount());
        benchmark::DoNotOptimize(review.inbox().urgentCount());
        if (shownRevision == review.inboxRevision())
            return;
        shownRevision = review.inboxRevision();
        shown = review.filteredReviews();
        rowOfCiKey.clear();
        for (qsizetype i = 0; i < shown.size(); ++i) {
            rowOfCiKey.insert(shown[i].ciKey(), i);
            benchmark::DoNotOptimize(review.inbox().ciStatusFor(shown[i]));
        }
    });
    QObject::connect(&review, &ReviewState::ciStatusesChanged, [&](const QSet<QString> &keys) {
        for (const QString &key : keys)
            if (const auto row = rowOfCiKey.constFind(key); row != rowOfCiKey.constEnd())
                benchmark::DoNotOptimize(review.inbox().ciStatusFor(shown[*row]));
    });
    waitUntil(review, [&] {
        return review.inbox().pendingCount() >= requests &&
               review.inbox().ciStatusCount() >= requests;
    });
    return (processCpuMicroseconds() - start) / requests;
}

} // namespace

int main(int argc, char **argv)
{
    // Before the app starts any thread: the child copies only this one.
    const bench::PeersProcess peers([](const bench::PeersProcess::Announce &announce) {
        std::vector<std::unique_ptr<LoopbackGitLab>> servers;
        std::vector<std::string> addresses;
        for (const int size : hostSizes) {
            servers.push_back(std::make_unique<LoopbackGitLab>(size));
            addresses.push_back(servers.back()->baseUrl());
        }
        announce(addresses);
    });
    if (peers.addresses().size() != hostSizes.size()) {
        std::fputs("the loopback hosts did not start\n", stderr);
        return 1;
    }
    hosts = &peers;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const int requests : {100, 1000})
        std::printf("inbox load cpu per request: %.0f µs (%d requests)\n",
                    inboxLoadCpuPerRequest(requests), requests);
    return 0;
}
