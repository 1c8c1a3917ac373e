#include "services/analysis_cache_service.h"
#include "services/seen_heads_store.h"
#include "state/ollama_state.h"
#include "support/fake_ollama_server.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QFile>
#include <QTcpServer>
#include <QTest>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <nlohmann/json.hpp>

using namespace quillbay;
using quillbay::test::runTask;
using namespace std::chrono_literals;
using quillbay::test::FakeOllamaServer;
using Reply = FakeOllamaServer::Reply;

namespace {

QByteArray configFor(const QString &url, const QString &model)
{
    return QStringLiteral(R"({"ollama_enabled": true, "ollama_url": "%1", "ollama_model": "%2"})")
        .arg(url, model)
        .toUtf8();
}

ReviewRequest request(std::optional<QString> sha = QStringLiteral("abc123"), qint64 number = 7)
{
    return ReviewRequest(number, QStringLiteral("Token prüfen"), QStringLiteral("acme/api"),
                         QStringLiteral("mara"), {}, {}, {}, {}, false, 0, std::nullopt, false,
                         ProviderType::github, sha);
}

PrFile changedFile(const QString &path, const QString &status = QStringLiteral("modified"))
{
    return PrFile(path, std::nullopt, status, 1, 0,
                  {PrDiffLine(DiffLineType::add, QStringLiteral("use(token)"), std::nullopt, 2)});
}

// File contents served after a short pause, counting how many are asked for at once.
class FakeContents
{
public:
    QHash<QString, QString> texts;
    std::chrono::milliseconds pause = 20ms;
    bool fail = false;
    int inFlight = 0;
    int maxInFlight = 0;

    OllamaState::ContentFetcher fetcher()
    {
        return [this](QString path) {
            return fetch(std::move(path));
        };
    }

private:
    QCoro::Task<std::optional<QString>> fetch(QString path)
    {
        maxInFlight = std::max(maxInFlight, ++inFlight);
        co_await QCoro::sleepFor(pause);
        --inFlight;
        if (fail)
            throw std::runtime_error("Dateiinhalt nicht lesbar");
        co_return texts.contains(path) ? std::optional(texts.value(path)) : std::nullopt;
    }
};

// A home whose configuration points at the fake server, and a state that found it.
struct Fixture
{
    explicit Fixture(const QString &model = QStringLiteral("codellama:7b"))
    {
        home.writeConfig(configFor(server.url(), model));
    }

    std::unique_ptr<OllamaState> readyState()
    {
        auto state = std::make_unique<OllamaState>();
        if (!QTest::qWaitFor([&] {
                return state->available() && !state->checking() && !state->loadingModels();
            }))
            qWarning("state did not get ready");
        return state;
    }

    void answer(const QStringList &pieces, qsizetype holdAt = -1)
    {
        const QByteArray body = FakeOllamaServer::chatAnswer(pieces);
        server.setReply(QStringLiteral("/api/chat"), Reply(200, body, {}, true, 0, holdAt));
    }

    int chatRequests() const { return int(server.requestsTo(QStringLiteral("/api/chat")).size()); }

    test::TempHome home;
    FakeOllamaServer server;
};

void analyze(OllamaState &state, const QList<PrFile> &files, const ReviewRequest &pr,
             OllamaState::ContentFetcher fetcher = {})
{
    runTask(state.analyze(std::move(fetcher), files, pr));
}

std::optional<AnalysisCacheEntry> cached(const QString &sha, const QString &model,
                                         const QString &language = QStringLiteral("de"))
{
    return runTask(AnalysisCacheService::get(sha, language, model, 7, "acme/api"));
}

// Text without repeats: "0000 0001 0002 …".
QString countingText(int words)
{
    QString text;
    for (int i = 0; i < words; ++i)
        text += QStringLiteral("%1 ").arg(i, 4, 10, QLatin1Char('0'));
    return text;
}

QStringList cutIntoPieces(const QString &text, int size)
{
    QStringList pieces;
    for (int i = 0; i < text.size(); i += size)
        pieces.append(text.mid(i, size));
    return pieces;
}

// Files that each hold one unique marker line.
QList<PrFile> markedFiles(int count)
{
    QList<PrFile> files;
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("pkg/f%1.go").arg(i, 3, 10, QLatin1Char('0'));
        files.append(PrFile(
            path, std::nullopt, QStringLiteral("modified"), 3, 0,
            {PrDiffLine(DiffLineType::hunkHeader, QStringLiteral("@@ -1,0 +1,3 @@")),
             PrDiffLine(DiffLineType::add, QStringLiteral("package pkg"), std::nullopt, 1),
             PrDiffLine(DiffLineType::add, QStringLiteral("// marker-%1").arg(i), std::nullopt, 2),
             PrDiffLine(DiffLineType::add, QStringLiteral("func F%1() {}").arg(i), std::nullopt,
                        3)}));
    }
    return files;
}

