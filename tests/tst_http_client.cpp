/*
 * Drives HttpClient against a fake server on the loopback address and checks time limits, size
 * limits, rate-limit pauses, conditional requests and the spacing of writes. A test registers
 * answers for its paths, runs the client's coroutine to its end with runTask(), then looks at the
 * response, the error text or the requests the server recorded. Each run of a test gets a fresh
 * server from init(). The time scale and the wall clock are static settings of HttpClient, so
 * cleanup() has to put them back before the next test.
 */
#include "models/service_error.h"
#include "services/http_client.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"

#include <atomic>
#include <thread>

#include <QDateTime>
#include <QElapsedTimer>
#include <QTest>

using namespace quillbay;
using namespace quillbay::test;
using namespace std::chrono_literals;

// Needed to carry a FakeResponse in a test data column. The macro specialises a Qt template, so it
// has to stand outside the namespaces and use the full type name.
Q_DECLARE_METATYPE(quillbay::test::FakeResponse)

namespace {

// Turns the outcome of a GET into text that can be compared. The limit bounds how long runTask()
// waits and is separate from the client's own time limits.
QString errorOf(HttpClient &client, const QUrl &url,
                std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    try {
        runTask(client.get(url), limit);
    } catch (const ServiceError &error) {
        return error.message();
    }
    // A visible marker instead of an empty string, so an unexpected success shows up clearly in
    // the failed comparison.
    return QStringLiteral("<no error>");
}

} // namespace

class HttpClientTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeHttpServer> server;

    // Usable only between init() and cleanup(), while a server exists. The path needs its leading
    // slash because it is joined to the base address as it is.
    QUrl url(const char *path) const { return QUrl(server->baseUrl() + QLatin1String(path)); }

