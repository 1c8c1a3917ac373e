// Long run of the review desk: ten GitLab accounts of 100 merge requests each, polled at
// a shortened interval against a loopback host whose head commits change on every poll
// and whose pipelines never finish. Memory must stay flat: prints the resident set after
// the first full load and at the end.
//
// Usage: bench_soak [seconds=120] [poll-ms=2000]
#include "gitlab_merge_requests.h"
#include "loopback_serving.h"
#include "peers_process.h"
#include "services/config_service.h"
#include "services/memory_credential_store.h"
#include "state/review_state.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <malloc.h>
#include <sys/mman.h>

using namespace quillbay;

namespace {

constexpr int accountCount = 10;
constexpr int requestsPerAccount = 100;

// Resident set size of this process in KiB (0 where /proc is missing).
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Bytes handed out by malloc and not yet freed, in KiB.
long long heapInUseKiB()
{
    return static_cast<long long>(mallinfo2().uordblks / 1024);
}

// What the host counts, in memory shared with the process that measures.
struct HostCounters
{
    std::atomic<long> lists{0};
    std::atomic<long> pipelines{0};
};

// A GitLab-shaped loopback host: every list answer carries new head commits.
class ChangingGitLab
{
public:
    explicit ChangingGitLab(HostCounters &counters)
        : m_lists(counters.lists)
        , m_pipelines(counters.pipelines)
    {
        m_server.Get("/api/v4/user", [](const httplib::Request &, httplib::Response &response) {
            response.set_content(R"({"id":1,"username":"demo"})", "application/json");
        });
        // All requests fit on the first page; later pages are empty, as on GitLab.
        m_server.Get("/api/v4/merge_requests", [this](const httplib::Request &request,
                                                      httplib::Response &response) {
            const bool first = request.get_param_value("page") == "1";
            response.set_content(first ? mergeRequests(++m_lists) : "[]", "application/json");
        });
        m_server.Get("/api/v4/issues", [](const httplib::Request &, httplib::Response &response) {
            response.set_content("[]", "application/json");
        });
        m_server.Get(R"(/api/v4/projects/.*/pipelines)", [this](const httplib::Request &,
                                                                httplib::Response &response) {
            ++m_pipelines;
            response.set_content(R"([{"id":1,"sha":"h","status":"running"}])", "application/json");
        });
        m_serving.start();
    }
    std::string baseUrl() const { return m_serving.base(); }

private:
    static std::string mergeRequests(long serial)
    {
        return gitLabMergeRequests(requestsPerAccount, QStringLiteral("-%1").arg(serial),
                                   nlohmann::json::array({"backend"}))
            .dump();
    }

    httplib::Server m_server;
    std::atomic<long> &m_lists;
    std::atomic<long> &m_pipelines;
    demo::LoopbackServing m_serving{m_server}; // last: stops before the counters go
};

// The host runs in a child process, so its 64 serving threads and their allocations stay
// out of the figures; it ends with this object.
class HostProcess
{
public:
    HostProcess()
        : m_counters(new (mmap(nullptr, sizeof(HostCounters), PROT_READ | PROT_WRITE,
                               MAP_SHARED | MAP_ANONYMOUS, -1, 0)) HostCounters)
        , m_peers([this](const bench::PeersProcess::Announce &announce) {
            ChangingGitLab host(*m_counters);
            announce({host.baseUrl()});
        })
    {}
    // Empty when the host did not start.
    QString baseUrl() const
    {
        const std::vector<std::string> &addresses = m_peers.addresses();
        return addresses.empty() ? QString() : QString::fromStdString(addresses.front());
    }
    long lists() const { return m_counters->lists; }
    long pipelines() const { return m_counters->pipelines; }

private:
    HostCounters *m_counters;
    bench::PeersProcess m_peers;
};

} // namespace

int main(int argc, char **argv)
{
    HostProcess server;
    if (server.baseUrl().isEmpty()) {
        std::fputs("the loopback host did not start\n", stderr);
        return 1;
    }
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 120;
    const int pollMs = argc > 2 ? std::max(50, std::atoi(argv[2])) : 2000;

    test::TempHome home;
    auto store = std::make_shared<MemoryCredentialStore>();
    nlohmann::ordered_json config;
    config["accounts"] = nlohmann::ordered_json::array();
    for (int i = 0; i < accountCount; ++i) {
        const AccountConfig account(QStringLiteral("acc%1").arg(i), QStringLiteral("A%1").arg(i),
                                    ProviderType::gitlab, QStringLiteral("tok%1").arg(i),
                                    server.baseUrl());
        config["accounts"].push_back(account.toJson());
        test::runTask(store->write(account.id(), account.token()));
    }
    ConfigService::setCredentialStore(store);
    home.writeConfig(QByteArray::fromStdString(config.dump(2)));

    ReviewState::Options options;
    options.providerFactory = makeProviderFactory();
    options.pollInterval = std::chrono::milliseconds(pollMs);
    ReviewState review(std::move(options));

    // Warm-up: ten polls of every account, so caches and pools have their working size.
    while (server.lists() < accountCount * 10)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const qint64 startRss = residentKiB();
    const long startLists = server.lists();
    const long startPipelines = server.pipelines();

    QElapsedTimer clock;
    clock.start();
    // A sample a minute tells growth that levels off from growth that goes on; the heap in
    // use tells retained memory from memory the allocator keeps for reuse.
    QTimer sampler;
    int minute = 0;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        std::printf("soak rss at %d min: %lld KiB, heap in use %lld KiB\n", ++minute,
                    static_cast<long long>(residentKiB()), heapInUseKiB());
        std::fflush(stdout);
    });
    sampler.start(60 * 1000);
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const qint64 endRss = residentKiB();

    std::printf("soak accounts: %d\n", accountCount);
    std::printf("soak requests per account: %d\n", requestsPerAccount);
    std::printf("soak poll interval: %d ms\n", pollMs);
    std::printf("soak duration: %lld s\n", static_cast<long long>(clock.elapsed() / 1000));
    std::printf("soak list requests: %ld\n", server.lists() - startLists);
    std::printf("soak ci requests: %ld\n", server.pipelines() - startPipelines);
    std::printf("soak rss start: %lld KiB\n", static_cast<long long>(startRss));
    std::printf("soak rss end: %lld KiB\n", static_cast<long long>(endRss));
    std::printf("soak heap in use: %lld KiB\n", heapInUseKiB());
    std::printf("soak rss change: %+.1f %%\n",
                startRss > 0 ? 100.0 * double(endRss - startRss) / double(startRss) : 0.0);
    review.dispose();
    return 0;
}
