#include "models/service_error.h"
#include "services/ollama_service.h"
#include "support/fake_http_server.h"
#include "support/fake_ollama_server.h"
#include "support/run_task.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotask.h>

using namespace quillbay;
using quillbay::test::FakeOllamaServer;
using quillbay::test::runTask;
using Reply = FakeOllamaServer::Reply;
using Control = OllamaService::StreamControl;

namespace {

// Outcome of one chat stream: the pieces delivered and the error text, if any.
struct StreamResult
{
    QStringList pieces;
    QString error;
};

QCoro::Task<StreamResult> chat(std::shared_ptr<OllamaService> service,
                               OllamaService::PieceHandler extra)
{
    StreamResult result;
    const OllamaService::PieceHandler collect = [&](const QString &piece) {
        result.pieces.append(piece);
        return extra ? extra(piece) : Control::proceed;
    };
    try {
        auto streaming = service->analyzeStream("codellama:7b", "prompt", collect);
        co_await std::move(streaming);
    } catch (const ServiceError &error) {
        result.error = error.message();
    }
    co_return result;
}

StreamResult runChat(const std::shared_ptr<OllamaService> &service,
                     OllamaService::PieceHandler extra = {})
{
    return runTask(chat(service, std::move(extra)));
}

// The message of the error the task raises, or an empty text. (a plain wait would hang
// forever on a task that throws.)
template<class T> QCoro::Task<QString> errorOf(QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (const ServiceError &error) {
        co_return error.message();
    }
    co_return QString();
}

QString closedPortUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

QByteArray line(const char *text)
{
    return QByteArray(text) + '\n';
}

} // namespace

class TestOllamaService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void availability_data();
    void availability();
    void modelList_data();
    void modelList();
    void modelListFailures_data();
    void modelListFailures();
    void chatRequestShape();
    void chatSplitAtEveryBytePosition();
    void chatStream_data();
    void chatStream();
    void consumerStopEndsReading();
    void streamWithoutTextEnds_data();
    void streamWithoutTextEnds();
    void cancelMidAnswerIsQuiet();
    void timeLimits();
    void disposeEndsRunningCalls();
    void createModel_data();
    void createModel();
    void showModel();
};

void TestOllamaService::availability_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("address"); // empty: the fake server
    QTest::addColumn<bool>("expected");
    QTest::newRow("200") << 200 << QString() << true;
    QTest::newRow("500") << 500 << QString() << false;
    QTest::newRow("connection refused") << 200 << closedPortUrl() << false;
    QTest::newRow("no scheme") << 200 << QStringLiteral("localhost:11434") << false;
    QTest::newRow("other scheme") << 200 << QStringLiteral("ftp://127.0.0.1:1") << false;
    QTest::newRow("empty") << 200 << QStringLiteral("") << false;
}

void TestOllamaService::availability()
{
    QFETCH(int, status);
    QFETCH(QString, address);
    QFETCH(bool, expected);
    FakeOllamaServer server;
    server.setReply(QStringLiteral("/api/version"), {status, R"({"version":"0.6.5"})"});
    const bool useServer = address.isNull();
    auto service = OllamaService::create(useServer ? server.url() : address);
    QCOMPARE(runTask(service->isAvailable()), expected);
    if (useServer) {
        const auto requests = server.requestsTo(QStringLiteral("/api/version"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QStringLiteral("GET"));
    }
}

void TestOllamaService::modelList_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("sorted by code unit")
        << 200
        << QByteArray(
               R"({"models":[{"name":"llama3:8b"},{"name":"Zeta"},{"name":"codellama:7b"}]})")
        << QStringList{"Zeta", "codellama:7b", "llama3:8b"};
    QTest::newRow("models missing") << 200 << QByteArray("{}") << QStringList();
    QTest::newRow("status 500") << 500 << QByteArray(R"({"error":"boom"})") << QStringList();
}

void TestOllamaService::modelList()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expected);
    FakeOllamaServer server;
    server.setReply(QStringLiteral("/api/tags"), {status, body});
    auto service = OllamaService::create(server.url());
    QCOMPARE(runTask(service->listModels()), expected);
}

