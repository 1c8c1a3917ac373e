/*
 * Checks how TrainingState builds a model, takes one over, and stores and loads the team profile,
 * with a fake HTTP server and a temporary home in place of the real ones. Most tests start from
 * Fixture, which waits for the state to load and gives it a profile that can be built. A test sets
 * the server's reply for a path first, then runs the task to its end, and last compares three
 * places: the state in memory, the requests the server recorded and the config JSON on disk.
 * Writes to disk may come later than the change in memory, so some of those checks poll.
 */
#include "services/modelfile_service.h"
#include "state/training_state.h"
#include "support/fake_ollama_server.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QTcpServer>
#include <QtTest>

#include <nlohmann/json.hpp>

using namespace quillbay;
using quillbay::test::FakeOllamaServer;
using Reply = FakeOllamaServer::Reply;
using Json = nlohmann::ordered_json;

// Lets a whole profile be a data column, as buildNeedsBaseModelAndName_data needs.
Q_DECLARE_METATYPE(TeamProfile)

namespace {

// A fixed time, so that lesson(n) gives an equal value at each call. The comparisons with
// lesson(2) or lesson(51) rely on that.
const QDateTime learned(QDate(2025, 3, 14), QTime(9, 26, 53, 589));

// Builds a streamed answer: one JSON object per line, so "success" becomes {"status":"success"}
// and a newline. The last line ends with a newline too.
QByteArray statusLines(const QStringList &statuses)
{
    QByteArray body;
    for (const QString &status : statuses)
        body += QByteArray::fromStdString(Json{{"status", status.toStdString()}}.dump()) + '\n';
    return body;
}

// Serves both as the server's answer and as the log expected from it. The closing "success"
// matters: a stream that ends without it counts as a failed build.
const QStringList buildStatuses{QStringLiteral("using existing layer sha256:4f2e"),
                                QStringLiteral("writing manifest"), QStringLiteral("success")};

// The number goes into title and reason, so lessons with different numbers differ and a test can
// tell which ones were kept.
ReviewLesson lesson(int number)
{
    return ReviewLesson(QStringLiteral("PR %1").arg(number), QStringLiteral("acme/api"),
                        QStringLiteral("+x"), QStringLiteral("Grund %1").arg(number), learned);
}

// Base model and custom model name are what canBuild() asks for. The version is left unset and so
// starts at 0, which the build tests count from.
TeamProfile buildableProfile()
{
    return TeamProfile().copyWith({.teamName = QStringLiteral("Core"),
                                   .languages = QStringList{QStringLiteral("Go")},
                                   .baseModel = QStringLiteral("codellama:7b"),
                                   .customModelName = QStringLiteral("team-review"),
                                   .reviewLessons = QList<ReviewLesson>{lesson(1)}});
}

// Gives a null value while the config has no profile. Looking up a key in that null again gives
// null, so a polling check simply fails and tries again instead of throwing.
Json storedProfile(const test::TempHome &home)
{
    // The last argument turns parse exceptions off. Unreadable text gives a discarded value, which
    // is no object and so ends as null below.
    const Json config = Json::parse(home.readConfig().toStdString(), nullptr, false);
    return config.is_object() && config.contains("team_profile") ? config["team_profile"] : Json();
}

// The show answer of a model with the given system prompt and license.
QByteArray shown(const QString &system, const QString &license)
{
    Json body = {{"modelfile", "FROM codellama:7b\n"}, {"parameters", "num_ctx 8192"}};
    // A null string leaves the key out of the answer, while an empty one would send "". The "no
    // system" row depends on the key being absent.
    if (!system.isNull())
        body["system"] = system.toStdString();
    if (!license.isNull())
        body["license"] = license.toStdString();
    body["details"] = {{"format", "gguf"}, {"family", "llama"}};
    return QByteArray::fromStdString(body.dump());
}

// The common start of most tests: an empty home, a running server and a loaded state holding
// buildableProfile().
struct Fixture
{
    Fixture()
    {
        state = std::make_unique<TrainingState>();
        // Runs the event loop until the stored profile has been read, so that the profile set next
        // is not set on a state still loading.
        QTRY_VERIFY(state->isLoaded());
        state->updateProfile(buildableProfile());
    }

    // Returns when the build has finished, well or badly, so tests can check the outcome without
    // polling.
    void build() { test::runTask(state->buildModel(server.url())); }

    // The order matters: the home has to exist before the state reads its config, and as members
    // are destroyed in reverse, the state goes before the server and the home.
    test::TempHome home;
    FakeOllamaServer server;
    std::unique_ptr<TrainingState> state;
};

} // namespace

