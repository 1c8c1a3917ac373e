/*
 * Checks the update lookup end to end against a local fake HTTP server. Each test sets up a canned
 * answer, lets UpdateService fetch it and compares the optional UpdateInfo that comes back; a
 * refused, broken, late or not newer answer has to give an empty optional, not an exception. The
 * server's request log then shows what was really sent, which is how redirects and repeated checks
 * are ruled out. The last test puts UpdateState on top and follows a release to the address it
 * opens.
 */
#include "services/update_service.h"
#include "state/update_state.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"

#include <QtTest>

using namespace quillbay;
using namespace std::chrono_literals;
using quillbay::test::FakeHttpServer;
using quillbay::test::FakeResponse;

// Test columns are stored by meta type, so addColumn and QFETCH need this type declared.
Q_DECLARE_METATYPE(std::optional<UpdateInfo>)

namespace {

const std::string latestPath = "/v1/tablesdb/databases/updates/tables/releases/rows/latest";

// Adds a sibling field beside data, so the parser also has to cope with keys it does not use.
std::string answer(const std::string &data)
{
    return "{\"status\":\"published\",\"data\":" + data + "}";
}

UpdateService::Settings settingsFor(const FakeHttpServer &server,
                                    const QString &current = QStringLiteral("1.2.0"))
{
    return {server.baseUrl(), QStringLiteral("quillbay-public"), current, 2s};
}

// Each call builds a fresh service, so no result carries over between checks. The service is a
// local that outlives the task, since runTask returns only with the task's result.
std::optional<UpdateInfo> check(UpdateService::Settings settings)
{
    UpdateService service(std::move(settings));
    return test::runTask(service.checkForUpdate());
}

} // namespace