private Q_SLOTS:
    void init() { server = std::make_unique<FakeHttpServer>(); }
    // Runs after a failed test too. A failing QCOMPARE returns from the slot at once, so a reset
    // at the end of a test would be skipped and the scaled time would leak into the next one.
    void cleanup()
    {
        HttpClient::setTimeScale(1);
        HttpClient::setWallClock(nullptr);
        server.reset();
    }

    void timeLimitsFollowTheRealFigures()
    {
        // Read at scale 1, so these are the real values: 90 s, 30 s, 5 minutes and 10 minutes. The
        // other timing tests shrink them.
        const HttpClient::TimeLimits limits = HttpClient::timeLimits();
        QCOMPARE(limits.answerStart, 90000ms);
        QCOMPARE(limits.stall, 30000ms);
        QCOMPARE(limits.ceiling, 300000ms);
        QCOMPARE(limits.fileListCeiling, 600000ms);
    }

    // Scaled by 0.01: 35 s and 55 s become 350 ms and 550 ms, the limits 900 ms for the
    // answer to begin, 300 ms of silence in a body, 3 s in all.
    void timeLimits_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<QString>("error");
        FakeResponse after35 = FakeResponse::json("[]");
        // Longer than the 300 ms allowed for silence inside a body, so this passes only if the
        // wait for the answer to begin is measured against its own 900 ms.
        after35.delay = 350ms;
        QTest::newRow("answer after 35 s") << after35 << QString();
        FakeResponse after55 = FakeResponse::json("[]");
        after55.delay = 550ms;
        QTest::newRow("answer after 55 s") << after55 << QString();
        FakeResponse silent = FakeResponse::json("[]");
        // Past the 900 ms for the start but short of the 3 s overall, so only the first limit can
        // be the one reported.
        silent.delay = 2s;
        // The port stays open as "%1": Qt Test builds the rows before it calls init(), so there is
        // no server to ask yet.
        QTest::newRow("silent host") << silent
                                     << QStringLiteral("TimeoutException: Request timed out: no "
                                                       "answer within 0.9 s (127.0.0.1:%1)");
        FakeResponse stalled = FakeResponse::json("");
        stalled.chunks = {"[", "]"};
        // The gap between the two pieces is five times the 300 ms stall limit but still within the
        // 3 s ceiling.
        stalled.chunkDelay = 1500ms;
        QTest::newRow("body stalls")
            << stalled
            << QStringLiteral(
                   "TimeoutException: Request timed out: answer stalled for 0.3 s (127.0.0.1:%1)");
        // Not a type the server compresses, which would hold the pieces back to the end.
        FakeResponse trickle = FakeResponse::json("");
        trickle.contentType = "application/octet-stream";
        // 40 pieces at 100 ms take about 4 s. No gap reaches 300 ms, so the stall limit never
        // fires and only the 3 s ceiling can end the transfer.
        trickle.chunks.assign(40, " ");
        trickle.chunkDelay = 100ms;
        QTest::newRow("trickle past the ceiling")
            << trickle
            << QStringLiteral("TimeoutException: Request timed out after 3 s (127.0.0.1:%1)");
    }
    void timeLimits()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(QString, error);
        // Has to come before the request, which would otherwise run under the real limits and make
        // the silent host succeed after 2 s.
        HttpClient::setTimeScale(0.01);
        server->on("GET", "/list", answer);
        HttpClient client;
        // The rows without an error compare the body, which proves that the slow answer arrived
        // whole.
        if (error.isEmpty())
            QCOMPARE(runTask(client.get(url("/list"))).body, QByteArray("[]"));
        else
            QCOMPARE(errorOf(client, url("/list")), error.arg(server->port()));
    }

    void oversizedAnswerIsRefused_data()
    {
        QTest::addColumn<bool>("announced");
        QTest::newRow("streamed without a length") << false;
        QTest::newRow("announced length") << true;
    }
    void oversizedAnswerIsRefused()
    {
        QFETCH(bool, announced);
        FakeResponse huge = FakeResponse::json("");
        if (announced) {
            // One byte of body against an announced 200 MiB: the refusal has to come from the
            // announced length, before the data is read.
            huge.body = "[";
            huge.announcedLength = size_t(200) * 1024 * 1024;
        } else {
            // Not a type the server compresses: the bytes go out as they are made.
            huge.contentType = "application/octet-stream";
            // 80 pieces of 1 MiB pass the 64 MB limit with no length given in advance, so the
            // client must count the bytes as they arrive.
            huge.chunks.assign(80, std::string(1024 * 1024, ' '));
        }
        server->on("GET", "/huge", huge);
        server->on("GET", "/small", FakeResponse::json(R"({"ok":true})"));

        HttpClient client;
        // 64 MB through a loopback peer take a while on a loaded machine.
        QCOMPARE(errorOf(client, url("/huge"), std::chrono::seconds(60)),
                 QStringLiteral("Antwort von 127.0.0.1:%1 ist zu groß (über 64 MB)")
                     .arg(server->port()));
        // The same client is used again to show that breaking off a transfer doesn't spoil later
        // requests.
        QCOMPARE(runTask(client.get(url("/small"))).body, QByteArray(R"({"ok":true})"));
    }

    // A failed status is returned as a response, not thrown, and its body matters only for the
    // reason in it. Too large a body is given up while the status is kept.
    void errorAnswerIsReadAsFarAsItsReason()
    {
        server->on("GET", "/short", FakeResponse::json(R"({"message":"denied"})", 500));
        FakeResponse streamed = FakeResponse::json("", 500);
        streamed.contentType = "application/octet-stream";
        // 300 pieces of 64 KiB are 18.75 MiB, well below the 64 MB allowed for ordinary answers.
        // The empty body expected below therefore shows a tighter limit for errors.
        streamed.chunks.assign(300, std::string(64 * 1024, ' '));
        server->on("GET", "/streamed", streamed);
        FakeResponse announced = FakeResponse::json("{", 500);
        announced.announcedLength = size_t(300) * 1024 * 1024;
        server->on("GET", "/announced", announced);

        HttpClient client;
        const HttpResponse reason = runTask(client.get(url("/short")));
        QCOMPARE(reason.status, 500);
        // The reason is the "message" member of the JSON body, appended to the status.
        QCOMPARE(statusDetail(reason), QStringLiteral("500 – denied"));
        for (const char *path : {"/streamed", "/announced"}) {
            const HttpResponse cut = runTask(client.get(url(path)));
            QCOMPARE(cut.status, 500);
            // No part of the body is kept, since a cut-off piece couldn't be parsed for a reason;
            // the detail then shrinks to the bare status.
            QVERIFY(cut.body.isEmpty());
            QCOMPARE(statusDetail(cut), QStringLiteral("500"));
        }
    }

    void rateLimitPausesTheHost_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("pauseSeconds");
        // The reset header is an absolute time in epoch seconds, unlike Retry-After, which counts
        // from now. The small delay until the row runs is covered by the tolerance in the test.
        const qint64 inTenMinutes = QDateTime::currentSecsSinceEpoch() + 600;
        QTest::newRow("Retry-After seconds")
            << 429 << QByteArray("Retry-After") << QByteArray("120") << qint64(120);
        QTest::newRow("quota reset") << 403 << QByteArray("x-ratelimit-reset")
                                     << QByteArray::number(inTenMinutes) << qint64(600);
        // 999999 s would be more than eleven days; the client cuts it to 3600 s so that one odd
        // header can't block a host for that long.
        QTest::newRow("pause capped at an hour")
            << 429 << QByteArray("Retry-After") << QByteArray("999999") << qint64(3600);
        // Second 1000 of the epoch is long gone, so the answer is limited but there is nothing to
        // wait for.
        QTest::newRow("reset in the past")
            << 403 << QByteArray("x-ratelimit-reset") << QByteArray("1000") << qint64(0);
    }
    void rateLimitPausesTheHost()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, value);
        QFETCH(qint64, pauseSeconds);
        FakeResponse limited =
            FakeResponse::json(R"({"message":"API rate limit exceeded"})", status);
        // Every row also reports an empty quota, which gives the reset time its meaning in the 403
        // rows.
        limited.headers = {{header.toStdString(), value.toStdString()},
                           {"x-ratelimit-remaining", "0"}};
        server->on("GET", "/limited", limited);
        server->on("GET", "/other", FakeResponse::json("{}"));

        HttpClient client;
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const HttpResponse answer = runTask(client.get(url("/limited")));
        // resumesAt is set only for a real pause, never to a time already past.
        QCOMPARE(answer.resumesAt.has_value(), pauseSeconds > 0);
        if (pauseSeconds == 0) {
            // Without a pause the next request must reach the server as usual.
            QCOMPARE(runTask(client.get(url("/other"))).status, 200);
            return;
        }
        // The start was taken before the request, and both times lose their fractions, so two
        // seconds of slack are allowed.
        QVERIFY(qAbs(before.secsTo(*answer.resumesAt) - pauseSeconds) <= 2);
        // Both messages give the end of the pause in local time, so the text is built once from
        // the value the client returned.
        const QString clock = answer.resumesAt->toLocalTime().toString(QStringLiteral("HH:mm:ss"));
        QCOMPARE(statusDetail(answer), QString::number(status) +
                                           QStringLiteral(" – API rate limit exceeded – paused "
                                                          "until ") +
                                           clock);

        // No request reaches the host before then, whatever its path.
        server->clearRequests();
        QCOMPARE(errorOf(client, url("/other")),
                 QStringLiteral("API rate limit: no requests to 127.0.0.1:%1 until %2")
                     .arg(server->port())
                     .arg(clock));
        // The record was cleared just before, so zero means the client refused by itself without
        // contacting the host.
        QCOMPARE(server->requests().size(), size_t(0));
    }

    void rateLimitPauseIgnoresClockJumps_data()
    {
        QTest::addColumn<qint64>("jumpSeconds");
        QTest::newRow("clock set back an hour") << qint64(-3600);
        QTest::newRow("clock set forward an hour") << qint64(3600);
    }
    void rateLimitPauseIgnoresClockJumps()
    {
        QFETCH(qint64, jumpSeconds);
        // Static, so the clock function can read it without a capture and it is still there after
        // the slot returns.
        static qint64 offset = 0;
        // The initialiser runs only once, so without this line the second row would start with the
        // jump of the first.
        offset = 0;
        HttpClient::setWallClock([] { return QDateTime::currentDateTimeUtc().addSecs(offset); });
        FakeResponse limited = FakeResponse::json(R"({"message":"Retry later"})", 429);
        limited.headers = {{"Retry-After", "1"}};
        server->on("GET", "/limited", limited);
        server->on("GET", "/other", FakeResponse::json("{}"));
        HttpClient client;
        QCOMPARE(runTask(client.get(url("/limited"))).status, 429);

        // The jump comes after the pause has begun. If the pause followed the wall clock, an hour
        // forward would end it at once and an hour back would stretch one second to 3601.
        offset = jumpSeconds;
        server->clearRequests();
        QVERIFY(errorOf(client, url("/other")).startsWith("API rate limit: no requests"));
        // Just over the one second from Retry-After. The blocked request above has to run before
        // that second is up.
        QTest::qWait(1100);
        QCOMPARE(runTask(client.get(url("/other"))).status, 200);
        // Only the last request arrived; the one made during the pause never left the client.
        QCOMPARE(server->requests().size(), size_t(1));
    }

    void conditionalGetsReuseTheKeptAnswer()
    {
        // Atomic because the server's handler may read it on another thread while the test changes
        // it.
        std::atomic<int> version{1};
        server->on("GET", "/list", [&](const RecordedRequest &request) {
            const std::string tag = "\"v" + std::to_string(version.load()) + "\"";
            // The quotes are part of an ETag and must come back unchanged. On a match the server
            // sends 304 without a body, so any body the client returns has to be the kept one.
            if (request.header("If-None-Match") == tag) {
                FakeResponse unchanged;
                unchanged.status = 304;
                unchanged.headers = {{"ETag", tag}};
                return unchanged;
            }
            // The body holds the version, which makes a stale answer visible: "[1]" after the
            // change would be wrong.
            FakeResponse fresh = FakeResponse::json("[" + std::to_string(version.load()) + "]");
            fresh.headers = {{"ETag", tag},
                             {"x-ratelimit-limit", "5000"},
                             {"x-ratelimit-remaining", "4321"},
                             {"x-ratelimit-reset", "4102444800"}};
            return fresh;
        });
        server->on("GET", "/untagged", FakeResponse::json("[0]"));
        HttpClient plain;
        HttpClient client;
        client.enableConditionalGets(8, 1024 * 1024);

        const HttpResponse first = runTask(client.get(url("/list")));
        QCOMPARE(first.body, QByteArray("[1]"));
        QVERIFY(!first.notModified);
        const HttpResponse again = runTask(client.get(url("/list")));
        // The 304 stays hidden from the caller: status and body are those of the kept answer, and
        // notModified is the only sign that nothing was sent again.
        QCOMPARE(again.status, 200);
        QCOMPARE(again.body, QByteArray("[1]"));
        QVERIFY(again.notModified);
        QCOMPARE(server->requests()[1].header("If-None-Match"), std::string("\"v1\""));
        // The quota is read from the answers that carry it.
        QCOMPARE(client.quotas().value("core").remaining, 4321);

        // A changed answer replaces the kept one; answers without an ETag are not kept,
        // and a client without the cache never asks conditionally.
        version = 2;
        QCOMPARE(runTask(client.get(url("/list"))).body, QByteArray("[2]"));
        QCOMPARE(runTask(client.get(url("/list"))).body, QByteArray("[2]"));
        runTask(client.get(url("/untagged")));
        runTask(client.get(url("/untagged")));
        runTask(plain.get(url("/list")));
        runTask(plain.get(url("/list")));
        // Requests by index: 0 and 1 are the first two of /list, 2 still offers v1 and gets the
        // new answer, 3 offers v2, 4 and 5 are /untagged, 6 and 7 come from the plain client.
        const auto requests = server->requests();
        QCOMPARE(requests[2].header("If-None-Match"), std::string("\"v1\""));
        QCOMPARE(requests[3].header("If-None-Match"), std::string("\"v2\""));
        // Index 5 is the second /untagged request, the first that could have carried a tag. Index
        // 7 is the same for the plain client.
        QVERIFY(!requests[5].hasHeader("If-None-Match"));
        QVERIFY(!requests[7].hasHeader("If-None-Match"));
    }

    void conditionalCacheStaysWithinItsBounds()
    {
        // Room for two entries and 100 bytes; whichever limit is reached first pushes entries out.
        ConditionalCache cache(2, 100);
        cache.store("a", {"e", 200, QByteArray(20, 'a')});
        cache.store("b", {"e", 200, QByteArray(20, 'b')});
        // A lookup counts as use, so even this check changes which entry goes next.
        QVERIFY(cache.find("a")); // a is now used more recently than b
        cache.store("c", {"e", 200, QByteArray(20, 'c')});
        QCOMPARE(cache.size(), 2);
        // The order of the lookups matters: a is touched before c and is now the oldest. Storing
        // 70 more bytes makes 20 + 20 + 70 = 110, so a goes and 90 remain.
        QVERIFY(cache.find("a") && cache.find("c") && !cache.find("b"));
        // Over the byte budget the oldest go; a body larger than the budget is not kept.
        cache.store("d", {"e", 200, QByteArray(70, 'd')});
        QVERIFY(cache.find("d") && !cache.find("a"));
        QVERIFY(cache.bytes() <= 100);
        // 200 bytes wouldn't fit even into an emptied cache.
        cache.store("huge", {"e", 200, QByteArray(200, 'h')});
        QVERIFY(!cache.find("huge"));
        // Requests that differ in a header that changes the answer are kept apart.
        QVERIFY(ConditionalCache::keyOf("u", {{"Accept", "raw"}}) !=
                ConditionalCache::keyOf("u", {}));
    }

    void secondaryRateLimitPausesTheHost()
    {
        // There is no Retry-After and no quota header, so the client can recognise this limit only
        // by the message text.
        server->on(
            "POST", "/reviews",
            FakeResponse::json(
                R"({"message":"You have exceeded a secondary rate limit. Please wait."})", 403));
        server->on("GET", "/other", FakeResponse::json("{}"));
        HttpClient client;
        const HttpResponse refused = runTask(client.post(url("/reviews"), "{}"));
        QCOMPARE(refused.status, 403);
        QVERIFY(refused.pause.has_value());
        // With no time given by the host, the pause is one minute, held in milliseconds.
        QCOMPARE(refused.pause->count(), 60000);
        QVERIFY(errorOf(client, url("/other")).startsWith("API rate limit: no requests"));
        // The log wasn't cleared, so the one entry is the refused POST. The pause set by a write
        // also stops reads.
        QCOMPARE(server->requests().size(), size_t(1));
    }

    void writesToOneHostGoOutOneAtATime()
    {
        HttpClient::setTimeScale(0.2); // writes 200 ms apart
        std::atomic<int> inFlight{0};
        std::atomic<int> overlapped{0};
        server->on("POST", "/comments", [&](const RecordedRequest &) {
            // Counts a request that arrives while another is still being handled.
            if (++inFlight > 1)
                ++overlapped;
            // Holds each request long enough for a second one to be caught overlapping.
            std::this_thread::sleep_for(50ms);
            --inFlight;
            return FakeResponse::json("{}", 201);
        });
        HttpClient first;
        HttpClient second; // another account on the same host
        QElapsedTimer clock;
        clock.start();
        std::vector<QCoro::Task<HttpResponse>> writes;
        // The tasks start as they are created, so all three writes are pending together, two from
        // one client and one from the other. The order must therefore be kept per host, not per
        // client.
        for (int i = 0; i < 3; ++i)
            writes.push_back((i % 2 ? second : first).postWrite(url("/comments"), "{}"));
        // A task can't be copied, so each one is moved into runTask().
        for (auto &write : writes)
            QCOMPARE(runTask(std::move(write)).status, 201);
        QCOMPARE(overlapped.load(), 0);
        QCOMPARE(server->requests().size(), size_t(3));
        // Three writes, each waiting for the one before and 200 ms after it.
        QVERIFY(clock.elapsed() >= 2 * 200);
    }
};

// HttpClient needs an event loop but no window system, which a QCoreApplication provides.
QTEST_GUILESS_MAIN(HttpClientTest)
#include "tst_http_client.moc"