struct ChatRequest
{
    QString prompt;
    int numCtx;
};

QList<ChatRequest> chatRequests(const FakeOllamaServer &server)
{
    QList<ChatRequest> requests;
    for (const auto &request : server.requestsTo("/api/chat")) {
        const auto body = nlohmann::json::parse(request.body.toStdString());
        requests.append({QString::fromStdString(body["messages"][0]["content"]),
                         body["options"]["num_ctx"].get<int>()});
    }
    return requests;
}

// A chat answer whose last message reports how many prompt tokens the model read.
QByteArray answerReadingTokens(const QStringList &pieces, int promptTokens)
{
    return FakeOllamaServer::chatAnswer(pieces).replace(
        "\"done\":true", "\"done\":true,\"prompt_eval_count\":" + QByteArray::number(promptTokens));
}

} // namespace

class TestOllamaState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void modelChoiceAfterLoading_data();
    void modelChoiceAfterLoading();
    void unreachableServer();
    void noModels();
    void setBaseUrl();
    void invalidBaseUrlChangesNothing();
    void runFetchesContextStreamsAndCaches();
    void cacheMissesOnOtherModelOrLanguage();
    void noHeadShaNeverCached();
    void cancelWritesNothingAndSparesTheNextRun();
    void settingChangeDuringRunCancelsIt();
    void stops_data();
    void stops();
    void criticalPromptRaisedOnce();
    void streamErrorKeepsTextAndIsNotCached();
    void outcomeTellsHowEachRunEnded();
    void fetchesAtMostEightAtOnce();
    void failingFetchEndsTheRun();
    void echoedFormatLineRaisesNoCriticalPrompt();
    void choosingTheCurrentModelOrLanguageKeepsTheRun();
    void largeRequestIsReviewedInPasses();
    void cancelKeepsThePassesDone();
    void inputCutAtTheContextIsReported();
    void smallerModelContextIsNamed();
    void changesSinceAHeadCarryTheEarlierFindings();
};

void TestOllamaState::modelChoiceAfterLoading_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("listed model kept")
        << QStringLiteral("llama3:8b") << QStringLiteral("llama3:8b");
    QTest::newRow("missing model replaced by the first")
        << QStringLiteral("gone:1b") << QStringLiteral("codellama:7b");
}

void TestOllamaState::modelChoiceAfterLoading()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    Fixture fixture(stored);
    auto state = fixture.readyState();
    QCOMPARE(state->models(), (QStringList{"codellama:7b", "llama3:8b"}));
    QCOMPARE(state->model(), std::optional(expected));
    QVERIFY(!state->error());
    const auto config = nlohmann::json::parse(fixture.home.readConfig().toStdString());
    QCOMPARE(QString::fromStdString(config["ollama_model"].get<std::string>()), expected);
}

void TestOllamaState::unreachableServer()
{
    test::TempHome home;
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    home.writeConfig(configFor(url, QStringLiteral("codellama:7b")));
    OllamaState state;
    QTRY_VERIFY(!state.checking());
    QVERIFY(!state.available());
    QCOMPARE(state.error(), std::optional("Ollama nicht erreichbar unter " + url));
}

void TestOllamaState::noModels()
{
    Fixture fixture;
    fixture.server.setReply(QStringLiteral("/api/tags"), Reply(200, R"({"models":[]})"));
    auto state = fixture.readyState();
    QVERIFY(state->models().isEmpty());
    QCOMPARE(state->model(), std::optional<QString>("codellama:7b"));
    QCOMPARE(state->error(), std::optional<QString>("Keine Modelle gefunden. Bitte ein Modell "
                                                    "laden:\nollama pull codellama"));
}