class TestUpdateService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void comparesVersionsNumerically_data()
    {
        QTest::addColumn<QString>("published");
        QTest::addColumn<QString>("running");
        QTest::addColumn<bool>("newer");
        QTest::newRow("1.10.0 > 1.2.0") << "1.10.0"
                                        << "1.2.0" << true;
        // A missing piece counts as 0, so 1.2 equals 1.2.0.
        QTest::newRow("1.2.0 = 1.2") << "1.2.0"
                                     << "1.2" << false;
        QTest::newRow("fourth number ignored") << "1.2.3.9"
                                               << "1.2.3" << false;
        QTest::newRow("older major") << "1.9.9"
                                     << "2.0.0" << false;
        // The third piece, 0-rc1, is no plain number and counts as 0. That makes 1.3.0-rc1 equal
        // to 1.3.0 here, yet newer than 1.2.9 in the next row, where the second piece decides.
        QTest::newRow("rc piece counts 0") << "1.3.0-rc1"
                                           << "1.3.0" << false;
        QTest::newRow("rc of next minor") << "1.3.0-rc1"
                                          << "1.2.9" << true;
        QTest::newRow("patch") << "0.1.1"
                               << "0.1.0" << true;
        // The first differing piece decides: 2 against 1 wins although 2 has no further pieces.
        QTest::newRow("short candidate") << "2"
                                         << "1.9.9" << true;
        QTest::newRow("not a number") << "latest"
                                      << "0.0.1" << false;
        // Guards against a lenient number parser, which would accept the plus sign and report 2 as
        // newer than 1.
        QTest::newRow("signed piece") << "+2.0.0"
                                      << "1.0.0" << false;
        QTest::newRow("same") << "0.1.0"
                              << "0.1.0" << false;
    }
    void comparesVersionsNumerically()
    {
        QFETCH(QString, published);
        QFETCH(QString, running);
        QFETCH(bool, newer);
        FakeHttpServer server;
        server.on("GET", latestPath,
                  FakeResponse::json(answer("{\"version\":\"" + published.toStdString() + "\"}")));
        const auto found = check(settingsFor(server, running));
        QCOMPARE(found.has_value(), newer);
        // An empty optional must not be dereferenced, so the version is compared only when one is
        // expected. It has to be the published text unchanged, for example 1.3.0-rc1 with its
        // suffix.
        if (newer)
            QCOMPARE(found->version, published);
    }

    void readsTheAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<std::optional<UpdateInfo>>("expected");
        // Builds the expected value for an accepted answer; every such row publishes 1.3.0, which
        // is above the default running version 1.2.0.
        const auto info = [](std::optional<QString> url, std::optional<QString> notes) {
            return std::optional(UpdateInfo{QStringLiteral("1.3.0"), url, notes});
        };
        QTest::newRow("full")
            << 200
            << "{\"data\":{\"version\":\"1.3.0\",\"download_url\":\"https://dl.example.org/"
               "q.exe\",\"release_notes\":\"<b>Neu</b>\",\"size\":9}}"
            << info(QStringLiteral("https://dl.example.org/q.exe"), QStringLiteral("<b>Neu</b>"));
        QTest::newRow("only version")
            << 200 << "{\"data\":{\"version\":\"1.3.0\"}}" << info(std::nullopt, std::nullopt);
        // An unusable address costs only the address: the release itself is still reported. The
        // same holds for the three rows after this one.
        QTest::newRow("empty download address")
            << 200 << "{\"data\":{\"version\":\"1.3.0\",\"download_url\":\"\"}}"
            << info(std::nullopt, std::nullopt);
        QTest::newRow("plain http download")
            << 200
            << "{\"data\":{\"version\":\"1.3.0\",\"download_url\":\"http://dl.example.org/q.exe\"}}"
            << info(std::nullopt, std::nullopt);
        QTest::newRow("script download")
            << 200 << "{\"data\":{\"version\":\"1.3.0\",\"download_url\":\"javascript:alert(1)\"}}"
            << info(std::nullopt, std::nullopt);
        QTest::newRow("https without host")
            << 200 << "{\"data\":{\"version\":\"1.3.0\",\"download_url\":\"https:///q.exe\"}}"
            << info(std::nullopt, std::nullopt);
        QTest::newRow("not found")
            << 404 << "{\"message\":\"Row not found\"}" << std::optional<UpdateInfo>();
        // A field of the wrong type discards the whole answer, unlike a bad address, which is just
        // dropped.
        QTest::newRow("version a number")
            << 200 << "{\"data\":{\"version\":130}}" << std::optional<UpdateInfo>();
        QTest::newRow("notes a list")
            << 200 << "{\"data\":{\"version\":\"1.3.0\",\"release_notes\":[\"a\"]}}"
            << std::optional<UpdateInfo>();
        QTest::newRow("data a list")
            << 200 << "{\"data\":[{\"version\":\"1.3.0\"}]}" << std::optional<UpdateInfo>();
        QTest::newRow("no data") << 200 << "{\"version\":\"1.3.0\"}" << std::optional<UpdateInfo>();
        QTest::newRow("no version") << 200 << "{\"data\":{}}" << std::optional<UpdateInfo>();
        QTest::newRow("not json") << 200 << "<html>Bad gateway</html>"
                                  << std::optional<UpdateInfo>();
    }
    void readsTheAnswer()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(std::optional<UpdateInfo>, expected);
        FakeHttpServer server;
        server.on("GET", latestPath, FakeResponse::json(body.toStdString(), status));
        QCOMPARE(check(settingsFor(server)), expected);

        // Holds for every row, the failing ones too: one GET and no retry, with the project id in
        // its header.
        const auto requests = server.requests();
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(requests.front().method, std::string("GET"));
        QCOMPARE(requests.front().path, latestPath);
        QCOMPARE(requests.front().header("X-Appwrite-Project"), std::string("quillbay-public"));
    }

    // A body that keeps trickling in would never trip an inactivity time-out.
    void slowAnswerIsCutOff()
    {
        FakeHttpServer server;
        FakeResponse slow = FakeResponse::json("");
        // Forty pieces at 100 ms each take about 4 s, well past the 1 s limit set below. The body
        // would end as valid JSON with a newer version, so an empty result can only come from the
        // cut-off.
        for (int i = 0; i < 40; ++i)
            slow.chunks.push_back(" ");
        slow.chunks.push_back("{\"data\":{\"version\":\"9.0.0\"}}");
        slow.chunkDelay = 100ms;
        server.on("GET", latestPath, slow);
        UpdateService::Settings settings = settingsFor(server);
        settings.timeLimit = 1s;
        QCOMPARE(check(settings), std::optional<UpdateInfo>());
    }

    void refusesOtherOriginsAndPlainHttp()
    {
        FakeHttpServer elsewhere;
        // This server would offer a newer version, so following the redirect would show both in
        // the result and in its request log.
        elsewhere.on("GET", latestPath, FakeResponse::json(answer("{\"version\":\"9.0.0\"}")));
        FakeHttpServer server;
        FakeResponse redirect;
        redirect.status = 302;
        redirect.headers.push_back({"Location", elsewhere.baseUrl().toStdString() + latestPath});
        server.on("GET", latestPath, redirect);
        QCOMPARE(check(settingsFor(server)), std::optional<UpdateInfo>());
        QCOMPARE(elsewhere.requests().size(), size_t(0));

        // A plain http address is accepted for the local fake server but not for another host; the
        // other two bases have no usable scheme for the lookup.
        for (const char *base : {"http://releases.example.org", "ftp://127.0.0.1", ""}) {
            UpdateService::Settings settings = settingsFor(server);
            settings.baseUrl = QString::fromLatin1(base);
            QCOMPARE(check(settings), std::optional<UpdateInfo>());
        }
        // Still the single request from the redirect check: the loop must not have reached this
        // server.
        QCOMPARE(server.requests().size(), size_t(1));
    }

    void settingsComeFromTheEnvironment()
    {
        qputenv("QUILLBAY_UPDATE_URL", "http://127.0.0.1:4321");
        qputenv("QUILLBAY_UPDATE_PROJECT", "demo-project");
        const auto settings = UpdateService::buildSettings();
        // Unset before the comparisons, because a failed QCOMPARE leaves the function at once and
        // the variables would leak into later tests.
        qunsetenv("QUILLBAY_UPDATE_URL");
        qunsetenv("QUILLBAY_UPDATE_PROJECT");
        QCOMPARE(settings.baseUrl, QStringLiteral("http://127.0.0.1:4321"));
        QCOMPARE(settings.projectId, QStringLiteral("demo-project"));
        QCOMPARE(settings.currentVersion, QStringLiteral(QUILLBAY_VERSION));
        QVERIFY(settings.timeLimit == 10s);
    }

    void stateChecksOnceAndOpensOnlyHttps()
    {
        FakeHttpServer server;
        server.on(
            "GET", latestPath,
            FakeResponse::json(answer(
                "{\"version\":\"1.3.0\",\"download_url\":\"https://dl.example.org/q.exe\"}")));
        QList<QUrl> opened;
        UpdateState state(std::make_unique<UpdateService>(settingsFor(server)),
                          [&](const QUrl &url) { opened.append(url); });
        QSignalSpy changed(&state, &UpdateState::changed);
        // Nothing here calls check() first, so the state has to start its own lookup.
        QTRY_VERIFY(state.update().has_value());
        QCOMPARE(changed.size(), 1);
        // A further check on the same state must finish without a second request.
        test::runTask(state.check());
        QCOMPARE(server.requests().size(), size_t(1));
        state.openDownload();
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://dl.example.org/q.exe"))});
    }
};

QTEST_GUILESS_MAIN(TestUpdateService)
#include "tst_update_service.moc"
