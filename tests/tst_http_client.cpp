#include "models/service_error.h"
#include "services/http_client.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"

#include <QDateTime>
#include <QTest>

using namespace quillbay;
using namespace quillbay::test;
using namespace std::chrono_literals;

namespace {

QString errorOf(HttpClient &client, const QUrl &url)
{
    try {
        runTask(client.get(url));
    } catch (const ServiceError &error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

class HttpClientTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeHttpServer> server;

    QUrl url(const char *path) const { return QUrl(server->baseUrl() + QLatin1String(path)); }

private Q_SLOTS:
    void init() { server = std::make_unique<FakeHttpServer>(); }
    void cleanup()
    {
        HttpClient::setRequestTimeLimit(0ms);
        server.reset();
    }

    void everyRequestHasATotalTimeLimit()
    {
        HttpClient::setRequestTimeLimit(300ms);
        FakeResponse silent = FakeResponse::json("{}");
        silent.delay = 2s;
        server->on("GET", "/silent", silent);
        FakeResponse trickle = FakeResponse::json("");
        trickle.chunks.assign(40, " ");
        trickle.chunkDelay = 50ms;
        server->on("GET", "/trickle", trickle);

        HttpClient client;
        const QString expected = QStringLiteral("TimeoutException: Request timed out after 0.3 s "
                                                "(127.0.0.1:%1)")
                                     .arg(server->port());
        QCOMPARE(errorOf(client, url("/silent")), expected);
        QCOMPARE(errorOf(client, url("/trickle")), expected);
        QCOMPARE(HttpClient::fileListTimeLimit(), 1200ms);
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
            huge.body = "[";
            huge.announcedLength = size_t(200) * 1024 * 1024;
        } else {
            huge.chunks.assign(80, std::string(1024 * 1024, ' '));
        }
        server->on("GET", "/huge", huge);
        server->on("GET", "/small", FakeResponse::json(R"({"ok":true})"));

        HttpClient client;
        QCOMPARE(errorOf(client, url("/huge")),
                 QStringLiteral("Antwort von 127.0.0.1:%1 ist zu groß (über 64 MB)")
                     .arg(server->port()));
        QCOMPARE(runTask(client.get(url("/small"))).body, QByteArray(R"({"ok":true})"));
    }

    void rateLimitPausesTheHost_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("pauseSeconds");
        const qint64 inTenMinutes = QDateTime::currentSecsSinceEpoch() + 600;
        QTest::newRow("Retry-After seconds")
            << 429 << QByteArray("Retry-After") << QByteArray("120") << qint64(120);
        QTest::newRow("quota reset") << 403 << QByteArray("x-ratelimit-reset")
                                     << QByteArray::number(inTenMinutes) << qint64(600);
        QTest::newRow("pause capped at an hour")
            << 429 << QByteArray("Retry-After") << QByteArray("999999") << qint64(3600);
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
        limited.headers = {{header.toStdString(), value.toStdString()},
                           {"x-ratelimit-remaining", "0"}};
        server->on("GET", "/limited", limited);
        server->on("GET", "/other", FakeResponse::json("{}"));

        HttpClient client;
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const HttpResponse answer = runTask(client.get(url("/limited")));
        QCOMPARE(answer.resumesAt.has_value(), pauseSeconds > 0);
        if (pauseSeconds == 0) {
            QCOMPARE(runTask(client.get(url("/other"))).status, 200);
            return;
        }
        QVERIFY(qAbs(before.secsTo(*answer.resumesAt) - pauseSeconds) <= 2);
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
        QCOMPARE(server->requests().size(), size_t(0));
    }
};

QTEST_GUILESS_MAIN(HttpClientTest)
#include "tst_http_client.moc"