void TestOllamaState::setBaseUrl()
{
    Fixture fixture(QStringLiteral("llama3:8b"));
    FakeOllamaServer other;
    other.setReply(QStringLiteral("/api/tags"), Reply(200, R"({"models":[{"name":"qwen:1b"}]})"));
    auto state = fixture.readyState();

    runTask(state->setBaseUrl(other.url() + QStringLiteral("//  ")));
    QCOMPARE(state->baseUrl(), other.url());
    QVERIFY(state->available());
    QCOMPARE(state->models(), QStringList{"qwen:1b"});
    QCOMPARE(state->model(), std::optional<QString>("qwen:1b"));
    auto config = nlohmann::json::parse(fixture.home.readConfig().toStdString());
    QCOMPARE(config["ollama_url"].get<std::string>(), other.url().toStdString());

    // Back on a server that lists the chosen model: it stays.
    runTask(state->setModel(QStringLiteral("qwen:1b")));
    fixture.server.setReply(
        QStringLiteral("/api/tags"),
        Reply(200, R"({"models":[{"name":"codellama:7b"},{"name":"qwen:1b"}]})"));
    runTask(state->setBaseUrl(fixture.server.url()));
    QCOMPARE(state->model(), std::optional<QString>("qwen:1b"));
}

void TestOllamaState::invalidBaseUrlChangesNothing()
{
    Fixture fixture;
    auto state = fixture.readyState();
    runTask(state->setBaseUrl(QStringLiteral("ftp://user:geheim@host")));
    QCOMPARE(state->baseUrl(), fixture.server.url());
    QVERIFY(state->available());
    QVERIFY(state->error());
    QVERIFY(!state->error()->contains(QStringLiteral("geheim")));
    QVERIFY(state->error()->contains(QStringLiteral("ftp://host")));
}

void TestOllamaState::runFetchesContextStreamsAndCaches()
{
    Fixture fixture;
    fixture.answer({"`src/auth.go` — Token im Log 🟡\n", "  `log(token)`\n\n",
                    "Empfehlung: entfernen\n", "VERDICT:REVIEW"});
    auto state = fixture.readyState();
    FakeContents contents;
    contents.texts.insert("src/auth.go", "package auth\nuse(token)\n");
    QList<int> progress;
    connect(state.get(), &OllamaState::changed, this, [&] {
        if (state->phase() == AnalysisPhase::loadingContext && state->filesTotal() > 0)
            progress.append(state->filesLoaded());
    });

    analyze(*state, {changedFile("src/auth.go"), changedFile("old.txt", "removed")}, request(),
            contents.fetcher());
    QCOMPARE(progress, (QList<int>{0, 1}));
    QCOMPARE(state->filesTotal(), 1);
    QCOMPARE(state->currentFile(), QString());
    QVERIFY(!state->analyzing());
    QCOMPARE(state->phase(), AnalysisPhase::idle);
    QVERIFY(!state->error());
    QCOMPARE(state->verdict(), AnalysisVerdict::review);
    const QString expected = QStringLiteral(
        "`src/auth.go` — Token im Log 🟡\n  `log(token)`\n\nEmpfehlung: entfernen");
    QCOMPARE(state->analysisText(), expected);
    QCOMPARE(state->analyzedPrKey(), std::optional<QString>("acme/api#7"));
    QVERIFY(!state->fromCache());
    const QString prompt = QString::fromStdString(nlohmann::json::parse(
        fixture.server.requestsTo("/api/chat").first().body.toStdString())["messages"][0]
                                                                          ["content"]);
    QVERIFY(prompt.contains(QStringLiteral("```\npackage auth\nuse(token)\n\n```")));

    const auto entry = cached("abc123", "codellama:7b");
    QVERIFY(entry);
    QCOMPARE(entry->analysis(), expected);
    QCOMPARE(entry->verdict(), AnalysisVerdict::review);

    // Again: from the cache, without the server.
    state->clearAnalysis();
    analyze(*state, {changedFile("src/auth.go")}, request(), contents.fetcher());
    QVERIFY(state->fromCache());
    QCOMPARE(state->analysisText(), expected);
    QCOMPARE(state->verdict(), AnalysisVerdict::review);
    QCOMPARE(fixture.chatRequests(), 1);
}

