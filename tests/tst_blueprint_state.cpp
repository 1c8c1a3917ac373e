/*
 * Drives the blueprint state as the application would, with real HTTP requests to a fake GitLab
 * server on loopback. Each test builds a desk, registers the answers for the blueprint's and the
 * request's copy of a file, selects a merge request and waits for the check this sets off. Results
 * are read from the state, while the server's request log shows what was fetched, how often and at
 * which ref. Answers have to be registered before the selection that needs them.
 */
#include "services/config_service.h"
#include "services/memory_credential_store.h"
#include "state/blueprint_state.h"
#include "state/provider_factory.h"
#include "state/review_state.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/violation_list.h"

#include <QtTest>

#include <memory>

using namespace quillbay;
using quillbay::test::FakeHttpServer;
using quillbay::test::FakeResponse;
using quillbay::test::runTask;
using quillbay::test::TempHome;
using Json = nlohmann::ordered_json;
using Reason = BlueprintViolationReason;

namespace {

// Used both as the key in the credential store and as the id in the configuration; the two have to
// agree.
const QString accountId = QStringLiteral("acc-1");
// These two are prefixes: with a file path or a pattern appended, they serve to register answers
// and to search the server's log. Blueprint and request live in different projects, which keeps
// their reads apart.
const std::string blueprintFiles = "/api/v4/projects/acme/blueprint/repository/files/";
const std::string requestFiles = "/api/v4/projects/team/app/repository/files/";

std::string base64(const std::string &text)
{
    return QByteArray::fromStdString(text).toBase64().toStdString();
}

// GitLab's file endpoint delivers the content as base64 inside JSON. The file_path is the same for
// every answer, so no test can rely on it.
FakeResponse fileAnswer(const std::string &text)
{
    return FakeResponse::json(
        Json{{"file_path", "x"}, {"encoding", "base64"}, {"content", base64(text)}}.dump());
}

// Giving an old path turns the entry into a rename. Without one, both paths are equal and the file
// counts as modified.
Json change(const std::string &path, const std::string &oldPath = {})
{
    return {{"old_path", oldPath.empty() ? path : oldPath},
            {"new_path", path},
            {"new_file", false},
            {"renamed_file", !oldPath.empty()},
            {"deleted_file", false},
            {"diff", "@@ -1 +1 @@\n-a\n+b\n"}};
}

// The day of creation is iid % 9 + 1, which stays between 1 and 9, so the fixed leading zero
// always gives a valid date: iid 7 yields day 08. The sha is the head commit at which the
// request's files are read.
Json mergeRequest(int iid, const std::string &sha)
{
    return {{"id", 100 + iid},
            {"iid", iid},
            {"project_id", 3},
            {"title", "Change " + std::to_string(iid)},
            {"state", "opened"},
            {"created_at", "2024-05-0" + std::to_string(iid % 9 + 1) + "T10:00:00Z"},
            {"updated_at", "2024-05-02T10:00:00Z"},
            {"author", {{"username", "jdoe"}}},
            {"labels", Json::array()},
            {"draft", false},
            {"sha", sha},
            {"web_url", "https://gitlab.test/team/app/-/merge_requests/" + std::to_string(iid)}};
}

// A GitLab instance on loopback whose user reviews merge requests of team/app, one
// account reading it, and the review and blueprint states over it.
struct Desk
{
    // Order matters here: the server's answers, the credential store and the configuration file
    // must be in place before the review state is created, and the blueprint state needs the
    // review state. Passing nullopt leaves the blueprint key out of the configuration altogether.
    explicit Desk(std::optional<BlueprintConfig> blueprint =
                      BlueprintConfig(QStringLiteral("acme/blueprint"), QStringLiteral("main"),
                                      std::nullopt, {QStringLiteral("ci/**")}))
    {
        server.on("GET", "/api/v4/user", FakeResponse::json(R"({"id":7,"username":"wanda"})"));
        server.on("GET", "/api/v4/issues", FakeResponse::json("[]"));
        server.on("GET", "/api/v4/projects/.*/pipelines", FakeResponse::json("[]"));
        serveRequests({{7, "head7", {change("ci/build.yml"), change("README.md")}}});

        auto store = std::make_shared<MemoryCredentialStore>();
        runTask(store->write(accountId, QStringLiteral("glpat-x")));
        ConfigService::setCredentialStore(store);
        const AccountConfig account(accountId, QStringLiteral("Work"), ProviderType::gitlab,
                                    QStringLiteral("glpat-x"), server.baseUrl());
        Json config = {{"accounts", Json::array({account.toJson()})},
                       {"active_account_id", accountId.toStdString()}};
        if (blueprint)
            config["blueprint_config"] = blueprint->toJson();
        home.writeConfig(QByteArray::fromStdString(config.dump(2)));

        ReviewState::Options options;
        options.providerFactory = makeProviderFactory();
        // Far longer than a test runs, so periodic polling cannot disturb the counts of requests.
        options.pollInterval = std::chrono::hours(1);
        reviews = std::make_unique<ReviewState>(std::move(options));
        state = std::make_unique<BlueprintState>(*reviews);
    }

