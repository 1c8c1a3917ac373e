// One merge request whose title is a single 10 MB line, among 20 ordinary ones, in the
// request list pane and the dashboard (offscreen): the CPU time a poll costs with both views
// repainted after it, the time one repaint of both takes, and the memory. The floor is the
// same inbox with an ordinary title in place of the long one. The GitLab peers run in a
// child process.
#include "models/account_config.h"
#include "peers_process.h"
#include "services/config_service.h"
#include "services/memory_credential_store.h"
#include "state/locale_state.h"
#include "state/provider_factory.h"
#include "state/review_state.h"
#include "support/fake_http_server.h"
#include "support/review_desk.h"
#include "support/temp_home.h"
#include "ui/reviews/pr_list_pane.h"
#include "ui/reviews/review_dashboard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <cstdio>
#include <string>

#include <sys/resource.h>

using namespace quillbay;
using quillbay::test::FakeHttpServer;
using quillbay::test::FakeResponse;
using Json = nlohmann::ordered_json;

namespace {

// Two peers serve inboxes that differ in the title of request 1 alone, and measure runs the same
// steps against one and then the other. It stores the credentials and configuration, builds the
// state and both views on them, waits for the first full list, and then times polls with repaints
// and repaints alone. CPU time and peak memory are read for the whole process, so the second run
// inherits the first one's peak.
constexpr int polls = 3;
constexpr int repaints = 5;

void serveInbox(FakeHttpServer &server, const std::string &longTitle)
{
    Json requests = Json::array();
    // Request 1 carries the given title and 2 to 21 ordinary ones. measure waits for exactly 21
    // pending requests, so the two counts must change together.
    for (int iid = 1; iid <= 21; ++iid)
        requests.push_back(
            {{"id", 1000 + iid},
             {"iid", iid},
             {"title", iid == 1 ? longTitle : "Change number " + std::to_string(iid)},
             {"created_at", "2025-05-01T10:00:00Z"},
             {"updated_at", "2025-05-02T10:00:00Z"},
             {"author", {{"username", "jdoe"}}},
             {"labels", Json::array()},
             {"sha", "a1b2c3d4e5f6" + std::to_string(iid)},
             {"web_url",
              "https://gitlab.example/acme/api/-/merge_requests/" + std::to_string(iid)}});
    server.on("GET", "/api/v4/user", FakeResponse::json(R"({"id":7,"username":"mara"})"));
    server.on("GET", "/api/v4/merge_requests", FakeResponse::json(requests.dump()));
    server.on("GET", "/api/v4/issues", FakeResponse::json("[]"));
    server.on("GET", "/api/v4/projects/.*/pipelines", FakeResponse::json("[]"));
}

void servePeers(const bench::PeersProcess::Announce &announce)
{
    FakeHttpServer ordinary;
    serveInbox(ordinary, "Change number 1");
    FakeHttpServer hostile;
    serveInbox(hostile, std::string(10 * 1024 * 1024, 'T'));
    // main takes the addresses by position, ordinary first. Both servers are locals and end once
    // announce returns.
    announce({ordinary.baseUrl().toStdString(), hostile.baseUrl().toStdString()});
}

double cpuMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // User and system time are added over all threads of this process, without the peers' child
    // process: 1 s plus 250,000 µs of user time and 50,000 µs of system time give 1300 ms.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void measure(const char *what, const QString &base)
{
    // Declared first and so destroyed last, after the state and the views.
    test::TempHome home;
    const AccountConfig account(QStringLiteral("gl"), QStringLiteral("Lab"), ProviderType::gitlab,
                                QStringLiteral("glpat-bench"), base);
    auto store = std::make_shared<MemoryCredentialStore>();
    QCoro::waitFor(store->write(account.id(), account.token()));
    // The store, with the token already in it, and the configuration file are both in place before
    // ReviewState is built.
    ConfigService::setCredentialStore(store);
    home.writeConfig(test::configWith({account}, account.id()));

    ReviewState::Options options;
    options.providerFactory = makeProviderFactory();
    // An hour between polls keeps timed polls out of the short measurement, which asks for its own
    // refreshes.
    options.pollInterval = std::chrono::hours(1);
    ReviewState state(std::move(options));
    LocaleState locale;
    PrListPane pane(state, locale, {}, 300, {});
    ReviewDashboard dashboard(state, locale, {});
    pane.resize(300, 700);
    dashboard.resize(500, 700);
    pane.show();
    dashboard.show();
    // The clock starts after both views are shown, so building the state and the widgets is not in
    // this figure.
    QElapsedTimer firstList;
    firstList.start();
    // The count alone could be reached while loading still goes on, so both conditions must hold.
    // After ten minutes the run is given up with a message, and main goes on to the next one.
    if (!QTest::qWaitFor([&] { return state.inbox().pendingCount() == 21 && !state.isLoading(); },
                         600000)) {
        std::printf("%s: the inbox did not fill\n", what);
        return;
    }
    std::printf("%s: first list shown after %.0f ms\n", what, double(firstList.elapsed()));

    const double cpuBefore = cpuMilliseconds();
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < polls; ++i) {
        QCoro::waitFor(state.refreshAccount(account.id()));
        // grab renders the widget into a pixmap before it returns, so the painting falls inside
        // the measured span without waiting for a paint event.
        pane.grab();
        dashboard.grab();
    }
    // Both totals are divided by the 3 polls: 450 ms of CPU time prints as 150.0.
    std::printf("%s: CPU per poll with repaint %.1f ms (wall %.1f ms)\n", what,
                (cpuMilliseconds() - cpuBefore) / polls, double(wall.elapsed()) / polls);

    // No refresh is asked for from here on, so this loop times drawing unchanged data.
    wall.restart();
    for (int i = 0; i < repaints; ++i) {
        pane.grab();
        dashboard.grab();
    }
    // Nanoseconds become milliseconds and then a mean over 5 rounds, each drawing both views:
    // 40,000,000 ns give 8.00 ms.
    std::printf("%s: one repaint of list pane and dashboard %.2f ms\n", what,
                double(wall.nsecsElapsed()) / 1e6 / repaints);
    std::printf("%s: peak RSS so far %.1f MB\n", what, peakMegabytes());
}

} // namespace

int main(int argc, char *argv[])
{
    const bench::PeersProcess peers(servePeers);
    // Both addresses are needed, as they are read by index below.
    if (peers.addresses().size() != 2) {
        std::fputs("the loopback peers did not start\n", stderr);
        return 1;
    }
    // QApplication picks its platform plugin while it is constructed, so the variable must be set
    // before that. A value already in the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The ordinary inbox goes first: after the long title, the process peak would no longer show
    // the floor.
    measure("floor (ordinary title)", QString::fromStdString(peers.addresses().at(0)));
    measure("10 MB title", QString::fromStdString(peers.addresses().at(1)));
    return 0;
}