void TestOllamaState::cacheMissesOnOtherModelOrLanguage()
{
    Fixture fixture;
    fixture.answer({"ok VERDICT:APPROVE"});
    auto state = fixture.readyState();
    analyze(*state, {}, request());
    analyze(*state, {}, request());
    QCOMPARE(fixture.chatRequests(), 1);
    runTask(state->setModel(QStringLiteral("llama3:8b")));
    analyze(*state, {}, request());
    QCOMPARE(fixture.chatRequests(), 2);
    QVERIFY(!state->fromCache());
    runTask(state->setLanguage(QStringLiteral("en")));
    analyze(*state, {}, request());
    QCOMPARE(fixture.chatRequests(), 3);
    QVERIFY(cached("abc123", "llama3:8b", "en"));
    // Another head commit is another entry.
    analyze(*state, {}, request(QStringLiteral("def456")));
    QCOMPARE(fixture.chatRequests(), 4);
}

void TestOllamaState::changesSinceAHeadCarryTheEarlierFindings()
{
    Fixture fixture;
    fixture.answer({"`src/auth.go` — Token im Log 🔴\n", "VERDICT:REJECT"});
    auto state = fixture.readyState();
    // The whole request at the reviewed head, remembered for the account.
    runTask(state->analyze({}, {changedFile("src/auth.go")}, request(QStringLiteral("aaaaaaa1")),
                           AnalysisOrigin{QStringLiteral("gh1"), std::nullopt}));
    QCOMPARE(SeenHeadsStore::get(SeenHeadsStore::keyOf("gh1", "acme/api", 7))->analyzedHead,
             std::optional<QString>(QStringLiteral("aaaaaaa1")));

    fixture.answer({"Behoben. VERDICT:APPROVE"});
    const AnalysisOrigin since{QStringLiteral("gh1"), QStringLiteral("aaaaaaa1")};
    runTask(state->analyze({}, {changedFile("src/fix.go")}, request(QStringLiteral("bbbbbbb2")),
                           since));
    QCOMPARE(state->run().sinceHead(), std::optional<QString>(QStringLiteral("aaaaaaa1")));
    QCOMPARE(state->verdict(), AnalysisVerdict::approve);
    const QString prompt = QString::fromStdString(nlohmann::json::parse(
        fixture.server.requestsTo("/api/chat").last().body.toStdString())["messages"][0]
                                                                         ["content"]);
    QVERIFY(prompt.contains(QStringLiteral("nur die Änderungen seit Commit aaaaaaa")));
    QVERIFY(prompt.contains(QStringLiteral("Befunde der vorigen Analyse:\n```\n`src/auth.go` — "
                                           "Token im Log 🔴")));
    QVERIFY(prompt.contains(QStringLiteral("src/fix.go")));
    QVERIFY(!prompt.contains(QStringLiteral("─── src/auth.go")));
    // Cached for both heads, apart from the whole request at the new head.
    QVERIFY(!cached("bbbbbbb2", "codellama:7b"));
    const auto entry = AnalysisCacheService::latestFor("acme/api", 7, "bbbbbbb2");
    QVERIFY(entry);
    QCOMPARE(entry->analysis(), QStringLiteral("Behoben."));
    state->clearAnalysis();
    runTask(state->analyze({}, {changedFile("src/fix.go")}, request(QStringLiteral("bbbbbbb2")),
                           since));
    QVERIFY(state->fromCache());
    QCOMPARE(fixture.chatRequests(), 2);
    QCOMPARE(SeenHeadsStore::get(SeenHeadsStore::keyOf("gh1", "acme/api", 7))->analyzedHead,
             std::optional<QString>(QStringLiteral("bbbbbbb2")));
}

void TestOllamaState::noHeadShaNeverCached()
{
    Fixture fixture;
    fixture.answer({"ok VERDICT:APPROVE"});
    auto state = fixture.readyState();
    analyze(*state, {changedFile("a.go")}, request(std::nullopt));
    analyze(*state, {changedFile("a.go")}, request(QString()));
    QCOMPARE(fixture.chatRequests(), 2);
    QCOMPARE(state->verdict(), AnalysisVerdict::approve);
    QVERIFY(!QFile::exists(AnalysisCacheService::path()));
}