void TestOllamaService::modelListFailures_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message"); // its beginning
    QTest::newRow("list instead of object")
        << QByteArray("[]") << QString()
        << QStringLiteral("Ungültige Modellliste: kein JSON-Objekt");
    QTest::newRow("entry without name")
        << QByteArray(R"({"models":[{"name":"a"},{"model":"b"}]})") << QString()
        << QStringLiteral("Ungültige Modellliste: Eintrag ohne Namen");
    QTest::newRow("connection refused")
        << QByteArray("{}") << closedPortUrl() << QStringLiteral("Connection refused: 127.0.0.1:");
    QTest::newRow("address with password")
        << QByteArray("{}") << QStringLiteral("ftp://user:secret@host")
        << QStringLiteral("Ungültige Server-Adresse: ftp://host (erwartet http:// oder https://)");
}

void TestOllamaService::modelListFailures()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, address);
    QFETCH(QString, message);
    FakeOllamaServer server;
    server.setReply(QStringLiteral("/api/tags"), {200, body});
    auto service = OllamaService::create(address.isNull() ? server.url() : address);
    const QString raised = runTask(errorOf(service->listModels()));
    QVERIFY2(raised.startsWith(message), qPrintable(raised));
}

void TestOllamaService::chatRequestShape()
{
    FakeOllamaServer server;
    auto service = OllamaService::create(server.url());
    runTask(service->analyzeStream(QStringLiteral("codellama:7b"), QStringLiteral("Prüfe \"a\"\n🔴"),
                                   [](const QString &) { return Control::proceed; }));
    const auto requests = server.requestsTo(QStringLiteral("/api/chat"));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, QStringLiteral("POST"));
    QCOMPARE(requests.first().contentType, QByteArray("application/json"));
    const QByteArray expected(R"({"model":"codellama:7b","messages":[{"role":"user","content":)"
                              R"("Prüfe \"a\"\n🔴"}],"stream":true,"options":{"temperature":0.1,)"
                              R"("num_predict":1000,"num_ctx":8192},"think":false})");
    QCOMPARE(requests.first().body, expected);
}

void TestOllamaService::chatSplitAtEveryBytePosition()
{
    const QStringList pieces{QStringLiteral("`auth.go` — Befund 🔴\n"),
                             QStringLiteral("  `token := r.URL.Query()`\n"),
                             QStringLiteral("VERDICT:REJECT")};
    const QByteArray body = FakeOllamaServer::chatAnswer(pieces);
    FakeOllamaServer server;
    auto service = OllamaService::create(server.url());
    for (qsizetype cut = 1; cut < body.size(); ++cut) {
        server.setReply(QStringLiteral("/api/chat"), {200, body, {cut}});
        const StreamResult result = runChat(service);
        QVERIFY2(result.error.isEmpty(),
                 qPrintable(QStringLiteral("cut %1: %2").arg(cut).arg(result.error)));
        QCOMPARE(result.pieces.join(QString()), pieces.join(QString()));
    }
    // One byte at a time.
    std::vector<qsizetype> everyByte;
    for (qsizetype cut = 1; cut < body.size(); ++cut)
        everyByte.push_back(cut);
    server.setReply(QStringLiteral("/api/chat"), {200, body, everyByte});
    QCOMPARE(runChat(service).pieces, pieces);
}