class TestTrainingState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A build that ends in "success" raises the version from 0 to 1 in memory and on disk, and the
    // request already describes version 1.
    void successfulBuildRaisesVersionAndSendsTheProfile()
    {
        Fixture f;
        f.server.setReply(QStringLiteral("/api/create"),
                          Reply(200, statusLines(buildStatuses), {}, true));
        f.build();

        QVERIFY(f.state->buildSucceeded());
        QVERIFY(!f.state->buildError());
        QVERIFY(!f.state->isBuilding());
        QCOMPARE(f.state->buildLog(), buildStatuses);
        QCOMPARE(f.state->profile().modelVersion(), 1);
        QCOMPARE(storedProfile(f.home)["model_version"], Json(1));

        const auto requests = f.server.requestsTo(QStringLiteral("/api/create"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QStringLiteral("POST"));
        QCOMPARE(requests.first().contentType, QByteArray("application/json"));
        // Json is the ordered kind, so the keys come out as they were sent and the list below
        // checks their order too.
        const Json body = Json::parse(requests.first().body.toStdString());
        QStringList keys;
        for (const auto &item : body.items())
            keys.append(QString::fromStdString(item.key()));
        QCOMPARE(keys, QStringList({"model", "from", "system", "license", "parameters", "stream"}));
        QCOMPARE(body["model"], Json("team-review"));
        QCOMPARE(body["from"], Json("codellama:7b"));
        // The version is raised before prompt and license are generated, not after the answer.
        // Compared with the unchanged profile at version 0, the license would not match.
        const TeamProfile built = buildableProfile().copyWith({.modelVersion = 1});
        QCOMPARE(QString::fromStdString(body["system"].get<std::string>()),
                 ModelfileService::generateSystemPrompt(built));
        // Comparing the text fixes the order of the keys and the form of the numbers as well as
        // their values.
        QCOMPARE(body["parameters"].dump(), std::string(R"({"temperature":0.2,"num_ctx":8192})"));
        QCOMPARE(body["stream"], Json(true));
        // The license carries the profile as built, version included.
        const QString license = QString::fromStdString(body["license"].get<std::string>());
        // With an empty system prompt the license alone has to give back the entire profile.
        QCOMPARE(ModelfileService::extractProfile(QString(), license), std::optional(built));
    }

    // Three ways to fail: an error object inside a 200 stream, an HTTP error, and a stream that
    // just stops. Each row names the lines that should stay in the log.
    void failedBuildKeepsVersionAndReceivedLines_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QString>("error");
        // The status line before the error is kept in the log. The error line itself goes to
        // buildError() and not into the log.
        QTest::newRow("error line")
            << 200
            << statusLines({"pulling manifest"}) + R"({"error":"model 'codellama:7b' not found"})"
                                                   "\n"
            << QStringList{"pulling manifest"}
            << QStringLiteral("Build fehlgeschlagen: Exception: model 'codellama:7b' not found");
        // Here the message comes from the body of the HTTP error, and with no status line received
        // the log stays empty.
        QTest::newRow("server error")
            << 500 << QByteArray(R"({"error":"disk full"})") << QStringList()
            << QStringLiteral("Build fehlgeschlagen: Exception: disk full");
        // Status 200 and well-formed lines are not enough: without "success" at the end the build
        // is reported as broken off.
        QTest::newRow("ends without success")
            << 200 << statusLines({"writing manifest"}) << QStringList{"writing manifest"}
            << QStringLiteral("Build fehlgeschlagen: Exception: Die Verbindung endete vor dem "
                              "Ende der Antwort");
    }
    // The version stays 0 after each kind of failure, so a number is not used up by a model that
    // was not built.
    void failedBuildKeepsVersionAndReceivedLines()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, log);
        QFETCH(QString, error);
        Fixture f;
        f.server.setReply(QStringLiteral("/api/create"), Reply(status, body, {}, status == 200));
        f.build();
        QCOMPARE(f.state->buildError(), std::optional(error));
        QCOMPARE(f.state->buildLog(), log);
        QVERIFY(!f.state->buildSucceeded());
        QVERIFY(!f.state->isBuilding());
        QCOMPARE(f.state->profile().modelVersion(), 0);
        // The profile is on disk with an explicit 0. A missing key would give null here and fail.
        QCOMPARE(storedProfile(f.home)["model_version"], Json(0));
    }

    void unreachableServerFailsTheBuild()
    {
        Fixture f;
        // Listening and closing again yields a port number that was just free, so connecting to it
        // is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString url = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
        test::runTask(f.state->buildModel(url));
        // Compares the beginning alone, as what follows "Connection refused" is left open.
        QVERIFY(f.state->buildError()->startsWith(
            QStringLiteral("Build fehlgeschlagen: Exception: Connection refused")));
        QCOMPARE(f.state->profile().modelVersion(), 0);
    }

    // Edits, a cleared log and a take-over attempt while the server is still building.
    void changesDuringBuild()
    {
        Fixture f;
        const QByteArray body = statusLines(buildStatuses);
        // The last argument is the number of bytes sent before the server pauses. The first line
        // is 45 characters plus its newline, so indexOf gives 45 and 46 bytes go out: exactly one
        // full status line.
        f.server.setReply(QStringLiteral("/api/create"),
                          Reply(200, body, {}, true, 0, body.indexOf('\n') + 1));
        bool done = false;
        // Starts the build without waiting for it, unlike Fixture::build(), so that the steps
        // below run while it is halfway.
        QCoro::connect(f.state->buildModel(f.server.url()), f.state.get(), [&] { done = true; });
        QTRY_COMPARE(f.state->buildLog().size(), 1);
        QVERIFY(f.state->isBuilding());
        QVERIFY(!f.state->canBuild());

        f.state->updateProfile(f.state->profile().copyWith({.teamName = QStringLiteral("Neu")}));
        // Drops the first status line, which is why the finished log is expected to hold just the
        // two later ones.
        f.state->clearLog();
        QVERIFY(f.state->buildLog().isEmpty());
        // While a build runs the load ends without asking the server, and the picked name is not
        // taken either, as the check of customModelName() below shows.
        test::runTask(f.state->loadModelFromOllama(QStringLiteral("llama3:8b"), f.server.url()));
        QVERIFY(f.server.requestsTo(QStringLiteral("/api/show")).isEmpty());

        f.server.release();
        QTRY_VERIFY(done);
        QCOMPARE(f.state->buildLog(), buildStatuses.mid(1));
        QCOMPARE(f.state->profile().teamName(), QStringLiteral("Neu"));
        QCOMPARE(f.state->profile().customModelName(), QStringLiteral("team-review"));
        // The new version is put on the edited profile. Writing back the copy the build started
        // with would lose the team name "Neu".
        QCOMPARE(f.state->profile().modelVersion(), 1);
        // The model on the server was built from the profile before the edit.
        QVERIFY(!f.state->buildSucceeded());
        QCOMPARE(storedProfile(f.home)["team_name"], Json("Neu"));
        QCOMPARE(storedProfile(f.home)["model_version"], Json(1));
    }

    // Each row takes away one of the two values a build needs and keeps the other.
    void buildNeedsBaseModelAndName_data()
    {
        QTest::addColumn<TeamProfile>("profile");
        QTest::newRow("no base model") << buildableProfile().copyWith({.baseModel = QString()});
        QTest::newRow("no name") << buildableProfile().copyWith({.customModelName = QString()});
    }
    void buildNeedsBaseModelAndName()
    {
        QFETCH(TeamProfile, profile);
        Fixture f;
        f.state->updateProfile(profile);
        QVERIFY(!f.state->canBuild());
        // Building in spite of canBuild() being false has to end quietly: no request, no log line,
        // no success.
        f.build();
        QVERIFY(f.server.requestsTo(QStringLiteral("/api/create")).isEmpty());
        QVERIFY(f.state->buildLog().isEmpty() && !f.state->buildSucceeded());
    }

    // The column "restored" tells whether a profile can be read out of the answer. If not, the
    // model's name is all that is taken over.
    void takeOver_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("restored");
        // Differs from buildableProfile() in name, languages, commitments and base model, and
        // holds lesson(1) as well, so that the counts in takeOver() mean something.
        const TeamProfile own =
            TeamProfile().copyWith({.teamName = QStringLiteral("Payments"),
                                    .codeCommitments = QStringList{QStringLiteral("Tests zuerst")},
                                    .baseModel = QStringLiteral("llama3:8b"),
                                    .customModelName = QStringLiteral("payments-review"),
                                    .reviewLessons = QList<ReviewLesson>{lesson(1), lesson(2)},
                                    .modelVersion = 4});
        const QString prompt = ModelfileService::generateSystemPrompt(own);
        const QString block = ModelfileService::profileBlock(own);
        // The profile block is found in the license, or, as in the next row, behind the prompt in
        // the system text with no license at all.
        QTest::newRow("own model") << 200 << shown(prompt, block) << true;
        QTest::newRow("built elsewhere")
            << 200 << shown(prompt + QLatin1Char('\n') + block, QString()) << true;
        QTest::newRow("foreign model")
            << 200 << shown(QStringLiteral("You are helpful."), QString()) << false;
        QTest::newRow("no system") << 200 << shown(QString(), QString()) << false;
        // Even a model the server does not know ends with the picked name stored and the rest of
        // the profile as it was.
        QTest::newRow("missing model")
            << 404 << QByteArray(R"({"error":"model 'x' not found"})") << false;
    }
    void takeOver()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(bool, restored);
        Fixture f;
        f.server.setReply(QStringLiteral("/api/show"), Reply(status, answer));
        // A copy, to compare with after the state has changed its own profile.
        const TeamProfile before = f.state->profile();
        test::runTask(f.state->loadModelFromOllama(QStringLiteral("picked"), f.server.url()));

        QVERIFY(!f.state->isLoadingModel());
        if (restored) {
            // Team name, languages and base model of the current profile would change.
            QVERIFY(f.state->takeOverQuestion());
            // Counted are filled fields that would change: "Core", the language list and
            // "codellama:7b" make 3. The commitments fill an empty field, and the name and version
            // of the model do not count. lesson(1) is in both profiles, so no lesson is dropped.
            QCOMPARE(f.state->takeOverQuestion()->replacedFields, 3);
            QCOMPARE(f.state->takeOverQuestion()->droppedLessons, 0);
            QCOMPARE(f.state->profile(), before);
            f.state->confirmTakeOver();
        }
        QVERIFY(!f.state->takeOverQuestion());
        // The picked name wins over "payments-review", the name written in the restored block.
        QCOMPARE(f.state->profile().customModelName(), QStringLiteral("picked"));
        // The revision counts confirmed take-overs. Neither the update in Fixture nor taking just
        // the name raises it.
        QCOMPARE(f.state->profileRevision(), restored ? 1 : 0);
        if (restored) {
            QCOMPARE(f.state->profile().teamName(), QStringLiteral("Payments"));
            QCOMPARE(f.state->profile().reviewLessons(),
                     QList<ReviewLesson>({lesson(1), lesson(2)}));
            QCOMPARE(f.state->profile().modelVersion(), 4);
        } else {
            QCOMPARE(f.state->profile(),
                     before.copyWith({.customModelName = QStringLiteral("picked")}));
        }
        QCOMPARE(storedProfile(f.home)["custom_model_name"], Json("picked"));
        const auto requests = f.server.requestsTo(QStringLiteral("/api/show"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().body, QByteArray(R"({"name":"picked"})"));
    }

    // The user's own model, built before lessons and a naming rule were added: taking it
    // over asks first and says what would go; nothing changes without a yes.
    void takeOverAsksBeforeDroppingNewerChanges()
    {
        Fixture f;
        const TeamProfile older = buildableProfile();
        f.server.setReply(QStringLiteral("/api/show"),
                          Reply(200, shown(ModelfileService::generateSystemPrompt(older),
                                           ModelfileService::profileBlock(older))));
        // Adds what the model on the server does not know: one naming rule and lessons 2 and 3.
        const TeamProfile newer =
            older.copyWith({.namingConventions = QStringLiteral("snake_case für Variablen"),
                            .reviewLessons = QList<ReviewLesson>{lesson(1), lesson(2), lesson(3)}});
        f.state->updateProfile(newer);
        // Waits until the newer profile is on disk, so that the same check after declining shows
        // it was kept.
        QTRY_COMPARE(storedProfile(f.home)["review_lessons"].size(), size_t(3));

        // Can be called repeatedly, as the reply set above serves each of the three attempts.
        const auto takeOver = [&] {
            test::runTask(
                f.state->loadModelFromOllama(QStringLiteral("team-review"), f.server.url()));
        };
        takeOver();
        QVERIFY(!f.state->isLoadingModel());
        QVERIFY(f.state->takeOverQuestion());
        QCOMPARE(f.state->takeOverQuestion()->modelName, QStringLiteral("team-review"));
        // Lessons 2 and 3 are missing from the model, which makes 2. The naming rule would become
        // empty again, which makes 1 replaced field.
        QCOMPARE(f.state->takeOverQuestion()->droppedLessons, 2);
        QCOMPARE(f.state->takeOverQuestion()->replacedFields, 1);
        QCOMPARE(f.state->profile(), newer);
        f.state->declineTakeOver();
        QVERIFY(!f.state->takeOverQuestion());
        QCOMPARE(f.state->profile(), newer);
        QCOMPARE(f.state->profileRevision(), 0);
        // Leaves time for a delayed write, so that a wrong one would show up in the file.
        QTest::qWait(50);
        QCOMPARE(storedProfile(f.home)["review_lessons"].size(), size_t(3));
        QCOMPARE(storedProfile(f.home)["naming_conventions"], Json("snake_case für Variablen"));

        // An edit meanwhile answers the question with no.
        takeOver();
        QVERIFY(f.state->takeOverQuestion());
        f.state->addReviewLesson(lesson(4));
        QVERIFY(!f.state->takeOverQuestion());
        QCOMPARE(f.state->profile().reviewLessons().size(), 4);

        takeOver();
        // Lesson 4 has been added since, so now lessons 2, 3 and 4 would go.
        QCOMPARE(f.state->takeOverQuestion()->droppedLessons, 3);
        f.state->confirmTakeOver();
        QVERIFY(!f.state->takeOverQuestion());
        QCOMPARE(f.state->profile(), older);
        // Still the first increase: the declined question and the one ended by an edit left the
        // revision at 0.
        QCOMPARE(f.state->profileRevision(), 1);
        QTRY_COMPARE(storedProfile(f.home)["review_lessons"].size(), size_t(1));
    }

    // The limit is 50 with the oldest at the front. Adding lesson 51 to 1 to 50 pushes out lesson
    // 1, which leaves 2 to 51.
    void lessonsKeepTheNewestFifty()
    {
        Fixture f;
        QList<ReviewLesson> fifty;
        for (int i = 1; i <= 50; ++i)
            fifty.append(lesson(i));
        f.state->updateProfile(f.state->profile().copyWith({.reviewLessons = fifty}));
        f.state->addReviewLesson(lesson(51));
        const auto &lessons = f.state->profile().reviewLessons();
        QCOMPARE(lessons.size(), 50);
        QCOMPARE(lessons.first(), lesson(2));
        QCOMPARE(lessons.last(), lesson(51));
        QCOMPARE(storedProfile(f.home)["review_lessons"].size(), size_t(50));
    }

    // A profile of the wrong shape must not stop loading: the state still reports that it is
    // loaded and falls back to an empty team name.
    void loadsTheStoredProfile_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("teamName");
        QTest::newRow("stored") << QByteArray(R"({"team_profile":{"team_name":"Core"}})")
                                << QStringLiteral("Core");
        QTest::newRow("wrong type")
            << QByteArray(R"({"team_profile":{"team_name":7}})") << QString();
        QTest::newRow("not an object") << QByteArray(R"({"team_profile":[1]})") << QString();
        QTest::newRow("none") << QByteArray("{}") << QString();
    }
    void loadsTheStoredProfile()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, teamName);
        // Fixture does not fit here, as the config has to be written before the state is created.
        test::TempHome home;
        home.writeConfig(config);
        TrainingState state;
        QTRY_VERIFY(state.isLoaded());
        QCOMPARE(state.profile().teamName(), teamName);
        // No row stores a model name, so this is the default in each case, also beside a team name
        // that was read.
        QCOMPARE(state.profile().customModelName(), QStringLiteral("tarvel-team"));
    }

    // A name without a tag means the tag "latest", on both sides of the comparison.
    void installedNamesIgnoreTheLatestTag_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("installed");
        QTest::newRow("untagged") << QStringLiteral("team-review") << true;
        QTest::newRow("latest") << QStringLiteral("team-review:latest") << true;
        QTest::newRow("tagged") << QStringLiteral("codellama:7b") << true;
        // Stands for "codellama:latest", but just the 7b tag is in the list.
        QTest::newRow("other tag") << QStringLiteral("codellama") << false;
        // The colon before 5000 belongs to the port and not to a tag, so this still counts as
        // untagged and matches "localhost:5000/team:latest".
        QTest::newRow("registry port") << QStringLiteral("localhost:5000/team") << true;
        QTest::newRow("empty") << QString() << false;
    }
    void installedNamesIgnoreTheLatestTag()
    {
        QFETCH(QString, name);
        QFETCH(bool, installed);
        const QStringList models{"codellama:7b", "localhost:5000/team:latest",
                                 "team-review:latest"};
        QCOMPARE(TrainingState::isInstalled(name, models), installed);
    }
};

// No widgets are involved, so a core application with its event loop is enough. The moc file is
// included below because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestTrainingState)
#include "tst_training_state.moc"