void TestOllamaState::cancelWritesNothingAndSparesTheNextRun()
{
    Fixture fixture;
    const QByteArray first = FakeOllamaServer::chatAnswer({"alt 🔴\n", "VERDICT:REJECT"});
    fixture.server.setReply("/api/chat", Reply(200, first, {}, true, 0, first.indexOf('\n') + 1));
    auto state = fixture.readyState();

    bool firstRunEnded = false;
    QCoro::connect(state->analyze({}, {}, request()), this, [&] { firstRunEnded = true; });
    QTRY_COMPARE(state->analysisText(), QStringLiteral("alt 🔴\n"));
    state->cancelAnalysis();
    QVERIFY(state->cancelled());
    QVERIFY(!state->analyzing());
    QVERIFY(!state->showCriticalPrompt());
    QCOMPARE(state->verdict(), AnalysisVerdict::none);
    QCOMPARE(state->analysisText(), QStringLiteral("alt 🔴\n"));

    // The next run starts at once; nothing of the old one may reach it.
    fixture.answer({"neu\n", "VERDICT:APPROVE"});
    analyze(*state, {}, request());
    QTRY_VERIFY(firstRunEnded);
    QCOMPARE(state->analysisText(), QStringLiteral("neu"));
    QCOMPARE(state->verdict(), AnalysisVerdict::approve);
    QVERIFY(!state->error());
    QCOMPARE(cached("abc123", "codellama:7b")->analysis(), QStringLiteral("neu"));
    fixture.server.release();
}

void TestOllamaState::settingChangeDuringRunCancelsIt()
{
    Fixture fixture;
    const QByteArray body = FakeOllamaServer::chatAnswer({"alt\n", "VERDICT:REJECT"});
    fixture.server.setReply("/api/chat", Reply(200, body, {}, true, 0, body.indexOf('\n') + 1));
    auto state = fixture.readyState();
    bool ended = false;
    QCoro::connect(state->analyze({}, {}, request()), this, [&] { ended = true; });
    QTRY_COMPARE(state->analysisText(), QStringLiteral("alt\n"));
    runTask(state->setLanguage(QStringLiteral("fr")));
    QVERIFY(!state->analyzing());
    QCOMPARE(state->analysisText(), QString());
    fixture.server.release();
    QTRY_VERIFY(ended);
    QCOMPARE(state->analysisText(), QString());
    QVERIFY(!cached("abc123", "codellama:7b") && !cached("abc123", "codellama:7b", "fr"));
}

void TestOllamaState::stops_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("pieceSize");
    QTest::addColumn<QString>("expected");

    const QString unique = countingText(120); // 600 characters
    const QString block = countingText(300).mid(1000, 300);
    const QString repeating = unique + block + block + block;
    // At 1100 characters the last 200 lie wholly in the second copy of the block, and the
    // 700 before them contain the first copy.
    QTest::newRow("repetition") << repeating + "VERDICT:REVIEW" << 10
                                << repeating.left(1100) +
                                       "\n\n*[Wiederholung erkannt — Analyse abgebrochen]*";
    const QString shortRepeats = QStringLiteral("abc ").repeated(200);
    QTest::newRow("800 characters are never checked")
        << shortRepeats + "VERDICT:APPROVE" << 8 << shortRepeats.trimmed();
    const QString longText = countingText(1300);
    QTest::newRow("character limit")
        << longText << 50 << longText.left(6000) + "\n\n*[Analyse bei Zeichenlimit gestoppt]*";
    const QString hugePiece = QStringLiteral("x").repeated(300000);
    QTest::newRow("character limit inside one piece")
        << hugePiece << 300000
        << hugePiece.left(6000) + "\n\n*[Analyse bei Zeichenlimit gestoppt]*";
}

void TestOllamaState::stops()
{
    QFETCH(QString, answer);
    QFETCH(int, pieceSize);
    QFETCH(QString, expected);
    Fixture fixture;
    fixture.answer(cutIntoPieces(answer, pieceSize));
    auto state = fixture.readyState();
    analyze(*state, {}, request());
    QCOMPARE(state->analysisText(), expected);
    QVERIFY(!state->error());
    QCOMPARE(cached("abc123", "codellama:7b")->analysis(), expected);
}