void TestOllamaService::chatStream_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("error");

    const QByteArray done = line(R"({"message":{"role":"assistant","content":""},"done":true})");
    QTest::newRow("empty content delivers nothing")
        << 200
        << line(R"({"message":{"content":""},"done":false})") +
               line(R"({"message":{"content":"a"},"done":false})") + done
        << QStringList{"a"} << QString();
    QTest::newRow("done ends the read") << 200
                                        << line(R"({"message":{"content":"a"},"done":true})") +
                                               line(R"({"message":{"content":"b"},"done":false})")
                                        << QStringList{"a"} << QString();
    QTest::newRow("malformed and blank lines skipped")
        << 200
        << line(R"({"message":{"content":"a"}})") + line("not json") + line("  ") + line("[1,2]") +
               line(R"({"message":"x"})") + line(R"({"message":{"content":"b"}})") + done
        << QStringList{"a", "b"} << QString();
    QTest::newRow("text after done ignored")
        << 200 << line(R"({"message":{"content":"a"}})") + done + "garbage without newline"
        << QStringList{"a"} << QString();
    QTest::newRow("error line in a 200 stream")
        << 200
        << line(R"({"message":{"content":"a"}})") +
               line(R"({"error":"model runner has unexpectedly stopped"})")
        << QStringList{"a"} << QStringLiteral("model runner has unexpectedly stopped");
    QTest::newRow("ends without done after content")
        << 200 << line(R"({"message":{"content":"a"}})") + R"({"message":{"content":"b"}})"
        << QStringList{"a"} << QStringLiteral("Die Verbindung endete vor dem Ende der Antwort");
    QTest::newRow("empty answer ends quietly") << 200 << QByteArray() << QStringList() << QString();
    QTest::newRow("malformed utf-8")
        << 200
        << line(R"({"message":{"content":"a"}})") +
               QByteArray("{\"message\":{\"content\":\"\xC3\x28\"}}\n")
        << QStringList{"a"} << QStringLiteral("Ungültiges UTF-8 in der Antwort");
    QTest::newRow("404 with error string")
        << 404 << QByteArray(R"({"error":"model \"x\" not found, try pulling it first"})")
        << QStringList() << QStringLiteral("model \"x\" not found, try pulling it first");
    QTest::newRow("502 empty body")
        << 502 << QByteArray() << QStringList() << QStringLiteral("HTTP 502");
    QTest::newRow("500 not json") << 500 << QByteArray("oops") << QStringList()
                                  << QStringLiteral("HTTP 500");
    QTest::newRow("400 error not a string") << 400 << QByteArray(R"({"error":{"code":1}})")
                                            << QStringList() << QStringLiteral("HTTP 400");
    // An error says why in a few words; a long body is not read to its end.
    QTest::newRow("long error cut to a short reason")
        << 500 << "{\"error\":\"" + QByteArray(5000, 'x') + "\"}" << QStringList()
        << QString(300, QLatin1Char('x')) + QStringLiteral("…");
    QTest::newRow("8 MB error body")
        << 500 << "{\"error\":\"" + QByteArray(8 * 1024 * 1024, 'x') + "\"}" << QStringList()
        << QStringLiteral("HTTP 500");
}

void TestOllamaService::chatStream()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, pieces);
    QFETCH(QString, error);
    FakeOllamaServer server;
    Reply reply{status, body};
    reply.streamed = status == 200;
    server.setReply(QStringLiteral("/api/chat"), reply);
    auto service = OllamaService::create(server.url());
    const StreamResult result = runChat(service);
    QCOMPARE(result.pieces, pieces);
    QCOMPARE(result.error, error);
}

void TestOllamaService::consumerStopEndsReading()
{
    FakeOllamaServer server;
    const QByteArray body = FakeOllamaServer::chatAnswer({"a", "b", "c"});
    server.setReply(QStringLiteral("/api/chat"), {200, body, {body.indexOf('\n') + 1}});
    auto service = OllamaService::create(server.url());
    const StreamResult result = runChat(service, [](const QString &) { return Control::stop; });
    QCOMPARE(result.pieces, QStringList{"a"});
    QCOMPARE(result.error, QString());
}

void TestOllamaService::streamWithoutTextEnds_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<int>("chunkCount");
    QTest::addColumn<QString>("error");

    const QString silent = QStringLiteral("Ollama lieferte 0.4 s lang keinen Text – abgebrochen");
    QTest::newRow("silent server") << QByteArray() << 0 << silent;
    QTest::newRow("endless empty pieces")
        << line(R"({"message":{"content":""},"done":false})") << 1000 << silent;
    QTest::newRow("endless junk lines") << line("junk") << 1000 << silent;
    QTest::newRow("endless line") << QByteArray(512 * 1024, 'x') << 8
                                  << QStringLiteral("Antwortzeile länger als 1024 KB");
}