    struct Request
    {
        int iid;
        std::string sha;
        Json changes;
    };
    // Can be called again to replace the list, as a test does to simulate a push. The list and the
    // changes endpoint get the same sha, so both name the same head commit.
    void serveRequests(const std::vector<Request> &requests)
    {
        Json list = Json::array();
        for (const Request &request : requests) {
            list.push_back(mergeRequest(request.iid, request.sha));
            server.on("GET",
                      "/api/v4/projects/team/app/merge_requests/" + std::to_string(request.iid) +
                          "/changes",
                      FakeResponse::json(Json{{"diff_refs", {{"head_sha", request.sha}}},
                                              {"changes", request.changes}}
                                             .dump()));
        }
        server.on("GET", "/api/v4/merge_requests", FakeResponse::json(list.dump()));
    }

    // Waits for the inbox first, because the requests are loaded asynchronously. The final check
    // catches an iid that the server did not list.
    void select(int iid)
    {
        QTRY_VERIFY(!reviews->inbox().pendingReviews().isEmpty());
        for (const ReviewRequest &request : reviews->inbox().pendingReviews())
            if (request.number() == iid)
                runTask(reviews->selectPr(request));
        QVERIFY(reviews->selectedPr() && reviews->selectedPr()->number() == iid);
    }

    // Waits until a check of the selection ended, in a result or an error.
    void waitForCheck()
    {
        // An idle state is not enough, since it is also idle before the check starts. The check is
        // over only when there is an error or the last checked key is that of the selection. A
        // request must be selected, because the key is taken from it.
        QTRY_VERIFY(!state->isChecking() &&
                    (state->error() ||
                     state->lastCheckedKey() == BlueprintState::keyOf(*reviews->selectedPr())));
    }

    // Counts blueprint and request reads together, so one protected file present on both sides
    // makes two.
    size_t fileReads() const { return server.requestsTo(".*/repository/files/.*").size(); }

    // Members are destroyed in reverse order: the blueprint state goes before the review state it
    // refers to, and both go before the server and the home directory.
    TempHome home;
    FakeHttpServer server;
    std::unique_ptr<ReviewState> reviews;
    std::unique_ptr<BlueprintState> state;
};

} // namespace