void TestOllamaState::criticalPromptRaisedOnce()
{
    Fixture fixture;
    const QByteArray body = FakeOllamaServer::chatAnswer(
        {"`a.go` — Befund 🔴\n", "ok\n", "`b.go` — Befund 🔴\n", "VERDICT:REJECT"});
    fixture.server.setReply("/api/chat", Reply(200, body, {}, true, 0, body.indexOf('\n') + 1));
    auto state = fixture.readyState();
    int raised = 0;
    bool shown = false;
    connect(state.get(), &OllamaState::changed, this, [&] {
        raised += state->showCriticalPrompt() && !shown;
        shown = state->showCriticalPrompt();
    });
    bool ended = false;
    QCoro::connect(state->analyze({}, {}, request()), this, [&] { ended = true; });
    QTRY_VERIFY(state->showCriticalPrompt());
    QVERIFY(state->analyzing());
    state->dismissCriticalPrompt();
    fixture.server.release();
    QTRY_VERIFY(ended);
    QCOMPARE(raised, 1);
    QVERIFY(state->criticalFound());
    QVERIFY(!state->showCriticalPrompt());
    QCOMPARE(state->verdict(), AnalysisVerdict::reject);
}

void TestOllamaState::streamErrorKeepsTextAndIsNotCached()
{
    Fixture fixture;
    fixture.server.setReply("/api/chat",
                            Reply(200,
                                  R"({"message":{"content":"Teil VERDICT:APPROVE"},"done":false})"
                                  "\n"
                                  R"({"error":"model runner has unexpectedly stopped"})"
                                  "\n",
                                  {}, true));
    auto state = fixture.readyState();
    analyze(*state, {}, request());
    QCOMPARE(state->error(), std::optional<QString>("Analyse fehlgeschlagen: Exception: model "
                                                    "runner has unexpectedly stopped"));
    QCOMPARE(state->analysisText(), QStringLiteral("Teil"));
    QCOMPARE(state->verdict(), AnalysisVerdict::approve);
    QVERIFY(!QFile::exists(AnalysisCacheService::path()));
}

void TestOllamaState::fetchesAtMostEightAtOnce()
{
    Fixture fixture;
    auto state = fixture.readyState();
    FakeContents contents;
    QList<PrFile> files;
    for (int i = 0; i < 20; ++i) {
        files.append(changedFile(QStringLiteral("dir/f%1.go").arg(i)));
        contents.texts.insert(QStringLiteral("dir/f%1.go").arg(i), QStringLiteral("x"));
    }
    analyze(*state, files, request(), contents.fetcher());
    QCOMPARE(contents.maxInFlight, 8);
    // Only files whose context has room in the prompt are fetched.
    QVERIFY2(state->filesTotal() >= 8 && state->filesTotal() < 20,
             qPrintable(QString::number(state->filesTotal())));
    QCOMPARE(state->filesLoaded(), state->filesTotal());
}

void TestOllamaState::failingFetchEndsTheRun()
{
    Fixture fixture;
    auto state = fixture.readyState();
    FakeContents contents;
    contents.fail = true;
    analyze(*state, {changedFile("a.go")}, request(), contents.fetcher());
    QCOMPARE(state->error(),
             std::optional<QString>("Analyse fehlgeschlagen: Exception: Dateiinhalt nicht lesbar"));
    QVERIFY(!state->analyzing());
    QCOMPARE(fixture.chatRequests(), 0);
}