void TestOllamaService::streamWithoutTextEnds()
{
    QFETCH(QByteArray, chunk);
    QFETCH(int, chunkCount);
    QFETCH(QString, error);
    test::FakeHttpServer server;
    test::FakeResponse answer;
    answer.contentType = "application/x-ndjson";
    if (chunkCount == 0)
        answer.delay = std::chrono::milliseconds(3000);
    answer.chunks.assign(size_t(chunkCount), chunk.toStdString());
    answer.chunkDelay = std::chrono::milliseconds(5);
    server.on("POST", "/api/chat", answer);
    auto service = OllamaService::create(server.baseUrl());
    service->setNoTextLimit(std::chrono::milliseconds(400));

    // Without the bounds each answer would end quietly after 3 to 5 s, with no error.
    const StreamResult result = runChat(service);
    QCOMPARE(result.pieces, QStringList());
    QCOMPARE(result.error, error);
}

void TestOllamaService::cancelMidAnswerIsQuiet()
{
    FakeOllamaServer server;
    const QByteArray body = FakeOllamaServer::chatAnswer({"a", "b"});
    Reply held{200, body};
    held.holdAt = body.indexOf('\n') + 1;
    server.setReply(QStringLiteral("/api/chat"), held);
    auto service = OllamaService::create(server.url());
    const StreamResult cancelled = runChat(service, [&](const QString &) {
        QTimer::singleShot(20, [&] { service->cancelStream(); });
        return Control::proceed;
    });
    QCOMPARE(cancelled.pieces, QStringList{"a"});
    QCOMPARE(cancelled.error, QString());

    // The instance serves the next stream as usual.
    server.release();
    server.setReply(QStringLiteral("/api/chat"), {200, body});
    const StreamResult next = runChat(service);
    QCOMPARE(next.pieces, (QStringList{"a", "b"}));
    QCOMPARE(next.error, QString());
}

void TestOllamaService::timeLimits()
{
    // Each call waits a little less and a little more than its limit, all at once.
    FakeOllamaServer withinLimits;
    FakeOllamaServer pastLimits;
    withinLimits.setReply(QStringLiteral("/api/version"), {200, "{}", {}, false, 2500});
    pastLimits.setReply(QStringLiteral("/api/version"), {200, "{}", {}, false, 3500});
    withinLimits.setReply(QStringLiteral("/api/tags"), {200, "{}", {}, false, 4500});
    pastLimits.setReply(QStringLiteral("/api/tags"), {200, "{}", {}, false, 5500});
    withinLimits.setReply(QStringLiteral("/api/show"), {200, "{}", {}, false, 9500});
    pastLimits.setReply(QStringLiteral("/api/show"), {200, "{}", {}, false, 10500});
    // The chat has no limit at all.
    withinLimits.setReply(QStringLiteral("/api/chat"),
                          {200, FakeOllamaServer::chatAnswer({"a"}), {}, false, 11000});

    auto within = OllamaService::create(withinLimits.url());
    auto past = OllamaService::create(pastLimits.url());
    bool availableWithin = false, availablePast = true;
    std::optional<OllamaService::ModelDescription> shownWithin, shownPast;
    QString tagsPastError;
    StreamResult chatResult;
    int pending = 7;
    auto done = [&] {
        --pending;
    };
    QCoro::connect(within->isAvailable(), this, [&](bool value) {
        availableWithin = value;
        done();
    });
    QCoro::connect(past->isAvailable(), this, [&](bool value) {
        availablePast = value;
        done();
    });
    QCoro::connect(within->listModels(), this, [&](QStringList) { done(); });
    QCoro::connect(within->showModel("m"), this, [&](auto value) {
        shownWithin = value;
        done();
    });
    QCoro::connect(past->showModel("m"), this, [&](auto value) {
        shownPast = value;
        done();
    });
    QCoro::connect(::chat(within, {}), this, [&](StreamResult result) {
        chatResult = result;
        done();
    });
    QCoro::connect(errorOf(past->listModels()), this, [&](QString error) {
        tagsPastError = error;
        done();
    });
    QTRY_COMPARE_WITH_TIMEOUT(pending, 0, 30000);
    QVERIFY(availableWithin);
    QVERIFY(!availablePast);
    QVERIFY(shownWithin.has_value());
    QVERIFY(!shownPast.has_value());
    QVERIFY2(
        tagsPastError.startsWith(QStringLiteral("TimeoutException: Request timed out after 5 s")),
        qPrintable(tagsPastError));
    QCOMPARE(chatResult.pieces, QStringList{"a"});
}