class TestBlueprintState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void notConfiguredFetchesNothing()
    {
        Desk desk(std::nullopt);
        QTRY_VERIFY(!desk.reviews->isInitializing());
        desk.select(7);
        // Something that must not happen cannot be waited for, so the event loop gets some time in
        // which a wrong fetch would show up.
        QTest::qWait(100);
        QVERIFY(!desk.state->isConfigured());
        QCOMPARE(desk.fileReads(), size_t(0));
        QVERIFY(!desk.state->error() && !desk.state->hasViolations());
    }

    // Only 404 means that a file is absent, and that is a finding. Other failures say nothing
    // about the file, so the check ends with an error and without violations.
    void absentMeansNotFoundOnly_data()
    {
        QTest::addColumn<int>("blueprintStatus");
        QTest::addColumn<int>("requestStatus");
        QTest::addColumn<QString>("violations");
        QTest::addColumn<QString>("error");
        QTest::newRow("conform") << 200 << 200 << ""
                                 << "";
        QTest::newRow("blueprint lacks it") << 404 << 200 << "ci/build.yml:3"
                                            << "";
        QTest::newRow("request version gone") << 200 << 404 << "ci/build.yml:2"
                                              << "";
        QTest::newRow("blueprint forbidden") << 403 << 200 << ""
                                             << "Blueprint-Check fehlgeschlagen: Exception: Datei "
                                                "ci/build.yml nicht lesbar (403 – x)";
        QTest::newRow("blueprint server error") << 500 << 200 << ""
                                                << "Blueprint-Check fehlgeschlagen: Exception: "
                                                   "Datei ci/build.yml nicht lesbar (500 – x)";
        QTest::newRow("request rate limited") << 200 << 429 << ""
                                              << "Blueprint-Check fehlgeschlagen: Exception: Datei "
                                                 "ci/build.yml nicht lesbar (429 – x)";
    }
    void absentMeansNotFoundOnly()
    {
        QFETCH(int, blueprintStatus);
        QFETCH(int, requestStatus);
        QFETCH(QString, violations);
        QFETCH(QString, error);
        Desk desk;
        // Both sides get the same text for 200, so that row conforms. The message "x" in a failure
        // comes back in the expected error text.
        const auto answer = [](int status) {
            return status == 200 ? fileAnswer("steps: [build]\n")
                                 : FakeResponse::json(R"({"message":"x"})", status);
        };
        desk.server.on("GET", blueprintFiles + "ci/build.yml", answer(blueprintStatus));
        desk.server.on("GET", requestFiles + "ci/build.yml", answer(requestStatus));
        desk.select(7);
        desk.waitForCheck();
        // In these strings 3 stands for a file the blueprint lacks and 2 for a request copy that
        // was not found.
        QCOMPARE(test::describeViolations(desk.state->violations()), violations);
        QCOMPARE(desk.state->error().value_or(QString()), error);
        // The blueprint is read at its branch, the request at its head commit, and only
        // when the blueprint has the file.
        const auto reads = desk.server.requestsTo(blueprintFiles + ".*");
        QCOMPARE(reads.at(0).param("ref"), std::string("main"));
        const auto requestReads = desk.server.requestsTo(requestFiles + ".*");
        // A failed check is tried again on the desk's next change (the selection's other
        // answers may still be arriving), so a failure may have read the request's copy twice.
        if (blueprintStatus != 200)
            QCOMPARE(requestReads.size(), size_t(0));
        else if (error.isEmpty())
            QCOMPARE(requestReads.size(), size_t(1));
        else
            QVERIFY(!requestReads.empty());
        if (!requestReads.empty())
            QCOMPARE(requestReads.at(0).param("ref"), std::string("head7"));
        // The key is recorded only after a check that ended in a result, which leaves a failed one
        // open for another try.
        QCOMPARE(desk.state->lastCheckedKey().has_value(), error.isEmpty());
    }

    void timeOutFailsTheCheck()
    {
        Desk desk;
        FakeResponse slow = fileAnswer("steps: [build]\n");
        // The answer would conform if it were awaited, so an error can only come from the wait
        // being given up.
        slow.delay = std::chrono::milliseconds(11000);
        desk.server.on("GET", blueprintFiles + "ci/build.yml", slow);
        desk.server.on("GET", requestFiles + "ci/build.yml", fileAnswer("steps: [build]\n"));
        desk.select(7);
        // The usual QTRY limit of five seconds would be too short here; 15 seconds leave room
        // beyond the delay of 11.
        QTRY_VERIFY_WITH_TIMEOUT(desk.state->error().has_value(), 15000);
        QVERIFY2(desk.state->error()->startsWith("Blueprint-Check fehlgeschlagen: ") &&
                     desk.state->error()->contains("timed out"),
                 qPrintable(*desk.state->error()));
        QVERIFY(!desk.state->hasViolations());
    }

    void renamedAwayCountsAsRemoval()
    {
        Desk desk;
        // The file leaves ci/ for tools/, so only its old name is protected. The blueprint still
        // has that name, and the request therefore counts as having deleted it.
        desk.serveRequests({{7, "head7", {change("tools/build.yml", "ci/build.yml")}}});
        desk.server.on("GET", blueprintFiles + "ci/build.yml", fileAnswer("steps: [build]\n"));
        desk.select(7);
        desk.waitForCheck();
        QCOMPARE(test::describeViolations(desk.state->violations()),
                 QStringLiteral("ci/build.yml:0"));
        QCOMPARE(desk.state->violations()[0].prSnippet(),
                 std::optional<QString>(QStringLiteral("(Datei wurde gelöscht)")));
        // The viewer finds the mark under the file's new name.
        QVERIFY(desk.state->violationFor(desk.reviews->prFiles().at(0)).has_value());
    }

    void checksOncePerHeadCommit()
    {
        Desk desk;
        desk.server.on("GET", blueprintFiles + "ci/build.yml", fileAnswer("a\n"));
        desk.server.on("GET", requestFiles + "ci/build.yml", fileAnswer("b\n"));
        desk.select(7);
        desk.waitForCheck();
        QCOMPARE(desk.fileReads(), size_t(2));
        // The key joins project, number and head commit. A new push changes the last part, and
        // with it the key.
        QCOMPARE(*desk.state->lastCheckedKey(), QStringLiteral("team/app#7@head7"));

        // Other changes of the review desk check nothing again.
        desk.reviews->setSearchQuery(QStringLiteral("x"));
        desk.reviews->setSearchQuery(QString());
        QTest::qWait(100);
        QCOMPARE(desk.fileReads(), size_t(2));

        desk.state->recheckCurrent();
        // The key is the same as before the recheck, so the two further reads are what proves that
        // a second check ran.
        QTRY_COMPARE(desk.fileReads(), size_t(4));
        desk.waitForCheck();

        // A new push to the same request is a new head: checked again, at that head.
        desk.serveRequests({{7, "head7b", {change("ci/build.yml")}}});
        // The refresh fetches the list with the new sha. The request is then deselected and picked
        // again from that list, so that the selection carries the new head.
        runTask(desk.reviews->refreshAccount(accountId));
        runTask(desk.reviews->selectPr(std::nullopt));
        desk.select(7);
        QTRY_COMPARE(desk.state->lastCheckedKey(),
                     std::optional<QString>(QStringLiteral("team/app#7@head7b")));
        QCOMPARE(desk.server.requestsTo(requestFiles + ".*").back().param("ref"),
                 std::string("head7b"));
        QCOMPARE(test::describeViolations(desk.state->violations()),
                 QStringLiteral("ci/build.yml:0"));
    }

    void resultOfAnEarlierSelectionIsDropped()
    {
        Desk desk;
        desk.serveRequests(
            {{7, "head7", {change("ci/a.yml")}}, {8, "head8", {change("ci/b.yml")}}});
        // If this late 404 were applied, it would report ci/a.yml as missing from the blueprint.
        // Request 8 conforms, so any violation seen while it is selected must stem from request 7.
        FakeResponse slowMissing = FakeResponse::json(R"({"message":"404 File Not Found"})", 404);
        slowMissing.delay = std::chrono::milliseconds(400);
        desk.server.on("GET", blueprintFiles + "ci/a.yml", slowMissing);
        desk.server.on("GET", blueprintFiles + "ci/b.yml", fileAnswer("b\n"));
        desk.server.on("GET", requestFiles + "ci/.*", fileAnswer("b\n"));
        bool leaked = false;
        // Looks at the state on each change, because a wrong result might be visible for a moment
        // only and be gone by the time of the final check.
        QObject::connect(desk.state.get(), &BlueprintState::changed, [&] {
            const auto &selected = desk.reviews->selectedPr();
            if (selected && selected->number() == 8 && desk.state->hasViolations())
                leaked = true;
        });
        desk.select(7);
        // Makes sure the first check is under way before the selection moves on; otherwise there
        // would be no earlier result to drop.
        QTRY_VERIFY(desk.state->isChecking());
        desk.select(8);
        QTRY_COMPARE(desk.state->lastCheckedKey(),
                     std::optional<QString>(QStringLiteral("team/app#8@head8")));
        QVERIFY(!leaked);
        QVERIFY(!desk.state->hasViolations());
    }

    void missingStoredAccountFallsBackToTheActiveOne()
    {
        // The stored account id does not exist in the configuration, which knows acc-1 alone. The
        // check still runs, through the active account, and a notice tells the user.
        Desk desk(BlueprintConfig(QStringLiteral("acme/blueprint"), QStringLiteral("main"),
                                  QStringLiteral("removed-account"), {QStringLiteral("ci/**")}));
        desk.server.on("GET", blueprintFiles + "ci/build.yml", fileAnswer("a\n"));
        desk.server.on("GET", requestFiles + "ci/build.yml", fileAnswer("a\n"));
        desk.select(7);
        desk.waitForCheck();
        QVERIFY(!desk.state->error());
        QVERIFY(desk.state->accountNotice().has_value());
        QCOMPARE(desk.fileReads(), size_t(2));
    }

    void patternErrorIsShownWithoutFetching()
    {
        // The trailing slash makes the pattern one that no file can match. It is rejected before
        // the first read, hence the count of zero below.
        Desk desk(BlueprintConfig(QStringLiteral("acme/blueprint"), QStringLiteral("main"),
                                  std::nullopt, {QStringLiteral("ci/")}));
        desk.select(7);
        QTRY_VERIFY(desk.state->error().has_value());
        QVERIFY(
            desk.state->error()->startsWith("Blueprint-Check fehlgeschlagen: Exception: Muster"));
        QCOMPARE(desk.fileReads(), size_t(0));
    }

    void updateConfigStoresAndChecks()
    {
        Desk desk(std::nullopt);
        desk.server.on("GET", blueprintFiles + "ci/build.yml", fileAnswer("a\n"));
        desk.server.on("GET", requestFiles + "ci/build.yml", fileAnswer("a\r\n"));
        // The request is selected before there is a configuration, so the check has to be set off
        // by updateConfig() and not by a new selection.
        desk.select(7);
        const BlueprintConfig config(QStringLiteral("acme/blueprint"), QStringLiteral("main"),
                                     std::nullopt, {QStringLiteral("ci/*.yml")});
        runTask(desk.state->updateConfig(config));
        desk.waitForCheck();
        QCOMPARE(desk.fileReads(), size_t(2));
        // The request's copy differs by CRLF only, which does not count.
        QVERIFY(!desk.state->hasViolations());
        const Json stored = Json::parse(desk.home.readConfig().toStdString());
        QCOMPARE(QString::fromStdString(stored["blueprint_config"].dump()),
                 QString::fromStdString(config.toJson().dump()));
        // A second state over the same review state has to find the configuration that the first
        // one stored. It is waited for, as it may not be loaded when the constructor returns.
        BlueprintState reloaded(*desk.reviews);
        QTRY_COMPARE(reloaded.config(), config);
    }
};

QTEST_GUILESS_MAIN(TestBlueprintState)
#include "tst_blueprint_state.moc"