void TestOllamaState::outcomeTellsHowEachRunEnded()
{
    using End = AnalysisOutcome::End;
    Fixture fixture;
    fixture.answer({"Befund\n", "VERDICT:REVIEW"});
    auto state = fixture.readyState();

    AnalysisOutcome fresh = runTask(state->analyze({}, {}, request()));
    QCOMPARE(fresh.end, End::finished);
    QCOMPARE(fresh.prKey, QStringLiteral("acme/api#7"));
    QCOMPARE(fresh.headSha, std::optional<QString>("abc123"));
    QCOMPARE(fresh.text, QStringLiteral("Befund"));
    QCOMPARE(fresh.verdict, AnalysisVerdict::review);
    QVERIFY(fresh.isUsableFor("acme/api#7", QStringLiteral("abc123")));
    QVERIFY(!fresh.isUsableFor("acme/api#8", QStringLiteral("abc123")));
    QVERIFY(!fresh.isUsableFor("acme/api#7", QStringLiteral("def456")));

    const AnalysisOutcome cachedRun = runTask(state->analyze({}, {}, request()));
    QCOMPARE(cachedRun.end, End::cached);
    QCOMPARE(cachedRun.text, QStringLiteral("Befund"));
    QVERIFY(cachedRun.isUsableFor("acme/api#7", QStringLiteral("abc123")));

    // A second run while one generates is refused; a cancelled one is not usable.
    const QByteArray held = FakeOllamaServer::chatAnswer({"Teil\n", "VERDICT:APPROVE"});
    fixture.server.setReply("/api/chat", Reply(200, held, {}, true, 0, held.indexOf('\n') + 1));
    std::optional<AnalysisOutcome> first;
    QCoro::connect(state->analyze({}, {}, request(QStringLiteral("def456"))), this,
                   [&](AnalysisOutcome outcome) { first = outcome; });
    QTRY_VERIFY(state->analyzing());
    const AnalysisOutcome refused =
        runTask(state->analyze({}, {}, request(QStringLiteral("fff000"), 9)));
    QCOMPARE(refused.end, End::refused);
    QTRY_COMPARE(state->analysisText(), QStringLiteral("Teil\n"));
    state->cancelAnalysis();
    fixture.server.release();
    QTRY_VERIFY(first);
    QCOMPARE(first->end, End::cancelled);
    QVERIFY(!first->isUsableFor("acme/api#7", QStringLiteral("def456")));

    fixture.server.setReply("/api/chat", Reply(500, R"({"error":"kaputt"})"));
    const AnalysisOutcome failed = runTask(state->analyze({}, {}, request("0a0a0a")));
    QCOMPARE(failed.end, End::failed);
    QVERIFY(failed.error);
    QVERIFY(!failed.isUsableFor("acme/api#7", QStringLiteral("0a0a0a")));
}

void TestOllamaState::echoedFormatLineRaisesNoCriticalPrompt()
{
    Fixture fixture;
    fixture.answer({"`dateiname` — Befund 🔴/🟡/🟢\n", "  `betroffener Code-Ausschnitt`\n",
                    "`main.go` — ok 🟢\n", "VERDICT:APPROVE"});
    auto state = fixture.readyState();
    bool raised = false;
    connect(state.get(), &OllamaState::changed, this,
            [&] { raised = raised || state->showCriticalPrompt(); });
    analyze(*state, {}, request());
    QVERIFY(!raised);
    QVERIFY(!state->criticalFound());
    QCOMPARE(state->verdict(), AnalysisVerdict::approve);

    // The same text from the cache.
    analyze(*state, {}, request());
    QVERIFY(state->fromCache());
    QVERIFY(!state->criticalFound());
}

void TestOllamaState::choosingTheCurrentModelOrLanguageKeepsTheRun()
{
    Fixture fixture;
    const QByteArray body = FakeOllamaServer::chatAnswer({"Befund\n", "VERDICT:REVIEW"});
    fixture.server.setReply("/api/chat", Reply(200, body, {}, true, 0, body.indexOf('\n') + 1));
    auto state = fixture.readyState();
    bool ended = false;
    QCoro::connect(state->analyze({}, {}, request()), this, [&] { ended = true; });
    QTRY_COMPARE(state->analysisText(), QStringLiteral("Befund\n"));
    runTask(state->setModel(QStringLiteral("codellama:7b")));
    runTask(state->setLanguage(QStringLiteral("de")));
    QVERIFY(state->analyzing());
    QCOMPARE(state->analysisText(), QStringLiteral("Befund\n"));
    fixture.server.release();
    QTRY_VERIFY(ended);
    QCOMPARE(state->verdict(), AnalysisVerdict::review);
    QVERIFY(cached("abc123", "codellama:7b"));
}