void TestOllamaService::disposeEndsRunningCalls()
{
    FakeOllamaServer server;
    server.setReply(QStringLiteral("/api/version"), {200, "{}", {}, false, 2000});
    auto service = OllamaService::create(server.url());
    QTimer::singleShot(50, [&] { service->dispose(); });
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(runTask(service->isAvailable()), false);
    QVERIFY(clock.elapsed() < 1500);
}

void TestOllamaService::createModel_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QString>("error");
    QTest::newRow("ends on success")
        << 200
        << line(R"({"status":"using existing layer sha256:abc"})") +
               line(R"({"status":"writing manifest"})") + line(R"({"digest":"x"})") +
               line(R"({"status":"success"})") + line(R"({"status":"after"})")
        << QStringList{"using existing layer sha256:abc", "writing manifest", "success"}
        << QString();
    QTest::newRow("error line") << 200
                                << line(R"({"status":"parsing modelfile"})") +
                                       line(R"({"error":"invalid model name"})")
                                << QStringList{"parsing modelfile"}
                                << QStringLiteral("invalid model name");
    QTest::newRow("invalid json line")
        << 200 << line(R"({"status":"parsing modelfile"})") + line("{oops")
        << QStringList{"parsing modelfile"}
        << QStringLiteral("Ungültige Zeile in der Antwort: {oops");
    QTest::newRow("ends without success")
        << 200 << line(R"({"status":"parsing modelfile"})") << QStringList{"parsing modelfile"}
        << QStringLiteral("Die Verbindung endete vor dem Ende der Antwort");
    QTest::newRow("404 error string") << 404 << QByteArray(R"({"error":"model 'base' not found"})")
                                      << QStringList() << QStringLiteral("model 'base' not found");
}

void TestOllamaService::createModel()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, statuses);
    QFETCH(QString, error);
    FakeOllamaServer server;
    Reply reply{status, body};
    reply.streamed = status == 200;
    server.setReply(QStringLiteral("/api/create"), reply);
    auto service = OllamaService::create(server.url());
    QStringList received;
    const QString raised = runTask(errorOf(
        service->createModel(QStringLiteral("codellama:7b"), QStringLiteral("team-review:v1"),
                             QStringLiteral("Du bist \"Reviewer\"."),
                             [&](const QString &line) { received.append(line); })));
    QCOMPARE(received, statuses);
    QCOMPARE(raised, error);
    const auto requests = server.requestsTo(QStringLiteral("/api/create"));
    QCOMPARE(requests.size(), 1);
    const QByteArray expected(
        R"({"model":"team-review:v1","from":"codellama:7b","system":)"
        R"("Du bist \"Reviewer\".","parameters":{"temperature":0.2,"num_ctx":8192},)"
        R"("stream":true})");
    QCOMPARE(requests.first().body, expected);
}

void TestOllamaService::showModel()
{
    FakeOllamaServer server;
    server.setReply(QStringLiteral("/api/show"),
                    {200, R"({"modelfile":"FROM x","system":"Du bist Reviewer","details":{}})"});
    auto service = OllamaService::create(server.url());
    const auto shown = runTask(service->showModel(QStringLiteral("team-review:v1")));
    QVERIFY(shown.has_value());
    QCOMPARE(shown->system, QStringLiteral("Du bist Reviewer"));
    QCOMPARE(shown->license, QString());
    const QByteArray expected(R"({"name":"team-review:v1"})");
    QCOMPARE(server.requestsTo(QStringLiteral("/api/show")).first().body, expected);

    server.setReply(QStringLiteral("/api/show"), {404, R"({"error":"model 'x' not found"})"});
    QVERIFY(!runTask(service->showModel(QStringLiteral("x"))).has_value());
    server.setReply(QStringLiteral("/api/show"), {200, "[1]"});
    QVERIFY(!runTask(service->showModel(QStringLiteral("x"))).has_value());
}

QTEST_GUILESS_MAIN(TestOllamaService)
#include "tst_ollama_service.moc"