void TestOllamaState::largeRequestIsReviewedInPasses()
{
    Fixture fixture;
    fixture.answer({"`pkg/f001.go:2` — ok 🟢\n", "VERDICT:APPROVE"});
    auto state = fixture.readyState();
    const QList<PrFile> files = markedFiles(300);
    analyze(*state, files, request());

    const QList<ChatRequest> requests = chatRequests(fixture.server);
    QVERIFY(requests.size() >= 3);
    QString everything;
    for (const ChatRequest &chat : requests) {
        QCOMPARE(chat.numCtx, 8192);
        // At most three characters per token, 1,024 tokens kept for the answer.
        QVERIFY2(chat.prompt.size() <= (8192 - 1024) * 3,
                 qPrintable(QString::number(chat.prompt.size())));
        everything += chat.prompt;
    }
    for (int i = 0; i < files.size(); ++i)
        QVERIFY2(everything.contains(QStringLiteral("+// marker-%1\n").arg(i)),
                 qPrintable(QString::number(i)));
    const int passes = int(requests.size()) - 1;
    QVERIFY(state->analysisText().startsWith(QStringLiteral("### Teil 1/%1 · ").arg(passes)));
    QVERIFY(state->analysisText().contains(QStringLiteral("### Zusammenfassung")));
    QVERIFY(requests.last().prompt.contains(QStringLiteral("── Teil %1/%1 ──").arg(passes)));
    QCOMPARE(state->coverage()->line(), QStringLiteral("300 von 300 Dateien geprüft"));
    QCOMPARE(state->verdict(), AnalysisVerdict::approve);

    // The whole result comes back at once.
    const QString text = state->analysisText();
    state->clearAnalysis();
    analyze(*state, files, request());
    QVERIFY(state->fromCache());
    QCOMPARE(state->analysisText(), text);
    QCOMPARE(state->coverage()->line(), QStringLiteral("300 von 300 Dateien geprüft"));
    QCOMPARE(chatRequests(fixture.server).size(), requests.size());
}

void TestOllamaState::cancelKeepsThePassesDone()
{
    Fixture fixture;
    fixture.server.setReply(
        "/api/chat",
        Reply(200,
              FakeOllamaServer::chatAnswer({"`pkg/f001.go:2` — ok 🟢\n", "VERDICT:APPROVE"}),
              {}, true, 400));
    auto state = fixture.readyState();
    bool ended = false;
    QCoro::connect(state->analyze({}, markedFiles(300), request()), this, [&] { ended = true; });
    QTRY_VERIFY_WITH_TIMEOUT(state->analysisText().contains(QStringLiteral("### Teil 2/")), 10000);
    state->cancelAnalysis();
    QTRY_VERIFY(ended);
    const AnalysisCoverage coverage = *state->coverage();
    QVERIFY(coverage.reviewed > 0 && coverage.reviewed < 300);
    QCOMPARE(coverage.missing.size(), 300 - coverage.reviewed);
    QCOMPARE(coverage.line(), QStringLiteral("%1 von 300 Dateien geprüft").arg(coverage.reviewed));
    QVERIFY(state->analysisText().contains(QStringLiteral("`pkg/f001.go:2` — ok")));
    QCOMPARE(state->verdict(), AnalysisVerdict::none);
    // The cancelled pass may not have reached the server; nothing after it did.
    QVERIFY(chatRequests(fixture.server).size() <= 2);
}

void TestOllamaState::inputCutAtTheContextIsReported()
{
    Fixture fixture;
    fixture.server.setReply(
        "/api/chat",
        Reply(200, answerReadingTokens({"`main.go` — ok 🟢\n", "VERDICT:APPROVE"}, 8192), {},
              true));
    auto state = fixture.readyState();
    const AnalysisOutcome ended = runTask(state->analyze({}, {changedFile("main.go")}, request()));
    QVERIFY(state->coverage()->inputCut);
    QCOMPARE(state->coverage()->line(),
             QStringLiteral("0 von 1 Dateien geprüft · Eingabe am Kontextlimit abgeschnitten"));
    // No approval for what the model did not see whole, and nothing cached.
    QCOMPARE(state->verdict(), AnalysisVerdict::review);
    QCOMPARE(ended.coverage->line(), state->coverage()->line());
    QVERIFY(!cached("abc123", "codellama:7b"));
}

void TestOllamaState::smallerModelContextIsNamed()
{
    Fixture fixture;
    fixture.server.setReply(
        "/api/show",
        Reply(200,
              R"({"parameters":"num_ctx                        4096\nstop \"<|end|>\"",)"
              R"("model_info":{"general.architecture":"llama","llama.context_length":16384}})"));
    fixture.answer({"ok\n", "VERDICT:REVIEW"});
    auto state = fixture.readyState();
    analyze(*state, {changedFile("main.go")}, request());
    analyze(*state, {changedFile("other.go")}, request(QStringLiteral("def456")));
    const QList<ChatRequest> requests = chatRequests(fixture.server);
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].numCtx, 4096);
    QCOMPARE(requests[1].numCtx, 4096);
    // Asked once per model.
    QCOMPARE(fixture.server.requestsTo("/api/show").size(), 1);
}

QTEST_GUILESS_MAIN(TestOllamaState)
#include "tst_ollama_state.moc"
