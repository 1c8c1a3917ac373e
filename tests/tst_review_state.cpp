/*
 * Drives ReviewState from start-up through polling, selection, submitting and account changes, and
 * checks the pure inbox, pacing and error text functions beside it. Most state tests use Fixture,
 * where scripted clients answer in the process; others run the real clients against a loopback
 * server to check tokens, headers and request counts. Configuration and credential store must be
 * in place before a state is built, because start-up reads them. Work goes on in the event loop,
 * so tests run a task to its end or wait with the QTRY macros. The credential store and the HTTP
 * time scale are static settings shared by the whole process.
 */
#include "models/service_error.h"
#include "services/config_service.h"
#include "services/fallback_credential_store.h"
#include "services/github_service.h"
#include "services/http_client.h"
#include "services/memory_credential_store.h"
#include "state/friendly_error.h"
#include "state/inbox_statistics.h"
#include "state/poll_pacing.h"
#include "state/provider_factory.h"
#include "state/review_state.h"
#include "state/settings_save_notice.h"
#include "support/etag_github_host.h"
#include "support/fake_http_server.h"
#include "support/full_disk.h"
#include "support/review_desk.h"
#include "support/run_task.h"
#include "support/scripted_credential_store.h"
#include "support/scripted_provider_pool.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>
#include <mutex>

using namespace quillbay;
using quillbay::test::configWith;
using quillbay::test::EtagGitHubHost;
using quillbay::test::FakeHttpServer;
using quillbay::test::FakeResponse;
using quillbay::test::makeRequest;
using quillbay::test::RecordedRequest;
using quillbay::test::runTask;
using quillbay::test::ScriptedProvider;
using quillbay::test::ScriptedProviderPool;
using quillbay::test::stateWithRealClients;
using quillbay::test::TempHome;

namespace {

constexpr qint64 minutesPerDay = 24 * 60;

// The token is built from the id, so two accounts made here do not share one: "a1" gets "tok-a1".
// The default alias has no "@", which keeps it from being taken as a login name.
AccountConfig gitHubAccount(const QString &id, const QString &alias = QStringLiteral("Work"))
{
    return AccountConfig(id, alias, ProviderType::github, QStringLiteral("tok-") + id);
}

// Keeps the order of the list, so comparing keys checks sorting and content together.
QStringList keysOf(const QList<ReviewRequest> &requests)
{
    QStringList keys;
    for (const ReviewRequest &request : requests)
        keys.append(request.key());
    return keys;
}

// A review state over scripted clients in a fresh home, polling at the given interval.
struct Fixture
{
    // The order matters: credential store first, then the configuration file, then the state that
    // reads both. With the default interval of one hour no poll falls into a test, so the
    // refreshes seen after start-up are those the test asks for.
    explicit Fixture(const QList<AccountConfig> &accounts = {}, const QString &activeId = {},
                     std::chrono::milliseconds poll = std::chrono::hours(1))
    {
        // The store is a static setting. A new one for each fixture keeps tokens saved by an
        // earlier test out of this one.
        ConfigService::setCredentialStore(std::make_shared<MemoryCredentialStore>());
        if (!accounts.isEmpty())
            home.writeConfig(configWith(accounts, activeId));
        ReviewState::Options options;
        options.providerFactory = pool.factory();
        options.pollInterval = poll;
        // This callback and the next hold the fixture's address, so a Fixture has to stay where it
        // was built.
        options.urlOpener = [this](const QUrl &url) {
            opened.append(url.toString());
        };
        // Looks at "setup" when a client is made and not now. Tests can therefore assign it after
        // the constructor, as long as the event loop has not yet run.
        pool.setup = [this](ScriptedProvider &provider, const AccountConfig &account) {
            if (setup)
                setup(provider, account);
        };
        state = std::make_unique<ReviewState>(std::move(options));
    }

    // Waits until start-up connected every account.
    void waitConnected(int accounts)
    {
        // The waits build on one another: start-up has ended, the clients exist, each was asked
        // for its pending list, and the active account has stopped loading. The number is compared
        // with the clients made, so it does not suit an account whose client gets replaced, as in
        // primedLoginIsVerified.
        QTRY_VERIFY(!state->isInitializing());
        QTRY_COMPARE(int(pool.made.size()), accounts);
        for (const auto &made : pool.made)
            QTRY_VERIFY(made.first->calls.pending > 0);
        QTRY_VERIFY(!state->isLoading());
    }

    TempHome home;
    ScriptedProviderPool pool;
    std::function<void(ScriptedProvider &, const AccountConfig &)> setup;
    QStringList opened;
    // Declared last so that it is destroyed first. Its callbacks and clients use the members
    // above, which must still exist at that moment.
    std::unique_ptr<ReviewState> state;
};

// A review state with one GitHub account ("a", @octocat) on a loopback host that answers
// the user lookup and an empty issue search; the test adds the GraphQL answers.
std::unique_ptr<ReviewState> gitHubOverLoopback(TempHome &home, FakeHttpServer &server,
                                                std::chrono::milliseconds poll)
{
    server.on("GET", "/search/issues",
              FakeResponse::json(R"({"total_count":0,"incomplete_results":false,"items":[]})"));
    server.on("GET", "/user", FakeResponse::json(R"({"login":"octocat"})"));
    // The alias names the same login that the user lookup returns, so the check of the primed
    // login finds no difference.
    return stateWithRealClients(home,
                                {AccountConfig("a", "@octocat", ProviderType::github, "ghp_x")},
                                "a", poll, server.baseUrl());
}

// A GitLab instance on loopback with one user and the given merge requests.
void serveGitLab(FakeHttpServer &server, const std::string &user,
                 const nlohmann::json &mergeRequests)
{
    // These are default answers. A test that needs another one registers the same or a narrower
    // path after this call, and that later answer is used.
    server.on("GET", "/api/v4/user",
              FakeResponse::json(nlohmann::json{{"id", 7}, {"username", user}}.dump()));
    server.on("GET", "/api/v4/merge_requests", FakeResponse::json(mergeRequests.dump()));
    server.on("GET", "/api/v4/issues", FakeResponse::json("[]"));
    // Success is a final state, so one question for each head is enough when a test counts
    // pipeline requests.
    server.on("GET", "/api/v4/projects/.*/pipelines",
              FakeResponse::json(R"([{"id":1,"sha":"h","ref":"f","status":"success",)"
                                 R"("web_url":"https://ci.example.test/1"}])"));
    server.on("POST", "/api/v4/projects/.*/approve",
              FakeResponse::json(R"({"approved":true})", 201));
    server.on("POST", "/api/v4/projects/.*/notes", FakeResponse::json(R"({"id":1})", 201));
}

// The creation day is "0" followed by iid, so iid must lie between 1 and 9: 7 gives 2024-05-07.
// Lists show the oldest request first, which puts lower numbers in front. The project path appears
// in the web address alone, and the tests expect it in keys such as "team/app#7".
nlohmann::json mergeRequestJson(int iid, const std::string &project, const std::string &webBase)
{
    return {{"id", 100 + iid},
            {"iid", iid},
            {"project_id", 3},
            {"title", "Change " + std::to_string(iid)},
            {"state", "opened"},
            {"created_at", "2024-05-0" + std::to_string(iid) + "T10:00:00Z"},
            {"updated_at", "2024-05-02T10:00:00Z"},
            {"author", {{"username", "jdoe"}}},
            {"labels", nlohmann::json::array()},
            {"draft", false},
            {"sha", "head" + std::to_string(iid)},
            {"web_url", webBase + "/" + project + "/-/merge_requests/" + std::to_string(iid)}};
}

// The /changes answer of a merge request: its diff refs and one added line per file.
nlohmann::json changesJson(const std::vector<std::string> &paths, const std::string &head)
{
    // Made an array up front, because a default JSON value is null and would stay null for an
    // empty list of paths.
    nlohmann::json changes = nlohmann::json::array();
    for (const std::string &path : paths)
        changes.push_back({{"old_path", path},
                           {"new_path", path},
                           {"diff", "@@ -1 +1,2 @@\n a\n+b\n"},
                           {"new_file", false},
                           {"renamed_file", false},
                           {"deleted_file", false}});
    // The same head goes into "sha" and the diff refs, so the two places cannot disagree about the
    // commit.
    return {{"iid", 7},
            {"sha", head},
            {"diff_refs", {{"base_sha", "base"}, {"head_sha", head}, {"start_sha", "base"}}},
            {"changes", changes}};
}

} // namespace

// QtTest runs the slots in the order they are declared, and a slot with a "_data" partner once for
// each row of that table. Tests that need a configuration make their own temporary home, so stored
// accounts do not pass from one test to the next.
class TestReviewState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void friendlyErrors_data();
    void friendlyErrors();
    void ageBucketsAndUrgency_data();
    void ageBucketsAndUrgency();
    void searchAndSort();
    void repoCountsAndAverageAge();

    void startsEmptyWithoutAccounts();
    void unknownActiveIdFallsBackToFirstAccount();
    void completedCountsRequestsThatLeft();
    void boardRequestsMergeWithoutDuplicates();
    void failedBoardFetchKeepsBoardRequests();
    void overlappingRefreshesKeepNewestAnswer();
    void refreshErrorKeepsLists();
    void ciStatusFetchedOncePerFinalKey();
    void ciRequestsAreBudgetedAndOnlyListedHeadsKept();
    void pollingRefreshesEveryAccount();
    void pollingStartsBeforeTheFirstAnswers();
    void hostSlowerThanThePollStillUpdates();
    void selectionSupersededWhileLoading();
    void selectionFollowsRefreshButKeepsCommits();
    void selectionStaysWithItsAccount();
    void sameRequestInTwoAccountsIsSelectedPerAccount();
    void submitStateBelongsToItsRequest();
    void failedLoadLoadsAgainWhenSelectedAgain();
    void viewedCountOnlyCountsCurrentFiles();
    void lineCommentNeedsHeadCommit();
    void viewedMarksAndFileContent();
    void addAccount();
    void addAccountFailures();
    void removeAndSwitchRules();
    void primedLoginIsVerified();
    void projectBoardSettings();
    void credentialStoreNotice();
    void withoutKeyringSwitchingKeepsStoredTokens();
    void fullDiskLosesNoAccount();
    void openInBrowserOnlyWebAddresses();
    void gitLabHostsOverLoopback();
    void partialGitHubAnswersShowWithANotice();
    void hostFailuresOverLoopback_data();
    void hostFailuresOverLoopback();
    void slowHostsFillTheInbox_data();
    void slowHostsFillTheInbox();
    void silentHostTimesOutAndPollingGoesOn();
    void rateLimitedHostIsLeftAloneUntilItResumes();
    void listNotesShowInTheAccountArea();
    void idleGitHubPollIsChargedOnlyForGraphQL();
    void lowQuotaStretchesThePollInterval_data();
    void lowQuotaStretchesThePollInterval();
    void lowQuotaIsShownAndPollingSlowsDown();
    void teamRequestsAndTheDirectFilter();
    void arrivalsAfterTheFirstList();
};

// Rows pair a raw failure text with the sentence the user sees. Known patterns give a fixed
// sentence; other texts are shown after a prefix, cut at 120 UTF-16 units. In the last row 119
// letters and the first half of the emoji would make 120, so the cut moves back to 119.
void TestReviewState::friendlyErrors_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("message");
    const QString limit =
        QStringLiteral("⏱ API-Limit erreicht – bitte kurz warten und dann erneut versuchen.");
    const QString auth = QStringLiteral("🔑 Authentifizierung fehlgeschlagen – bitte Token prüfen.");
    const QString network = QStringLiteral("🌐 Netzwerkfehler – Internetverbindung prüfen.");
    QTest::newRow("rate limit") << "Exception: 403 – API rate limit exceeded for user" << limit;
    QTest::newRow("secondary") << "Exception: You have exceeded a secondary rate limit" << limit;
    // A bare 429 has its own sentence. It is told apart from the texts that name a rate limit in
    // words.
    QTest::newRow("429") << "Exception: Suche fehlgeschlagen (429)"
                         << QStringLiteral("⏱ Zu viele Anfragen (429) – bitte kurz warten und "
                                           "erneut versuchen.");
    QTest::newRow("401") << "Exception: Auth fehlgeschlagen (401)" << auth;
    QTest::newRow("bad credentials") << "Exception: Bad credentials" << auth;
    QTest::newRow("host lookup") << "Exception: Failed host lookup: gitlab.invalid" << network;
    QTest::newRow("refused") << "Exception: Connection refused" << network;
    QTest::newRow("timed out") << "Exception: GET https://x timed out after 10 s"
                               << QStringLiteral("⏱ Zeitüberschreitung – Server antwortet nicht.");
    // The leading "Exception:" and the spaces after it are removed, while the rest keeps its upper
    // and lower case.
    QTest::newRow("other keeps case") << "Exception:   Suche fehlgeschlagen (500)"
                                      << "Refresh fehlgeschlagen: Suche fehlgeschlagen (500)";
    // The 120 are counted after the prefix "Exception: " is gone, so 120 of the 200 letters stay
    // and an ellipsis marks the cut.
    QTest::newRow("200 characters cut to 120")
        << QStringLiteral("Exception: ") + QString(200, QLatin1Char('x'))
        << QStringLiteral("Refresh fehlgeschlagen: ") + QString(120, QLatin1Char('x')) +
               QStringLiteral("…");
    QTest::newRow("exactly 120 is not cut")
        << QString(120, QLatin1Char('y'))
        << QStringLiteral("Refresh fehlgeschlagen: ") + QString(120, QLatin1Char('y'));
    // The cut never leaves half an emoji behind.
    QTest::newRow("surrogate pair at the cut")
        << QString(119, QLatin1Char('z')) + QStringLiteral("😀 tail")
        << QStringLiteral("Refresh fehlgeschlagen: ") + QString(119, QLatin1Char('z')) +
               QStringLiteral("…");
}

void TestReviewState::friendlyErrors()
{
    QFETCH(QString, failure);
    QFETCH(QString, message);
    QCOMPARE(friendlyRefreshError(failure), message);
}

// Bucket 0 holds ages under a day, 1 those from one day to under three, 2 those up to under seven,
// and 3 the rest. Urgent starts where bucket 2 starts. The row of 2 days 23 hours is 3 * 1440 - 60
// = 4260 minutes and stays in bucket 1. A date in the future counts as new.
void TestReviewState::ageBucketsAndUrgency_data()
{
    QTest::addColumn<qint64>("ageMinutes");
    QTest::addColumn<int>("bucket");
    QTest::addColumn<bool>("urgent");
    QTest::newRow("5 minutes") << qint64(5) << 0 << false;
    QTest::newRow("1 day") << minutesPerDay << 1 << false;
    QTest::newRow("2 days 23 hours") << 3 * minutesPerDay - 60 << 1 << false;
    QTest::newRow("3 days 1 minute") << 3 * minutesPerDay + 1 << 2 << true;
    QTest::newRow("6 days") << 6 * minutesPerDay << 2 << true;
    QTest::newRow("7 days") << 7 * minutesPerDay << 3 << true;
    QTest::newRow("in the future") << qint64(-3 * minutesPerDay) << 0 << false;
}

void TestReviewState::ageBucketsAndUrgency()
{
    QFETCH(qint64, ageMinutes);
    QFETCH(int, bucket);
    QFETCH(bool, urgent);
    const ReviewRequest request = makeRequest("o/r", 1, ageMinutes);
    // Read after the request was made, so the rows of exactly 1 and 7 days have reached their
    // bound when the age is measured.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QList<ReviewRequest> list{request};
    // The request must be counted in its own bucket and in no other, so the whole array is
    // compared.
    std::array<qint64, 4> expected{0, 0, 0, 0};
    expected[bucket] = 1;
    QCOMPARE(inbox::actionableAgeBuckets(list, now), expected);
    QCOMPARE(inbox::urgentCount(list, now), urgent ? 1 : 0);
    // Approved requests are neither urgent nor in a bucket.
    const QList<ReviewRequest> approved{makeRequest("o/r", 1, ageMinutes, 1)};
    QCOMPARE(inbox::urgentCount(approved, now), 0);
    QCOMPARE(inbox::actionableAgeBuckets(approved, now), (std::array<qint64, 4>{0, 0, 0, 0}));
}

void TestReviewState::searchAndSort()
{
    // The ages are 300, 200 and 100 minutes, so "c" is the newest and leads a descending sort by
    // creation. Of the three, "b" alone has an approval, which the hide flag acts on.
    const ReviewRequest a = makeRequest("acme/api-server", 7, 300, 0, false, "s",
                                        ProviderType::github, std::nullopt, "Fix login");
    const ReviewRequest b = makeRequest("acme/web", 142, 200, 1, false, "s", ProviderType::github,
                                        std::nullopt, "Add API docs");
    const ReviewRequest c =
        makeRequest("acme/web", 9, 100, 0, false, "s", ProviderType::github, std::nullopt, "Tidy");
    const QList<ReviewRequest> all{a, b, c};
    const auto keys = [&](bool hide, const QString &query, PrSortField field, bool desc) {
        return keysOf(inbox::filterAndSort(all, hide, query, field, desc));
    };
    QCOMPARE(keys(false, "", PrSortField::created, true),
             QStringList({"acme/web#9", "acme/web#142", "acme/api-server#7"}));
    QCOMPARE(keys(false, "", PrSortField::created, false),
             QStringList({"acme/api-server#7", "acme/web#142", "acme/web#9"}));
    // The query matches inside the number, so "42" finds 142. The next check shows that a leading
    // "#" is accepted as well.
    QCOMPARE(keys(false, "42", PrSortField::created, true), QStringList({"acme/web#142"}));
    QCOMPARE(keys(false, "#142", PrSortField::created, true), QStringList({"acme/web#142"}));
    // "api" matches a title and a repository short name.
    QCOMPARE(keys(false, "api", PrSortField::created, true),
             QStringList({"acme/web#142", "acme/api-server#7"}));
    // Hiding approved requests works together with the query: the title match "b" drops out and
    // the repository match stays.
    QCOMPARE(keys(true, "api", PrSortField::created, true), QStringList({"acme/api-server#7"}));
    QCOMPARE(keys(false, "nothing", PrSortField::created, true), QStringList());

    // Equal keys keep their order ascending and are reversed as a whole descending.
    const QList<ReviewRequest> same{makeRequest("o/r", 1, 10), makeRequest("o/r", 2, 10)};
    // The second entry is rebuilt with the exact times of the first. Two calls of makeRequest may
    // read the clock at different moments, and then there would be no tie to test.
    QList<ReviewRequest> tie = same;
    tie[1] = ReviewRequest(2, "t", "o/r", "bob", same[0].createdAt(), same[0].updatedAt(), "u2", {},
                           false, 0, std::nullopt, false, ProviderType::github);
    QCOMPARE(keysOf(inbox::filterAndSort(tie, false, "", PrSortField::updated, true)),
             QStringList({"o/r#2", "o/r#1"}));
}

void TestReviewState::repoCountsAndAverageAge()
{
    // Request 4 has an approval and is left out of both results, so "o/one" counts 1 and not 2.
    // The busiest repository comes first.
    const QList<ReviewRequest> list{makeRequest("o/one", 1, 10), makeRequest("o/two", 2, 20),
                                    makeRequest("o/two", 3, 31), makeRequest("o/one", 4, 5, 1),
                                    makeRequest("o/three", 5, 1)};
    // Taken after the records, so each age is at least its whole minutes.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QList<QPair<QString, qint64>> expected{{"o/two", 2}, {"o/one", 1}, {"o/three", 1}};
    QCOMPARE(inbox::actionableByRepo(list), expected);
    // (10 + 20 + 31 + 1) / 4 = 15.5, remainder dropped.
    QCOMPARE(inbox::averageActionableAgeMinutes(list, now), 15);
    // An empty list must give 0; an average without this case would divide by zero.
    QCOMPARE(inbox::averageActionableAgeMinutes({}, now), 0);
}

void TestReviewState::startsEmptyWithoutAccounts()
{
    Fixture f;
    // Checked before the event loop has run: the state reports loading from the start, so a view
    // does not show an empty inbox as the final answer.
    QVERIFY(f.state->isLoading());
    QTRY_VERIFY(!f.state->isInitializing());
    QVERIFY(!f.state->isConfigured());
    QVERIFY(!f.state->isLoading());
    QVERIFY(!f.state->activeAccount());
    QVERIFY(f.state->inbox().pendingReviews().isEmpty());
    QVERIFY(f.state->filteredReviews().isEmpty());
    // Adding the counters tests them in one step. Counts do not go below zero, so a sum of 0 means
    // that they are zero one by one.
    QCOMPARE(f.state->inbox().pendingCount() + f.state->inbox().urgentCount() +
                 f.state->inbox().completedThisSession() + f.state->inbox().issueCount() +
                 f.state->inbox().approvedCount(),
             0);
    QCOMPARE(f.state->inbox().actionableAgeBuckets(), (std::array<qint64, 4>{0, 0, 0, 0}));
    QCOMPARE(f.state->inbox().avgActionableAge().count(), 0);
    QVERIFY(f.pool.made.isEmpty());
}

void TestReviewState::unknownActiveIdFallsBackToFirstAccount()
{
    // The stored active id "gone" belongs to neither account, which forces the choice of a
    // fallback.
    Fixture f({gitHubAccount("a1"), gitHubAccount("a2")}, "gone");
    // The account id becomes part of the key, so the keys checked below prove whose inbox is
    // shown.
    f.setup = [](ScriptedProvider &p, const AccountConfig &account) {
        p.pending = {makeRequest(account.id() + "/repo", 1, 10)};
    };
    f.waitConnected(2);
    QCOMPARE(f.state->activeAccount()->id(), QStringLiteral("a1"));
    QCOMPARE(f.state->activeAccountId(), std::optional<QString>("a1"));
    QCOMPARE(keysOf(f.state->inbox().pendingReviews()), QStringList({"a1/repo#1"}));
    // Nothing is written for it: the stored id stays until the user chooses.
    QVERIFY(f.home.readConfig().contains("\"gone\""));
}

// A request counts as completed when an earlier list had it and a newer one lacks it. Here 1 and 3
// leave and 2 stays, which makes 2.
void TestReviewState::completedCountsRequestsThatLeft()
{
    Fixture f({gitHubAccount("a1")});
    f.setup = [](ScriptedProvider &p, const AccountConfig &) {
        p.pending = {makeRequest("o/r", 1, 30), makeRequest("o/r", 2, 20),
                     makeRequest("o/r", 3, 10)};
    };
    f.waitConnected(1);
    // The first list has nothing before it to compare with, so it completes nothing.
    QCOMPARE(f.state->inbox().completedThisSession(), 0);
    auto provider = f.pool.forAccount("a1");
    provider->pending = {makeRequest("o/r", 2, 20)};
    runTask(f.state->refreshAccount("a1"));
    QCOMPARE(f.state->inbox().completedThisSession(), 2);
    QCOMPARE(keysOf(f.state->inbox().pendingReviews()), QStringList({"o/r#2"}));
    // A request that comes back and leaves again counts once more; one that stays, never.
    runTask(f.state->refreshAccount("a1"));
    QCOMPARE(f.state->inbox().completedThisSession(), 2);
    QVERIFY(f.state->inbox().lastRefresh());
}

void TestReviewState::boardRequestsMergeWithoutDuplicates()
{
    // Board requests need both the project and a status filter on the account; they are set here
    // before the state starts.
    AccountConfig account =
        gitHubAccount("a1").withProjectConfig("org", 5).withBoardFilter("Review");
    Fixture f({account});
    f.setup = [](ScriptedProvider &p, const AccountConfig &) {
        p.pending = {makeRequest("o/r", 1, 30), makeRequest("o/r", 3, 10)};
        p.boardPrs = {makeRequest("o/r", 3, 10, 0, true), makeRequest("o/r", 2, 20, 0, true)};
        p.projectItems = {ProjectBoardItem("Item", "o/r", "Issue", "Todo", "https://x/i/1")};
        p.statusOptions = QStringList{"Todo", "Review"};
    };
    f.waitConnected(1);
    // Request 3 is in both lists and appears once, and the merged list is sorted by age: 30, 20
    // and 10 minutes. The copy from the direct list wins, as the check of fromBoard on index 2
    // shows, so just request 2 counts as board-only.
    QCOMPARE(keysOf(f.state->inbox().pendingReviews()), QStringList({"o/r#1", "o/r#2", "o/r#3"}));
    QCOMPARE(f.state->inbox().boardOnlyCount(), 1);
    QCOMPARE(f.state->inbox().directCount(), 2);
    QVERIFY(f.state->inbox().pendingReviews()[1].fromBoard());
    QVERIFY(!f.state->inbox().pendingReviews()[2].fromBoard());
    QCOMPARE(f.state->inbox().projectItems().size(), 1);
    // Waited for, because waitConnected says nothing about the status options, which can arrive
    // after the lists.
    QTRY_COMPARE(f.state->inbox().boardStatusOptions(), QStringList({"Todo", "Review"}));
}

void TestReviewState::failedBoardFetchKeepsBoardRequests()
{
    AccountConfig account =
        gitHubAccount("a1").withProjectConfig("org", 5).withBoardFilter("Review");
    Fixture f({account});
    f.setup = [](ScriptedProvider &p, const AccountConfig &) {
        p.pending = {makeRequest("o/r", 1, 30)};
        p.boardPrs = {makeRequest("o/r", 2, 20, 0, true)};
    };
    f.waitConnected(1);
    auto provider = f.pool.forAccount("a1");
    // A failed fetch is no answer. If it were read as an empty column, request 2 would vanish and
    // be counted as completed although nobody reviewed it.
    provider->boardPrsFail = true;
    runTask(f.state->refreshAccount("a1"));
    QCOMPARE(keysOf(f.state->inbox().pendingReviews()), QStringList({"o/r#1", "o/r#2"}));
    QCOMPARE(f.state->inbox().completedThisSession(), 0);
    // An answered but empty column does remove them.
    provider->boardPrsFail = false;
    provider->boardPrs.clear();
    runTask(f.state->refreshAccount("a1"));
    QCOMPARE(keysOf(f.state->inbox().pendingReviews()), QStringList({"o/r#1"}));
    // Now the host has really answered without request 2, so its leaving counts.
    QCOMPARE(f.state->inbox().completedThisSession(), 1);
}

void TestReviewState::overlappingRefreshesKeepNewestAnswer()
{
    Fixture f({gitHubAccount("a1")});
    f.setup = [](ScriptedProvider &p, const AccountConfig &) {
        p.pending = {makeRequest("o/r", 1, 30), makeRequest("o/r", 2, 20),
                     makeRequest("o/r", 3, 10)};
    };
    f.waitConnected(1);
    auto provider = f.pool.forAccount("a1");

    // A slow refresh still sees request 3, which the user then reviews.
    provider->pendingDelay = std::chrono::milliseconds(300);
    // A QCoro task starts running when it is created, so this refresh is under way with the 300 ms
    // delay and the longer list before the next lines change the provider. Moving them up would
    // remove the overlap.
    QCoro::Task<void> slow = f.state->refreshAccount("a1");
    provider->pendingDelay = std::chrono::milliseconds(0);
    provider->pending = {makeRequest("o/r", 1, 30), makeRequest("o/r", 2, 20)};
    QCoro::Task<void> fast = f.state->refreshAccount("a1");
    runTask(std::move(fast));
    QCOMPARE(keysOf(f.state->inbox().pendingReviews()), QStringList({"o/r#1", "o/r#2"}));
    QCOMPARE(f.state->inbox().completedThisSession(), 1);
    // The slow refresh is still running here. The spinner follows the newest refresh, so an
    // outdated one does not keep it turning.
    QVERIFY(!f.state->isLoading());
    runTask(std::move(slow));
    // The stale answer neither brings request 3 back nor counts anything twice.
    QCOMPARE(keysOf(f.state->inbox().pendingReviews()), QStringList({"o/r#1", "o/r#2"}));
    QCOMPARE(f.state->inbox().completedThisSession(), 1);
    // One more refresh with the same list shows that the late answer did not become the base for
    // the next comparison; otherwise request 3 would count as completed again.
    runTask(f.state->refreshAccount("a1"));
    QCOMPARE(f.state->inbox().completedThisSession(), 1);

    // While the newest refresh runs, the account shows as loading.
    provider->pendingDelay = std::chrono::milliseconds(200);
    QCoro::Task<void> running = f.state->refreshAccount("a1");
    QVERIFY(f.state->isLoading());
    runTask(std::move(running));
    QVERIFY(!f.state->isLoading());
}

void TestReviewState::refreshErrorKeepsLists()
{
    Fixture f({gitHubAccount("a1")});
    f.setup = [](ScriptedProvider &p, const AccountConfig &) {
        p.pending = {makeRequest("o/r", 1, 30)};
    };
    f.waitConnected(1);
    auto provider = f.pool.forAccount("a1");
    provider->pendingFailure = QStringLiteral("Connection refused");
    runTask(f.state->refreshAccount("a1"));
    QCOMPARE(f.state->inbox().error(), std::optional<QString>(QStringLiteral(
                                           "🌐 Netzwerkfehler – Internetverbindung prüfen.")));
    // The error is shown beside the old list and does not replace it. Clearing the list would also
    // make the requests look completed.
    QCOMPARE(keysOf(f.state->inbox().pendingReviews()), QStringList({"o/r#1"}));
    provider->pendingFailure.reset();
    runTask(f.state->refreshAccount("a1"));
    // The next refresh that succeeds takes the error away.
    QVERIFY(!f.state->inbox().error());
}

void TestReviewState::ciStatusFetchedOncePerFinalKey()
{
    Fixture f({gitHubAccount("a1")});
    f.setup = [](ScriptedProvider &p, const AccountConfig &) {
        // Three cases: head "h1" gets a final status, head "h2" one that still runs, and request 3
        // comes from the board. The status keys below join the request key and the head, as in
        // "o/r#1@h1".
        p.pending = {makeRequest("o/r", 1, 30, 0, false, "h1"),
                     makeRequest("o/r", 2, 20, 0, false, "h2"), makeRequest("o/r", 3, 10, 0, true)};
        p.ciStatuses.insert("o/r#1@h1", CiStatus(CiState::success, 3, 0));
        p.ciStatuses.insert("o/r#2@h2", CiStatus(CiState::running, 3, 0));
    };
    f.waitConnected(1);
    auto provider = f.pool.forAccount("a1");
    // Once this status is known, the questions of start-up have been answered and the counts
    // further down have a fixed base.
    QTRY_VERIFY(f.state->inbox().ciStatusFor(f.state->inbox().pendingReviews()[1]).has_value());
    QCOMPARE(f.state->inbox().ciStatusFor(f.state->inbox().pendingReviews()[0])->state(),
             CiState::success);
    // Two overlapping refreshes: the final status is never asked again, the running one
    // once per refresh, the board-only request never.
    QCoro::Task<void> first = f.state->refreshAccount("a1");
    QCoro::Task<void> second = f.state->refreshAccount("a1");
    runTask(std::move(first));
    runTask(std::move(second));
    // Start-up asked once. The two overlapping refreshes together add one question and not two, so
    // the sum is 2.
    QTRY_COMPARE(provider->calls.ciByKey.value("o/r#2@h2"), 2);
    // Gives a question that should not be sent the time to arrive before the counts are read.
    QTest::qWait(50);
    QCOMPARE(provider->calls.ciByKey.value("o/r#1@h1"), 1);
    // Two keys were asked about, which means that the board request caused no question.
    QCOMPARE(provider->calls.ciByKey.size(), 2);
    QVERIFY(!f.state->inbox().ciStatusFor(f.state->inbox().pendingReviews()[2]));
    // A new head commit is a new key.
    provider->pending[0] = makeRequest("o/r", 1, 30, 0, false, "h1b");
    runTask(f.state->refreshAccount("a1"));
    QTRY_COMPARE(provider->calls.ciByKey.value("o/r#1@h1b"), 1);
}

void TestReviewState::ciRequestsAreBudgetedAndOnlyListedHeadsKept()
{
    Fixture f({gitHubAccount("a1")});
    f.setup = [](ScriptedProvider &p, const AccountConfig &) {
        // Ages run from 499 minutes for request 1 down to 380 for request 120, so request 1 stands
        // first in the list. It alone gets a final status, which leaves 119 heads that may be
        // asked again.
        for (int i = 1; i <= 120; ++i)
            p.pending.append(
                makeRequest("o/r", i, 500 - i, 0, false, QStringLiteral("h%1").arg(i)));
        p.ciStatuses.insert("o/r#1@h1", CiStatus(CiState::success, 1, 0));
        // The delay keeps questions open long enough to overlap. Without it the highest number in
        // flight would say nothing about the limit.
        p.ciDelay = std::chrono::milliseconds(5);
    };
    f.waitConnected(1);
    auto provider = f.pool.forAccount("a1");
    // The number in flight can touch 0 between two questions, so a short wait follows to let a
    // next one start.
    const auto roundEnds = [&] {
        QTRY_COMPARE(provider->ciInFlight, 0);
        QTest::qWait(30);
    };
    // Returns the sum of the questions and the highest number for a single head. The second value
    // shows whether some heads were asked too often while others waited.
    const auto asked = [&] {
        int calls = 0;
        int most = 0;
        for (int count : provider->calls.ciByKey) {
            calls += count;
            most = std::max(most, count);
        }
        return std::pair(calls, most);
    };
    // Every head is asked once, a few at a time.
    QTRY_COMPARE(provider->calls.ciByKey.size(), 120);
    roundEnds();
    // The first round has no budget of 50: each of the 120 heads gets its one question.
    QCOMPARE(asked(), std::pair(120, 1));
    // More than one at a time proves that questions run in parallel, and 4 is the upper bound.
    QVERIFY2(provider->ciMostInFlight > 1 && provider->ciMostInFlight <= 4,
             qPrintable(QString::number(provider->ciMostInFlight)));
    // Each poll asks at most 50 of the heads whose status may still change, in turn; the
    // final one never again.
    for (int poll = 0; poll < 2; ++poll) {
        runTask(f.state->refreshAccount("a1"));
        roundEnds();
    }
    // 120 from the first round and two polls of 50 make 220. Both polls together reach 100 of the
    // 119 open heads, so no head passes 2; had the second poll taken the same 50 again, the
    // highest count would be 3.
    QCOMPARE(asked(), std::pair(220, 2));
    QCOMPARE(provider->calls.ciByKey.value("o/r#1@h1"), 1);

    // Statuses of heads that left the list are dropped.
    const ReviewRequest oldHead = f.state->inbox().pendingReviews()[0];
    QVERIFY(f.state->inbox().ciStatusFor(oldHead).has_value());
    // Same request and age under a new head, so the old key is no longer listed and its status
    // must go.
    provider->pending = {makeRequest("o/r", 1, 499, 0, false, "h1b")};
    runTask(f.state->refreshAccount("a1"));
    QVERIFY(!f.state->inbox().ciStatusFor(oldHead).has_value());
    QTRY_VERIFY(f.state->inbox().ciStatusFor(f.state->inbox().pendingReviews()[0]).has_value());
}

void TestReviewState::pollingRefreshesEveryAccount()
{
    // An interval of 40 ms lets several polls happen while the test waits.
    Fixture f({gitHubAccount("a1"), gitHubAccount("a2")}, "a1", std::chrono::milliseconds(40));
    f.waitConnected(2);
    // The inactive account is polled too.
    QTRY_VERIFY(f.pool.forAccount("a2")->calls.pending >= 3);
    QTRY_VERIFY(f.pool.forAccount("a1")->calls.pending >= 3);
    // Removing an account stops its timer and closes its client.
    auto removed = f.pool.forAccount("a2");
    // The client pointer was copied before this call. It keeps the client alive after the state
    // lets go of it, so its flag and counters can still be read.
    runTask(f.state->removeAccount("a2"));
    QVERIFY(removed->disposed);
    const int calls = removed->calls.pending;
    // Long enough for three more polls at 40 ms; a timer left running would raise the count.
    QTest::qWait(150);
    QCOMPARE(removed->calls.pending, calls);
}

void TestReviewState::pollingStartsBeforeTheFirstAnswers()
{
    Fixture f({gitHubAccount("a1")}, {}, std::chrono::milliseconds(40));
    f.setup = [](ScriptedProvider &p, const AccountConfig &) {
        // An hour is longer than the test runs, so for this test the lookup does not finish.
        p.usernameDelay = std::chrono::hours(1);
    };
    // waitConnected does not fit here, since it also waits for the end of start-up, and the test
    // must not depend on that while the lookup hangs.
    QTRY_COMPARE(int(f.pool.made.size()), 1);
    // The user lookup never answers, yet the account is polled.
    QTRY_VERIFY(f.pool.forAccount("a1")->calls.pending >= 3);
    // The name is still unknown, which proves that the polls above did not wait for it.
    QVERIFY(!f.state->accountUsernames().value("a1"));
}

void TestReviewState::hostSlowerThanThePollStillUpdates()
{
    TempHome home;
    std::atomic<int> requests{1}; // read by the server's thread
    // Declared after the counter that a handler refers to, so the server is destroyed first and
    // the handler cannot read a counter that is gone.
    FakeHttpServer server;
    serveGitLab(server, "wanda", nlohmann::json::array());
    // Replaces the empty list set up by serveGitLab. The handler reads the counter for each
    // request, so the list can grow while the state is polling.
    server.on("GET", "/api/v4/merge_requests", [&requests](const test::RecordedRequest &) {
        nlohmann::json list = nlohmann::json::array();
        for (int iid = 1; iid <= requests; ++iid)
            list.push_back(mergeRequestJson(iid, "team/app", "https://w.test"));
        FakeResponse response = FakeResponse::json(list.dump());
        // Six polls of 40 ms fall into one such answer. If a newer poll made the running one
        // worthless, no answer would ever be used.
        response.delay = std::chrono::milliseconds(250);
        return response;
    });
    auto state = stateWithRealClients(
        home, {AccountConfig("g1", "Work", ProviderType::gitlab, "glpat-x", server.baseUrl())},
        "g1", std::chrono::milliseconds(40));
    QTRY_COMPARE(state->inbox().pendingCount(), 1);

    // Every answer takes longer than the poll interval; a later one still lands and the
    // spinner stops.
    bool updatedAndIdle = false;
    // The moment with the new list and no loading can be short, as the next poll starts soon
    // after. It is caught inside the signal, because the repeated checks of QTRY could miss it.
    QObject::connect(state.get(), &ReviewState::changed, state.get(), [&] {
        if (state->inbox().pendingCount() == 2 && !state->isLoading())
            updatedAndIdle = true;
    });
    requests = 2;
    QTRY_VERIFY(updatedAndIdle);
    QVERIFY(!state->inbox().error());
}

void TestReviewState::selectionSupersededWhileLoading()
{
    Fixture f({gitHubAccount("a1")});
    f.waitConnected(1);
    auto provider = f.pool.forAccount("a1");
    const ReviewRequest first = makeRequest("o/r", 1, 10);
    const ReviewRequest second = makeRequest("o/r", 2, 10);
    provider->files = {PrFile("first.cpp", std::nullopt, "modified", 1, 0, {})};
    provider->filesDelay = std::chrono::milliseconds(250);
    // Starts loading with the first file list and a delay of 250 ms. The provider is changed
    // afterwards, so the second selection gets its own files at once.
    QCoro::Task<void> slow = f.state->selectPr(first);
    QVERIFY(f.state->isLoadingFiles());
    provider->files = {PrFile("second.cpp", std::nullopt, "modified", 1, 0, {})};
    provider->filesDelay = std::chrono::milliseconds(0);
    runTask(f.state->selectPr(second));
    // Waiting for the older load to finish gives its late answer the chance to overwrite the
    // files, which the checks below rule out.
    runTask(std::move(slow));
    QCOMPARE(f.state->selectedPr()->number(), 2);
    QCOMPARE(f.state->prFiles().size(), 1);
    QCOMPARE(f.state->prFiles().first().filename(), QStringLiteral("second.cpp"));
    // The flag belongs to the selection shown, and the end of the older load must not leave it
    // set.
    QVERIFY(!f.state->isLoadingFiles());

    // Selecting the same request again does nothing; selecting none clears.
    const int loads = provider->calls.prFiles;
    runTask(f.state->selectPr(second));
    // The call counter proves that the files were not fetched again.
    QCOMPARE(provider->calls.prFiles, loads);
    runTask(f.state->selectPr(std::nullopt));
    QVERIFY(!f.state->selectedPr());
    QVERIFY(f.state->prFiles().isEmpty());

    provider->filesFailure = QStringLiteral("Dateien konnten nicht geladen werden (500)");
    runTask(f.state->selectPr(first));
    // The service's text is passed on behind a fixed prefix and "Exception: ", without the
    // rewording that refresh errors get.
    QCOMPARE(f.state->diffError(),
             std::optional<QString>("Diff konnte nicht geladen werden: Exception: Dateien konnten "
                                    "nicht geladen werden (500)"));
}

void TestReviewState::selectionFollowsRefreshButKeepsCommits()
{
    Fixture f({gitHubAccount("a1")});
    f.setup = [](ScriptedProvider &p, const AccountConfig &) {
        p.pending = {makeRequest("o/r", 1, 10, 0, false, "old-head")};
    };
    f.waitConnected(1);
    auto provider = f.pool.forAccount("a1");
    runTask(f.state->selectPr(f.state->inbox().pendingReviews().first()));
    // The same request comes back with one approval and a new head, as after a push during the
    // review.
    provider->pending = {
        makeRequest("o/r", 1, 10, 1, false, "new-head", ProviderType::github, "carol")};
    runTask(f.state->refreshAccount("a1"));
    QCOMPARE(f.state->selectedPr()->approvalCount(), 1);
    // The approval count follows the refresh and the head does not: the files on screen were
    // loaded for the old commit, and comments must point at that one.
    QCOMPARE(f.state->selectedPr()->headSha(), std::optional<QString>("old-head"));

    // A board-only request gets its head resolved, and a refresh does not take it away.
    provider->headSha = QStringLiteral("resolved");
    provider->pending.append(makeRequest("o/r", 9, 5, 0, true));
    runTask(f.state->refreshAccount("a1"));
    // With an age of 5 minutes the board request is the newest, so it is the last in the list.
    // Selecting it is what resolves its head.
    runTask(f.state->selectPr(f.state->inbox().pendingReviews().last()));
    QCOMPARE(f.state->selectedPr()->headSha(), std::optional<QString>("resolved"));
    runTask(f.state->refreshAccount("a1"));
    // The list entry still has no head. Taking it over as it is would erase the resolved one and
    // make line comments impossible.
    QCOMPARE(f.state->selectedPr()->headSha(), std::optional<QString>("resolved"));
}

void TestReviewState::selectionStaysWithItsAccount()
{
    Fixture f({gitHubAccount("a1"), gitHubAccount("a2")}, "a1");
    f.waitConnected(2);
    auto one = f.pool.forAccount("a1");
    auto two = f.pool.forAccount("a2");
    // Selected while "a1" is active, which ties the selection to that account although the request
    // is in neither list.
    runTask(f.state->selectPr(makeRequest("o/r", 4, 10)));
    f.state->switchAccount("a2");
    QCOMPARE(f.state->activeAccountId(), std::optional<QString>("a2"));
    runTask(f.state->submitReview("LGTM", ReviewEvent::approve));
    // The review goes to the account the request was selected in, not to the one active now.
    // Otherwise it would be posted under another user's name.
    QCOMPARE(one->reviewsPosted, QStringList({"o/r#4:LGTM"}));
    QVERIFY(two->reviewsPosted.isEmpty());
    QVERIFY(runTask(f.state->submitLineComment(LineComment("a.cpp", 3, "nit", false))));
    QCOMPARE(one->calls.lineComment, 1);
    QCOMPARE(two->calls.lineComment, 0);
    // The refresh after the review is that account's.
    QTRY_VERIFY(one->calls.pending >= 2);

    // Removes the account that owns the selection while the other one stays connected.
    runTask(f.state->removeAccount("a1"));
    runTask(f.state->submitReview("again", ReviewEvent::comment));
    QCOMPARE(f.state->submitError(),
             std::optional<QString>("Einreichen fehlgeschlagen: Exception: Kein aktiver Account"));
    QVERIFY(!runTask(f.state->submitLineComment(LineComment("a.cpp", 3, "nit", false))));
    QCOMPARE(f.state->commentError(),
             std::optional<QString>("Kommentar fehlgeschlagen: Exception: Kein aktiver Account"));
    // With the owner gone, submitting fails with a message. It must not fall back to the account
    // that is left.
    QCOMPARE(two->calls.submitReview + two->calls.lineComment, 0);
    // Reading a file has no error text of its own; it answers with nothing.
    QCOMPARE(runTask(f.state->getFileContent("a.cpp")), std::optional<QString>());
}

void TestReviewState::sameRequestInTwoAccountsIsSelectedPerAccount()
{
    TempHome home;
    FakeHttpServer server;
    // Both accounts use this one server, so the same merge request appears under the same key in
    // either inbox.
    serveGitLab(server, "wanda",
                nlohmann::json::array({mergeRequestJson(7, "team/app", "https://w.test")}));
    server.on("GET", "/api/v4/projects/team/app/merge_requests/7/changes",
              FakeResponse::json(changesJson({"a.cpp"}, "head7").dump()));
    const AccountConfig one("a1", "@wanda", ProviderType::gitlab, "glpat-one", server.baseUrl());
    const AccountConfig two("a2", "@wanda-bot", ProviderType::gitlab, "glpat-two",
                            server.baseUrl());
    auto state = stateWithRealClients(home, {one, two}, "a1");
    QTRY_COMPARE(state->inbox().pendingCount(), 1);
    runTask(state->selectPr(state->inbox().pendingReviews().first()));
    QCOMPARE(state->selectionAccount()->id(), QStringLiteral("a1"));

    // The same request's tile in the other account selects it there.
    state->switchAccount("a2");
    QTRY_COMPARE(state->inbox().pendingCount(), 1);
    // The request key alone would match here. The selection compares the account too.
    QVERIFY(!state->isSelected(state->inbox().pendingReviews().first()));
    runTask(state->selectPr(state->inbox().pendingReviews().first()));
    // The selection key puts the account id in front of the request key, which keeps the two tiles
    // apart.
    QCOMPARE(state->selectionKey(), QStringLiteral("a2|team/app#7"));
    QCOMPARE(state->selectionAccount()->alias(), QStringLiteral("@wanda-bot"));
    QVERIFY(state->isSelected(state->inbox().pendingReviews().first()));
    QCOMPARE(state->prFiles().size(), 1);

    runTask(state->submitReview("", ReviewEvent::approve));
    QVERIFY2(!state->submitError(), qPrintable(state->submitError().value_or("")));
    const auto approvals = server.requestsTo("/api/v4/projects/team/app/merge_requests/7/approve");
    QCOMPARE(int(approvals.size()), 1);
    // The address is the same for both accounts, so the token is the proof of which one approved.
    QCOMPARE(approvals[0].header("PRIVATE-TOKEN"), std::string("glpat-two"));
}

void TestReviewState::submitStateBelongsToItsRequest()
{
    TempHome home;
    FakeHttpServer server;
    // Created on 4 and 7 May, so request 4 is at index 0 and request 7 at index 1.
    serveGitLab(server, "wanda",
                nlohmann::json::array({mergeRequestJson(4, "team/app", "https://w.test"),
                                       mergeRequestJson(7, "team/app", "https://w.test")}));
    server.on("GET", "/api/v4/projects/team/app/merge_requests/\\d+/changes",
              FakeResponse::json(changesJson({"a.cpp"}, "head").dump()));
    // Registered after the general approve route of serveGitLab, so this refusal holds for request
    // 4 and the delayed answer below for request 7.
    server.on("POST", "/api/v4/projects/team/app/merge_requests/4/approve",
              FakeResponse::json(R"({"message":"403 Forbidden"})", 403));
    FakeResponse slowApproval = FakeResponse::json(R"({"approved":true})", 201);
    slowApproval.delay = std::chrono::milliseconds(800);
    server.on("POST", "/api/v4/projects/team/app/merge_requests/7/approve", slowApproval);
    auto state = stateWithRealClients(
        home, {AccountConfig("g1", "Work", ProviderType::gitlab, "glpat-x", server.baseUrl())},
        "g1");
    QTRY_COMPARE(state->inbox().pendingCount(), 2);
    // Copies, because the refresh after a submission may replace the list entries while the test
    // still uses these two.
    const ReviewRequest four = state->inbox().pendingReviews().at(0);
    const ReviewRequest seven = state->inbox().pendingReviews().at(1);
    QCOMPARE(four.number(), 4);

    // A failed approval stays with its request.
    runTask(state->selectPr(four));
    runTask(state->submitReview("", ReviewEvent::approve));
    // Kept to compare later: the message must be the same when its request is selected again.
    const std::optional<QString> refused = state->submitError();
    QVERIFY(refused && refused->startsWith("Einreichen fehlgeschlagen: Exception: "));
    runTask(state->selectPr(seven));
    QVERIFY(!state->submitError());

    // While the approval of one request is on its way, another can be sent.
    QCoro::Task<void> approving = state->submitReview("", ReviewEvent::approve);
    QVERIFY(state->isSubmitting());
    runTask(state->selectPr(four));
    // The busy flag is read for the selected request, so request 4 can be submitted although
    // request 7 is still on its way.
    QVERIFY(!state->isSubmitting());
    // The old refusal returns with its request and was not cleared by the submission for the other
    // one.
    QCOMPARE(state->submitError(), refused);
    runTask(state->submitReview("Bitte Tests ergänzen", ReviewEvent::comment));
    // A submission that succeeds clears the earlier error of the same request.
    QVERIFY(!state->submitError());
    QCOMPARE(int(server.requestsTo("/api/v4/projects/team/app/merge_requests/4/notes").size()), 1);
    // Writes to one host go out one after another: the approval sent first has landed.
    runTask(state->selectPr(seven));
    // Back on request 7, the flag and the error checked next are its own and show how the approval
    // ended.
    runTask(std::move(approving));
    QVERIFY(!state->isSubmitting());
    QVERIFY(!state->submitError());
    QCOMPARE(int(server.requestsTo("/api/v4/projects/team/app/merge_requests/7/approve").size()),
             1);
}

void TestReviewState::failedLoadLoadsAgainWhenSelectedAgain()
{
    TempHome home;
    FakeHttpServer server;
    serveGitLab(server, "wanda",
                nlohmann::json::array({mergeRequestJson(7, "team/app", "https://w.test")}));
    server.on("GET", "/api/v4/projects/team/app/merge_requests/7/changes",
              FakeResponse::json(R"({"message":"500 Internal Server Error"})", 500));
    auto state = stateWithRealClients(
        home, {AccountConfig("g1", "Work", ProviderType::gitlab, "glpat-x", server.baseUrl())},
        "g1");
    QTRY_COMPARE(state->inbox().pendingCount(), 1);
    const ReviewRequest request = state->inbox().pendingReviews().first();
    // The first load fails with 500, so the request is selected but has no files.
    runTask(state->selectPr(request));
    QVERIFY(state->diffError());

    server.on("GET", "/api/v4/projects/team/app/merge_requests/7/changes",
              FakeResponse::json(changesJson({"a.cpp", "b.cpp"}, "head7").dump()));
    // Selecting a request that is already selected normally does nothing. The earlier failure
    // makes the difference here, and it is how a user tries again.
    runTask(state->selectPr(request));
    QVERIFY2(!state->diffError(), qPrintable(state->diffError().value_or("")));
    QCOMPARE(state->prFiles().size(), 2);
    // One failed load and one good one; the count stays at 2 after the third selection below.
    QCOMPARE(int(server.requestsTo("/api/v4/projects/team/app/merge_requests/7/changes").size()),
             2);
    // Loaded, selecting it again does nothing.
    runTask(state->selectPr(request));
    QCOMPARE(int(server.requestsTo("/api/v4/projects/team/app/merge_requests/7/changes").size()),
             2);
}

void TestReviewState::viewedCountOnlyCountsCurrentFiles()
{
    // The home must exist before the marks file is written, and the file before the state starts,
    // since it is meant to be found as stored data from an earlier run.
    TempHome home;
    FakeHttpServer server;
    serveGitLab(server, "wanda",
                nlohmann::json::array({mergeRequestJson(7, "team/app", "https://w.test")}));
    server.on("GET", "/api/v4/projects/team/app/merge_requests/7/changes",
              FakeResponse::json(changesJson({"src/renamed.cpp"}, "head7").dump()));
    // A mark of the path the file had before it was renamed, never pruned.
    QDir(home.path()).mkpath(".qel");
    QFile marks(home.path() + "/.qel/viewed_files.json");
    QVERIFY(marks.open(QIODevice::WriteOnly));
    marks.write(R"({"team/app#7": ["src/old_name.cpp"]})");
    marks.close();
    auto state = stateWithRealClients(
        home, {AccountConfig("g1", "Work", ProviderType::gitlab, "glpat-x", server.baseUrl())},
        "g1");
    QTRY_COMPARE(state->inbox().pendingCount(), 1);
    runTask(state->selectPr(state->inbox().pendingReviews().first()));
    // The old mark is loaded and kept as it is, so a question about this exact path is answered
    // with yes.
    QTRY_VERIFY(state->isFileViewed("src/old_name.cpp"));
    // The count looks at the files of the loaded diff, and the marked path is not among them.
    // Counting stored marks would give 1 viewed file before the user has seen any.
    QCOMPARE(state->viewedFileCount(), 0);
    state->toggleFileViewed("src/renamed.cpp");
    // Two marks are stored now, one of them for a current file.
    QCOMPARE(state->viewedFileCount(), 1);
}

void TestReviewState::lineCommentNeedsHeadCommit()
{
    Fixture f({gitHubAccount("a1")});
    f.waitConnected(1);
    auto provider = f.pool.forAccount("a1");
    // With nothing selected there is no request to attach an error to: the call answers false and
    // sets no message.
    QVERIFY(!runTask(f.state->submitLineComment(LineComment("a.cpp", 1, "x", false))));
    QVERIFY(!f.state->commentError());
    // The request comes from the board, and the provider has no head to resolve it with, so the
    // selection is left without a commit.
    runTask(f.state->selectPr(makeRequest("o/r", 9, 5, 0, true)));
    QVERIFY(!runTask(f.state->submitLineComment(LineComment("a.cpp", 1, "x", false))));
    QCOMPARE(f.state->commentError(),
             std::optional<QString>(QStringLiteral("Kein Commit-SHA verfügbar — PR neu laden")));
    // The missing commit is noticed before the provider is called.
    QCOMPARE(provider->calls.lineComment, 0);

    runTask(f.state->selectPr(makeRequest("o/r", 10, 5)));
    // The same scripted failure meets the line comment and the review, and each has its own error
    // text and prefix.
    provider->submitFailure = QStringLiteral("Kommentar abgelehnt (422)");
    QVERIFY(!runTask(f.state->submitLineComment(LineComment("a.cpp", 1, "x", false))));
    QCOMPARE(
        f.state->commentError(),
        std::optional<QString>("Kommentar fehlgeschlagen: Exception: Kommentar abgelehnt (422)"));
    runTask(f.state->submitReview("no", ReviewEvent::requestChanges));
    QCOMPARE(
        f.state->submitError(),
        std::optional<QString>("Einreichen fehlgeschlagen: Exception: Kommentar abgelehnt (422)"));
    // A failed submission must release the busy flag, or the user could not try again.
    QVERIFY(!f.state->isSubmitting());
}

void TestReviewState::viewedMarksAndFileContent()
{
    Fixture f({gitHubAccount("a1")});
    f.waitConnected(1);
    auto provider = f.pool.forAccount("a1");
    // Marks that the host already knows; they are read when the request is selected.
    provider->viewedStates = {{"a.cpp", true}, {"b.cpp", false}};
    provider->files = {PrFile("a.cpp", std::nullopt, "modified", 1, 0, {}),
                       PrFile("b.cpp", std::nullopt, "modified", 1, 0, {})};
    runTask(f.state->selectPr(makeRequest("o/r", 1, 5, 0, false, "head1")));
    // The marks come in separately from the files, so they may still be missing when the selection
    // task has ended.
    QTRY_VERIFY(f.state->isFileViewed("a.cpp"));
    QCOMPARE(f.state->viewedFileCount(), 1);
    f.state->toggleFileViewed("b.cpp");
    // Checked without waiting: a click shows at once, and the host is told afterwards.
    QVERIFY(f.state->isFileViewed("b.cpp"));
    QCOMPARE(f.state->viewedFileCount(), 2);
    QTRY_COMPARE(provider->viewedStates.value("b.cpp"), true);
    // The scripted client answers with path and commit, which shows that the content is read at
    // the head of the selected request.
    QCOMPARE(runTask(f.state->getFileContent("src/x.cpp")),
             std::optional<QString>("src/x.cpp@head1"));
}

void TestReviewState::addAccount()
{
    Fixture f;
    // Start-up has to be over first, so that the account list it loads does not mix with the
    // account added here.
    QTRY_VERIFY(!f.state->isInitializing());
    f.setup = [](ScriptedProvider &p, const AccountConfig &) {
        p.username = QStringLiteral("dora");
        p.pending = {makeRequest("g/p", 1, 5, 0, false, "h", ProviderType::gitlab)};
    };
    runTask(f.state->addAccount(ProviderType::gitlab, "glpat-1", std::nullopt,
                                QStringLiteral("https://git.example.test")));
    QCOMPARE(f.state->accounts().size(), 1);
    const AccountConfig added = f.state->accounts().first();
    // No alias was given, so the login found with the token becomes the name, with "@" in front.
    QCOMPARE(added.alias(), QStringLiteral("@dora"));
    QCOMPARE(added.baseUrl(), std::optional<QString>("https://git.example.test"));
    // The first account becomes the active one without a further step.
    QCOMPARE(f.state->activeAccountId(), std::optional<QString>(added.id()));
    QCOMPARE(f.state->accountUsernames().value(added.id()), std::optional<QString>("dora"));
    QCOMPARE(f.state->inbox().pendingCount(), 1);
    QVERIFY(f.home.readConfig().contains(added.id().toUtf8()));
    // The file refers to the account by its id, and the token belongs in the credential store. It
    // must not appear in the file as long as that store works.
    QVERIFY(!f.home.readConfig().contains("glpat-1"));

    // A second account keeps the active one; a GitHub account keeps its Enterprise
    // instance, and a blank address means the public service.
    runTask(f.state->addAccount(ProviderType::github, "ghp-2", QStringLiteral("Private"),
                                QStringLiteral(" https://ghe.example.test ")));
    QCOMPARE(f.state->accounts().size(), 2);
    QCOMPARE(f.state->accounts().last().alias(), QStringLiteral("Private"));
    // The address was typed with spaces around it and is stored without them.
    QCOMPARE(f.state->accounts().last().baseUrl(),
             std::optional<QString>("https://ghe.example.test"));
    runTask(f.state->addAccount(ProviderType::github, "ghp-3", QStringLiteral("Public"),
                                QStringLiteral("  ")));
    // Spaces alone count as no address, which is kept as an absent value and not as an empty
    // string.
    QCOMPARE(f.state->accounts().last().baseUrl(), std::nullopt);
    QCOMPARE(f.state->activeAccountId(), std::optional<QString>(added.id()));
}

void TestReviewState::addAccountFailures()
{
    Fixture f;
    QTRY_VERIFY(!f.state->isInitializing());
    f.setup = [](ScriptedProvider &p, const AccountConfig &) {
        // The token check fails, so the account is refused before something is stored.
        p.usernameFailure = QStringLiteral("Auth fehlgeschlagen (401)");
    };
    try {
        runTask(f.state->addAccount(ProviderType::github, "bad", std::nullopt, std::nullopt));
        // Reached if no exception was raised, which would otherwise let the test pass without
        // checking the text.
        QFAIL("no failure raised");
    } catch (const ServiceError &error) {
        // "Exception: " stands there twice, because the text of the inner failure is put into the
        // outer one as it is.
        QCOMPARE(error.text(), QStringLiteral("Exception: Auth fehlgeschlagen: Exception: Auth "
                                              "fehlgeschlagen (401)"));
    }
    // The client made for the check has no owner after the failure and must be closed.
    QVERIFY(f.pool.made.last().first->disposed);
    QVERIFY(!f.state->isConfigured());

    // The configuration cannot be written: the account is not kept.
    f.setup = nullptr;
    // Puts a directory in the place of the configuration file. It is not empty, so a file cannot
    // be moved over it and the save fails.
    QDir(f.home.path()).mkpath(".tarvel-review/config.json/blocked");
    try {
        runTask(f.state->addAccount(ProviderType::github, "good", std::nullopt, std::nullopt));
        QFAIL("no failure raised");
    } catch (const ServiceError &error) {
        QVERIFY2(error.text().startsWith("Exception: Konfiguration konnte nicht gespeichert"),
                 qPrintable(error.text()));
    }
    // The token itself was accepted this time. The account is taken back out of memory, so that
    // the list shown matches what is stored.
    QVERIFY(!f.state->isConfigured());
    QVERIFY(!f.state->activeAccountId());
    QVERIFY(f.pool.made.last().first->disposed);
}

void TestReviewState::removeAndSwitchRules()
{
    Fixture f({gitHubAccount("a1"), gitHubAccount("a2"), gitHubAccount("a3")}, "a2");
    f.waitConnected(3);
    // An unknown id is ignored and the active account stays.
    f.state->switchAccount("nobody");
    QCOMPARE(f.state->activeAccountId(), std::optional<QString>("a2"));
    f.state->switchAccount("a3");
    QCOMPARE(f.state->activeAccountId(), std::optional<QString>("a3"));
    // The file is written after switchAccount has returned, so the test waits for it.
    QTRY_VERIFY(f.home.readConfig().contains("\"active_account_id\": \"a3\""));

    runTask(f.state->removeAccount("a3"));
    // When the active account is removed, the first one left takes over, here "a1" and not its
    // neighbour "a2".
    QCOMPARE(f.state->activeAccountId(), std::optional<QString>("a1"));
    runTask(f.state->removeAccount("a2"));
    // Removing an account that is not active leaves the choice alone.
    QCOMPARE(f.state->activeAccountId(), std::optional<QString>("a1"));
    runTask(f.state->removeAccount("a1"));
    QVERIFY(!f.state->activeAccountId());
    QVERIFY(!f.state->isConfigured());
    // Without accounts the key is left out of the file altogether.
    QVERIFY(!f.home.readConfig().contains("active_account_id"));
}

void TestReviewState::primedLoginIsVerified()
{
    // An alias that starts with "@" is taken as a probable login, so the first client can begin
    // before the user lookup has answered. Here the guess "work" is wrong.
    Fixture f({gitHubAccount("a1", "@work")});
    f.setup = [](ScriptedProvider &p, const AccountConfig &) {
        p.username = "alice";
    };
    QTRY_VERIFY(!f.state->isInitializing());
    // The first client was primed from the alias, the check found the real login and a
    // client for it replaced the first one.
    QTRY_COMPARE(f.state->accountUsernames().value("a1"), std::optional<QString>("alice"));
    // Three clients for one account: one primed with "work", one without a name that asks the
    // host, and one primed with the true login "alice".
    QCOMPARE(f.pool.made.size(), 3);
    QCOMPARE(f.pool.made[0].second, std::optional<QString>("work"));
    QCOMPARE(f.pool.made[1].second, std::nullopt);
    QCOMPARE(f.pool.made[2].second, std::optional<QString>("alice"));
    // The client with the wrong name is closed, or two would go on polling for one account.
    QVERIFY(f.pool.made[0].first->disposed);
    QTRY_VERIFY(f.pool.made[2].first->calls.pending >= 1);
    // The state has to hand out the replacement and not the closed client.
    QCOMPARE(f.state->activeService(), std::shared_ptr<ProviderService>(f.pool.made[2].first));
}

void TestReviewState::projectBoardSettings()
{
    Fixture f({gitHubAccount("a1")});
    f.setup = [](ScriptedProvider &p, const AccountConfig &) {
        p.statusOptions = QStringList{"Todo", "In Review"};
    };
    f.waitConnected(1);
    auto provider = f.pool.forAccount("a1");
    runTask(f.state->setProjectConfig(7, QStringLiteral("acme")));
    QCOMPARE(f.state->projectNumber(), std::optional<qint64>(7));
    QCOMPARE(f.state->projectOwner(), std::optional<QString>("acme"));
    // The options are there when the task ends, because setting the project loads them as part of
    // it.
    QCOMPARE(f.state->inbox().boardStatusOptions(), QStringList({"Todo", "In Review"}));
    runTask(f.state->setBoardStatusFilter(QStringLiteral("In Review")));
    QCOMPARE(f.state->boardStatusFilter(), std::optional<QString>("In Review"));
    // Setting the filter fetches the board requests at once and does not wait for the next poll.
    QVERIFY(provider->calls.boardPrs >= 1);
    QVERIFY(f.home.readConfig().contains("\"board_status_filter\": \"In Review\""));
    // Confirming the same board keeps its filter.
    runTask(f.state->setProjectConfig(7, QStringLiteral("acme")));
    QCOMPARE(f.state->boardStatusFilter(), std::optional<QString>("In Review"));
    QCOMPARE(f.state->inbox().boardStatusOptions(), QStringList({"Todo", "In Review"}));
    // A new board clears the filter.
    runTask(f.state->setProjectConfig(std::nullopt, QStringLiteral("acme")));
    // The filter names a column of the old board and means nothing on another one, so it goes
    // together with the status options.
    QCOMPARE(f.state->boardStatusFilter(), std::nullopt);
    QCOMPARE(f.state->projectNumber(), std::nullopt);
    QVERIFY(f.state->inbox().boardStatusOptions().isEmpty());
}

void TestReviewState::credentialStoreNotice()
{
    TempHome home;
    // Reads and writes both fail, as on a system without a usable keyring.
    auto broken = std::make_unique<test::ScriptedCredentialStore>();
    broken->failReads = true;
    broken->failWrites = true;
    auto store = std::make_shared<FallbackCredentialStore>(std::move(broken));
    home.writeConfig(configWith({gitHubAccount("a1")}));
    ConfigService::setCredentialStore(store);
    ScriptedProviderPool pool;
    ReviewState::Options options;
    options.providerFactory = pool.factory();
    // Declared after the pool its factory comes from, so the state is destroyed first.
    ReviewState state(std::move(options));
    QTRY_VERIFY(!state.isInitializing());
    // The fallback keeps the program working, yet the state still reports the real store as
    // unavailable, so the user learns what happens to the tokens.
    QVERIFY(!state.credentialStoreAvailable());
    QVERIFY(state.credentialStoreNotice().has_value());
    QVERIFY(state.credentialStoreNotice()->contains("Tokens"));
}

namespace {

// A GitLab that knows two users by their tokens and answers 401 to anything else.
void serveGitLabByToken(FakeHttpServer &server, QStringList *tokensSeen)
{
    // Static, because the handler runs after this function has returned and still needs the lock.
    static std::mutex seenLock;
    const auto userOf = [](const test::RecordedRequest &request) -> std::optional<int> {
        const std::string token = request.header("private-token");
        if (token == "glpat-first")
            return 1;
        if (token == "glpat-second")
            return 2;
        return std::nullopt;
    };
    // One route for the whole API, so that no request can reach the server without its token being
    // recorded and checked.
    server.on("GET", "/api/v4/.*", [=](const test::RecordedRequest &request) {
        {
            // Held in its own block, so the lock is free again before the answer is built.
            std::lock_guard lock(seenLock);
            tokensSeen->append(QString::fromStdString(request.header("private-token")));
        }
        const auto user = userOf(request);
        // The token is checked before the path: even an empty list is refused to a request that
        // has no known token.
        if (!user)
            return FakeResponse::json(R"({"message":"401 Unauthorized"})", 401);
        if (request.path == "/api/v4/user")
            return FakeResponse::json(
                nlohmann::json{{"id", *user}, {"username", "user" + std::to_string(*user)}}.dump());
        return FakeResponse::json("[]");
    });
}

std::unique_ptr<ReviewState> startWithoutKeyring()
{
    // Each call makes a new failing store and a new state, so a second call acts like a restart.
    // Tokens that lived in memory alone would be gone.
    auto unreachable = std::make_unique<test::ScriptedCredentialStore>();
    unreachable->failReads = unreachable->failWrites = unreachable->failRemoves = true;
    ConfigService::setCredentialStore(
        std::make_shared<FallbackCredentialStore>(std::move(unreachable)));
    ReviewState::Options options;
    options.providerFactory = makeProviderFactory();
    return std::make_unique<ReviewState>(std::move(options));
}

} // namespace

void TestReviewState::withoutKeyringSwitchingKeepsStoredTokens()
{
    TempHome home;
    FakeHttpServer server;
    QStringList tokensSeen;
    serveGitLabByToken(server, &tokensSeen);
    const std::string base = server.baseUrl().toStdString();
    // Written by hand as a file that holds its tokens as text, which is what the program finds
    // where no keyring ever took them.
    home.writeConfig(QByteArray::fromStdString(nlohmann::json{
        {"accounts",
         {{{"id", "0000000000000001"},
           {"alias", "First"},
           {"provider", "gitlab"},
           {"base_url", base},
           {"token", "glpat-first"}},
          {{"id", "0000000000000002"},
           {"alias", "Second"},
           {"provider", "gitlab"},
           {"base_url", base},
           {"token", "glpat-second"}}}},
        {"active_account_id", "0000000000000001"}}.dump()));

    auto state = startWithoutKeyring();
    // The second account is not the active one. Its user name shows that its token was read and
    // accepted too.
    QTRY_COMPARE(state->accountUsernames().value("0000000000000002"),
                 std::optional<QString>(QStringLiteral("user2")));
    // The notice has to name the file, since that is where the tokens stay.
    QVERIFY(state->credentialStoreNotice()->contains(ConfigService::configPath()));
    // A click on the second account's chip saves the accounts.
    state->switchAccount(QStringLiteral("0000000000000002"));
    QTRY_VERIFY(home.readConfig().contains(R"("active_account_id": "0000000000000002")"));
    // Saving the choice rewrites the whole file. Both tokens must be in it again, because the
    // keyring that would otherwise hold them does not work.
    QVERIFY(home.readConfig().contains("glpat-first"));
    QVERIFY(home.readConfig().contains("glpat-second"));

    // After a restart every request still carries its token, and no host says 401.
    state.reset();
    // Cleared after the old state is gone, so the list describes the requests of the second run.
    tokensSeen.clear();
    state = startWithoutKeyring();
    QTRY_COMPARE(state->accountUsernames().value("0000000000000001"),
                 std::optional<QString>(QStringLiteral("user1")));
    QTRY_COMPARE(state->accountUsernames().value("0000000000000002"),
                 std::optional<QString>(QStringLiteral("user2")));
    QTRY_VERIFY(!state->isLoading());
    QVERIFY(!state->inbox().error());
    // A request without a token would have left an empty entry.
    QVERIFY(!tokensSeen.contains(QString()));
}

void TestReviewState::fullDiskLosesNoAccount()
{
    TempHome home;
    // Comes after the temporary home, because the configuration directory depends on it.
    test::FullDisk disk(test::FullDisk::Kind::smallFileSystem, ConfigService::configDir());
    // Not every system lets a test set up a small file system, so the test is skipped there with
    // the reason given.
    if (!disk.unavailable().isEmpty())
        QSKIP(qPrintable(disk.unavailable()));
    QList<AccountConfig> accounts;
    // Aliases of about 200 letters make the file large: 40 of them are 8000 bytes before ids and
    // other members are added. The ids are padded to 16 digits, as in "0000000000000001".
    for (int i = 1; i <= 40; ++i)
        accounts.append(gitHubAccount(QStringLiteral("%1").arg(i, 16, 10, QLatin1Char('0')),
                                      QString(200, QLatin1Char('a')) + QString::number(i)));
    home.writeConfig(configWith(accounts, accounts.first().id()));
    ScriptedProviderPool pool;
    // Must exist before the failing save, so that it is there to receive the message.
    SettingsSaveNotice notice;
    const auto start = [&pool] {
        ConfigService::setCredentialStore(std::make_shared<MemoryCredentialStore>());
        ReviewState::Options options;
        options.providerFactory = pool.factory();
        return std::make_unique<ReviewState>(std::move(options));
    };
    auto state = start();
    QTRY_COMPARE(state->accounts().size(), 40);
    const QByteArray before = home.readConfig();
    // The file has to be larger than the 8192 bytes passed to fill, or the next save could still
    // succeed and the test would prove nothing.
    QVERIFY(before.size() > 8192);

    disk.fill(8192);
    state->switchAccount(accounts[1].id());
    QTRY_VERIFY(notice.message().has_value());
    QVERIFY(notice.message()->startsWith("Konfiguration konnte nicht gespeichert werden"));
    // Equal byte for byte: a failed save must leave the earlier file whole and not cut it short.
    QCOMPARE(home.readConfig(), before);

    // A restart on the full disk still finds every account.
    state.reset();
    state = start();
    QTRY_COMPARE(state->accounts().size(), 40);
    // The switch to the second account never reached the disk, so the restart shows the first one.
    QCOMPARE(state->activeAccount()->id(), accounts.first().id());

    // With room again the next change writes the earlier one too.
    disk.release();
    state->switchAccount(accounts[2].id());
    // A save that succeeds takes the message away again.
    QTRY_VERIFY(!notice.message().has_value());
    // Read through ConfigService and not from the state, so the check sees what was stored.
    QCOMPARE(runTask(ConfigService::getAccounts()).size(), 40);
    QCOMPARE(runTask(ConfigService::getActiveAccountId()), std::optional(accounts[2].id()));
}

void TestReviewState::openInBrowserOnlyWebAddresses()
{
    // No account is needed, as the address check does not depend on one.
    Fixture f;
    f.state->openInBrowser("https://gitlab.example.test/g/p/-/merge_requests/1");
    f.state->openInBrowser("HTTP://example.test/x");
    f.state->openInBrowser("file:///etc/passwd");
    f.state->openInBrowser("javascript:alert(1)");
    f.state->openInBrowser("ssh://example.test/x");
    f.state->openInBrowser("/relative/path");
    f.state->openInBrowser("");
    QCOMPARE(f.opened, QStringList({"https://gitlab.example.test/g/p/-/merge_requests/1",
                                    "http://example.test/x"}));
}

void TestReviewState::gitLabHostsOverLoopback()
{
    TempHome home;
    // Two servers with their own users stand for two instances, so a request sent to the wrong one
    // shows up in its record.
    FakeHttpServer work;
    FakeHttpServer hobby;
    serveGitLab(work, "wanda",
                nlohmann::json::array({mergeRequestJson(7, "team/app", "https://w.test"),
                                       mergeRequestJson(3, "team/lib", "https://w.test")}));
    serveGitLab(hobby, "hugo",
                nlohmann::json::array({mergeRequestJson(1, "me/toy", "https://h.test")}));
    const AccountConfig one("w1", "Work", ProviderType::gitlab, "glpat-work", work.baseUrl());
    const AccountConfig two("h2", "Hobby", ProviderType::gitlab, "glpat-hobby", hobby.baseUrl());
    auto state = stateWithRealClients(home, {one, two}, "w1");

    QTRY_COMPARE(state->inbox().pendingCount(), 2);
    QTRY_VERIFY(!state->isLoading());
    // Request 3 was created on 3 May and request 7 on 7 May; the order of the server's answer was
    // the other way round.
    QCOMPARE(keysOf(state->inbox().pendingReviews()), QStringList({"team/lib#3", "team/app#7"}));
    // The name of the account that is not active is looked up as well.
    QTRY_COMPARE(state->accountUsernames().value("h2"), std::optional<QString>("hugo"));
    QCOMPARE(state->accountUsernames().value("w1"), std::optional<QString>("wanda"));
    QTRY_VERIFY(state->inbox().ciStatusFor(state->inbox().pendingReviews()[1]).has_value());
    QCOMPARE(state->inbox().ciStatusFor(state->inbox().pendingReviews()[1])->state(),
             CiState::success);
    // One CI question per request and head.
    QTest::qWait(50);
    // Two requests with one head each give 2 questions, and the pause before lets a surplus one
    // arrive.
    QCOMPARE(int(work.requestsTo("/api/v4/projects/.*/pipelines").size()), 2);

    // Reviewing after a switch goes to the host and with the token of the selection.
    runTask(state->selectPr(state->inbox().pendingReviews()[1]));
    state->switchAccount("h2");
    QTRY_COMPARE(state->inbox().pendingCount(), 1);
    runTask(state->submitReview("Looks good", ReviewEvent::approve));
    QVERIFY2(!state->submitError(), qPrintable(state->submitError().value_or("")));
    const auto posts = work.requestsTo("/api/v4/projects/.*/merge_requests/7/approve");
    QCOMPARE(int(posts.size()), 1);
    QCOMPARE(posts[0].header("PRIVATE-TOKEN"), std::string("glpat-work"));
    // The other host must have seen reads alone, and those with its own token. A token sent to the
    // wrong instance would be handed to a stranger.
    for (const auto &request : hobby.requests()) {
        QCOMPARE(request.method, std::string("GET"));
        QCOMPARE(request.header("PRIVATE-TOKEN"), std::string("glpat-hobby"));
    }
}

void TestReviewState::partialGitHubAnswersShowWithANotice()
{
    TempHome home;
    FakeHttpServer github;
    github.on("GET", "/user", FakeResponse::json(R"({"login":"octocat"})"));
    // A request of an organisation behind single sign-on is withheld; the issue search
    // ran out of time on GitHub's side.
    const nlohmann::json node = {{"number", 5},
                                 {"title", "Visible"},
                                 {"repository", {{"nameWithOwner", "acme/api"}}},
                                 {"createdAt", "2024-05-01T10:00:00Z"},
                                 {"updatedAt", "2024-05-01T10:00:00Z"}};
    // The second node is null, and the error's path ends in index 1, which points at it. GitHub
    // sends data and errors in one answer here, so the part that is there must be used.
    const nlohmann::json answer = {
        {"data",
         {{"search", {{"nodes", {node, nullptr}}, {"pageInfo", {{"hasNextPage", false}}}}}}},
        {"errors",
         {{{"type", "FORBIDDEN"},
           {"path", {"search", "nodes", 1}},
           {"message", "Resource protected by organization SAML enforcement."}}}}};
    github.on("POST", "/graphql", FakeResponse::json(answer.dump()));
    // An empty list marked as incomplete: without the notice it would look like having no issues.
    github.on("GET", "/search/issues",
              FakeResponse::json(R"({"total_count":0,"incomplete_results":true,"items":[]})"));
    auto state =
        stateWithRealClients(home, {AccountConfig("h1", "@octocat", ProviderType::github, "ghp_x")},
                             "h1", std::chrono::seconds(30), github.baseUrl());

    QTRY_COMPARE(state->inbox().pendingCount(), 1);
    QTRY_VERIFY(!state->isLoading());
    QCOMPARE(state->inbox().pendingReviews().at(0).key(), QStringLiteral("acme/api#5"));
    // Both notes, in the order the two lists arrived.
    const QString error = state->inbox().error().value_or(QString());
    QVERIFY2(error.contains("⚠ 1 Pull Request zurückgehalten (FORBIDDEN): Resource protected by "
                            "organization SAML enforcement."),
             qPrintable(error));
    QVERIFY2(error.contains("⚠ Issue-Suche unvollständig: GitHub hat die Suche nicht beendet, es "
                            "können Issues fehlen."),
             qPrintable(error));
}

void TestReviewState::hostFailuresOverLoopback_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // The status 0 in the third row is no HTTP status; it tells the test to take the server away.
    QTest::newRow("bad token") << 401
                               << QStringLiteral(
                                      "🔑 Authentifizierung fehlgeschlagen – bitte Token prüfen.");
    QTest::newRow("rate limit") << 429
                                << QStringLiteral("⏱ Zu viele Anfragen (429) – bitte kurz warten "
                                                  "und erneut versuchen.");
    QTest::newRow("host gone") << 0
                               << QStringLiteral("🌐 Netzwerkfehler – Internetverbindung prüfen.");
    // A status without a sentence of its own shows the text of the service, with the path, the
    // number and the host's own message.
    QTest::newRow("host says why")
        << 500 << QStringLiteral("Refresh fehlgeschlagen: GitLab API Fehler (/user): 500 – denied");
}

void TestReviewState::hostFailuresOverLoopback()
{
    QFETCH(int, status);
    QFETCH(QString, message);
    TempHome home;
    auto server = std::make_unique<FakeHttpServer>();
    // Read while the server still runs, because the address is needed after it is gone.
    QString base = server->baseUrl();
    if (status == 0) {
        server.reset(); // nothing listens there any more
    } else {
        // The user lookup and the list fail alike, while issues are answered. One good answer must
        // not hide the error.
        server->on("GET", "/api/v4/user", FakeResponse::json(R"({"message":"denied"})", status));
        server->on("GET", "/api/v4/merge_requests",
                   FakeResponse::json(R"({"message":"denied"})", status));
        server->on("GET", "/api/v4/issues", FakeResponse::json("[]"));
    }
    auto state = stateWithRealClients(
        home, {AccountConfig("g1", "Work", ProviderType::gitlab, "glpat-x", base)}, "g1");
    QTRY_VERIFY(state->inbox().error().has_value());
    QTRY_VERIFY(!state->isLoading());
    QCOMPARE(state->inbox().error(), std::optional<QString>(message));
    QVERIFY(state->inbox().pendingReviews().isEmpty());
}

void TestReviewState::slowHostsFillTheInbox_data()
{
    QTest::addColumn<int>("answerAfterMs");
    // The client's limits are scaled by 0.01: 35 s and 55 s become 350 ms and 550 ms.
    QTest::newRow("answer after 35 s") << 350;
    QTest::newRow("answer after 55 s") << 550;
}

void TestReviewState::slowHostsFillTheInbox()
{
    QFETCH(int, answerAfterMs);
    // Has to be set before the clients are made and send requests. It is a static setting, so it
    // is put back at the end for the tests that follow.
    HttpClient::setTimeScale(0.01);
    TempHome home;
    FakeHttpServer server;
    serveGitLab(server, "wanda", nlohmann::json::array());
    FakeResponse slow = FakeResponse::json(
        nlohmann::json::array({mergeRequestJson(1, "g/p", "https://w.test")}).dump());
    slow.delay = std::chrono::milliseconds(answerAfterMs);
    server.on("GET", "/api/v4/merge_requests", slow);
    // Polls come every 200 ms, more often than the host answers, so the list must arrive although
    // newer polls fall due.
    auto state = stateWithRealClients(
        home, {AccountConfig("g1", "Work", ProviderType::gitlab, "glpat-x", server.baseUrl())},
        "g1", std::chrono::milliseconds(200));
    QTRY_COMPARE(state->inbox().pendingCount(), 1);
    QVERIFY(!state->inbox().error());
    HttpClient::setTimeScale(1);
}

void TestReviewState::silentHostTimesOutAndPollingGoesOn()
{
    HttpClient::setTimeScale(0.01);
    TempHome home;
    FakeHttpServer server;
    serveGitLab(server, "wanda", nlohmann::json::array());
    FakeResponse silent = FakeResponse::json("[]");
    // At a scale of 0.01 these 2 seconds stand for 200, more than the client waits for an answer.
    silent.delay = std::chrono::seconds(2);
    server.on("GET", "/api/v4/merge_requests", silent);
    auto state = stateWithRealClients(
        home, {AccountConfig("g1", "Work", ProviderType::gitlab, "glpat-x", server.baseUrl())},
        "g1", std::chrono::milliseconds(200));
    const std::optional<QString> timedOut(
        QStringLiteral("⏱ Zeitüberschreitung – Server antwortet nicht."));
    QTRY_COMPARE(state->inbox().error(), timedOut);

    // The next polls go out; while they run the error stays.
    int notifiedWithoutError = 0;
    // Counts notifications during which no error was set. If a new poll cleared the error at its
    // start, the message would flicker, and comparing the end state alone would not show it.
    const auto check = [&] {
        if (!state->inbox().error())
            ++notifiedWithoutError;
    };
    QObject::connect(state.get(), &ReviewState::changed, state.get(), check);
    QObject::connect(state.get(), &ReviewState::refreshStateChanged, state.get(), check);
    // Each attempt first has to run into its time limit, so three of them get more than the usual
    // five seconds of QTRY.
    QTRY_VERIFY_WITH_TIMEOUT(server.requestsTo("/api/v4/merge_requests").size() >= 3, 10000);
    QCOMPARE(notifiedWithoutError, 0);
    QCOMPARE(state->inbox().error(), timedOut);

    // The host recovers: the next poll brings its list.
    server.on("GET", "/api/v4/merge_requests",
              FakeResponse::json(
                  nlohmann::json::array({mergeRequestJson(1, "g/p", "https://w.test")}).dump()));
    QTRY_COMPARE_WITH_TIMEOUT(state->inbox().pendingCount(), 1, 10000);
    QTRY_VERIFY(!state->inbox().error());
    HttpClient::setTimeScale(1);
}

void TestReviewState::rateLimitedHostIsLeftAloneUntilItResumes()
{
    TempHome home;
    FakeHttpServer server;
    serveGitLab(server, "wanda", nlohmann::json::array());
    FakeResponse limited = FakeResponse::json(R"({"message":"Retry later"})", 429);
    // The header gives the pause in seconds.
    limited.headers = {{"Retry-After", "120"}};
    server.on("GET", "/api/v4/merge_requests", limited);
    auto state = stateWithRealClients(
        home, {AccountConfig("g1", "Work", ProviderType::gitlab, "glpat-x", server.baseUrl())},
        "g1", std::chrono::milliseconds(50));
    // Worked out right after the start and compared with a tolerance of 2 seconds, as the answer
    // arrives a little later.
    const QString resume =
        QDateTime::currentDateTime().addSecs(120).toString(QStringLiteral("HH:mm:ss"));
    QTRY_VERIFY(state->inbox().error().has_value());
    QVERIFY2(state->inbox().error()->startsWith(QStringLiteral("⏱ ")) &&
                 state->inbox().error()->contains(QStringLiteral("Nächster Versuch ab ")),
             qPrintable(*state->inbox().error()));
    // The message ends with the time and one more character. The last nine characters are taken
    // and the ninth is dropped, so "12:34:56." gives "12:34:56".
    QVERIFY2(
        qAbs(QTime::fromString(state->inbox().error()->right(9).left(8), QStringLiteral("HH:mm:ss"))
                 .secsTo(QTime::fromString(resume, QStringLiteral("HH:mm:ss")))) <= 2,
        qPrintable(*state->inbox().error()));
    // Polls go on, but nothing reaches the host before then.
    const size_t sent = server.requests().size();
    // Six polls of 50 ms fall into this wait, and none of them may send a request.
    QTest::qWait(300);
    QCOMPARE(server.requests().size(), sent);
}

void TestReviewState::listNotesShowInTheAccountArea()
{
    TempHome home;
    FakeHttpServer server;
    nlohmann::json list = nlohmann::json::array();
    for (int i = 1; i <= 3; ++i)
        list.push_back(mergeRequestJson(i, "g/p", "https://w.test"));
    // The second entry loses a member that is needed. It is skipped, the other two are shown, and
    // the note says how many are missing.
    list[1].erase("updated_at");
    serveGitLab(server, "wanda", list);
    auto state = stateWithRealClients(
        home, {AccountConfig("g1", "Work", ProviderType::gitlab, "glpat-x", server.baseUrl())},
        "g1");
    QTRY_COMPARE(state->inbox().pendingCount(), 2);
    QTRY_VERIFY(!state->isLoading());
    QCOMPARE(state->inbox().error(),
             std::optional<QString>(QStringLiteral("1 fehlerhafter Eintrag übersprungen.")));
}

void TestReviewState::idleGitHubPollIsChargedOnlyForGraphQL()
{
    TempHome home;
    // Declared before the state, so the host outlives the clients that talk to it.
    EtagGitHubHost host;
    host.setPending(
        {EtagGitHubHost::pullRequest(1, "One", "h1"), EtagGitHubHost::pullRequest(2, "Two", "h2")});
    const QString id = QStringLiteral("a");
    auto state =
        stateWithRealClients(home, {AccountConfig(id, "@octocat", ProviderType::github, "ghp_x")},
                             id, std::chrono::hours(1), host.apiBase());
    QTRY_COMPARE(state->inbox().pendingCount(), 2);
    const auto both = state->inbox().pendingReviews();
    // Both heads must have been answered once, since a conditional request needs the tag of an
    // earlier answer.
    QTRY_VERIFY(state->inbox().ciStatusFor(both[0]) && state->inbox().ciStatusFor(both[1]));
    // The login check of the primed alias and the files of an opened request are
    // conditional too.
    runTask(state->selectPr(both[0]));
    QCOMPARE(state->prFiles().size(), 1);
    // Its viewed marks are read beside the files (GraphQL, like the pending list).
    QTRY_COMPARE(host.server.requestsTo("/graphql").size(), size_t(2));
    // Nothing is selected during the measured poll, so no request for files or marks mixes with
    // the counts.
    runTask(state->selectPr(std::nullopt));

    // A poll in which nothing changed: the two heads' CI is still running, so both are
    // asked again (check runs and combined status each), with the issue search.
    host.resetCounts();
    host.server.clearRequests();
    runTask(state->refreshAccount(id));
    // Two heads with two questions each make 4, and the issue search makes 5.
    QTRY_COMPARE(host.notModified(), 5);
    QTest::qWait(100);
    const auto requests = host.server.requests();
    // The five unchanged answers and one GraphQL request, which is a POST and has no such tag. It
    // is the one request that is charged.
    QCOMPARE(requests.size(), size_t(6));
    QCOMPARE(host.charged(), 1);
    QCOMPARE(host.server.requestsTo("/graphql").size(), size_t(1));
    // Checks the condition on the requests themselves and not just in the host's counters.
    for (const RecordedRequest &request : requests)
        if (request.method == "GET")
            QVERIFY2(request.hasHeader("If-None-Match"), request.path.c_str());
    // An unchanged answer has no body, so the status has to come from the answer kept before.
    QCOMPARE(state->inbox().ciStatusFor(both[1])->state(), CiState::running);

    // Opening the request again reads its unchanged files from the kept answer.
    host.resetCounts();
    runTask(state->selectPr(both[0]));
    // One request for the files, answered as unchanged, and yet the file list below is filled.
    QCOMPARE(host.notModified(), 1);
    QTRY_COMPARE(host.charged(), 1); // its viewed marks
    QCOMPARE(state->prFiles().size(), 1);
    state->dispose();
}

void TestReviewState::lowQuotaStretchesThePollInterval_data()
{
    QTest::addColumn<qint64>("remaining");
    QTest::addColumn<qint64>("secondsToReset");
    QTest::addColumn<qint64>("cost");
    QTest::addColumn<qint64>("expectedSeconds");
    QTest::newRow("plenty left") << qint64(600) << qint64(1800) << qint64(3) << qint64(30);
    // The limit is 5000, so 500 is exactly a tenth and still keeps the normal pace; stretching
    // starts below it.
    QTest::newRow("exactly a tenth") << qint64(500) << qint64(1800) << qint64(3) << qint64(30);
    // 60 points at 3 for each poll allow 20 polls, and 3000 seconds divided by 20 are 150.
    QTest::newRow("spread until reset") << qint64(60) << qint64(3000) << qint64(3) << qint64(150);
    // 300 polls in 60 seconds would be one every 0.2 seconds. The base of 30 seconds is the lower
    // bound.
    QTest::newRow("spread shorter than base")
        << qint64(300) << qint64(60) << qint64(1) << qint64(30);
    // 2 points do not pay for a poll that costs 3, so the next one waits for the reset and one
    // second more: 600 + 1.
    QTest::newRow("too little for one poll")
        << qint64(2) << qint64(600) << qint64(3) << qint64(601);
    // The numbers describe a period that is over, so an empty quota no longer slows the polls.
    QTest::newRow("reset passed") << qint64(0) << qint64(-5) << qint64(3) << qint64(30);
}

void TestReviewState::lowQuotaStretchesThePollInterval()
{
    QFETCH(qint64, remaining);
    QFETCH(qint64, secondsToReset);
    QFETCH(qint64, cost);
    QFETCH(qint64, expectedSeconds);
    // A fixed time in place of the clock, so the results are exact and do not depend on when the
    // test runs.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const RateQuota quota{QStringLiteral("core"), 5000, remaining, now.addSecs(secondsToReset)};
    const auto interval = pacing::pollInterval(std::chrono::seconds(30), quota, cost, now);
    // The interval is in milliseconds and the table in seconds.
    QCOMPARE(qint64(interval.count()), expectedSeconds * 1000);

    // The scarcest quota is the one with the smallest share left whose reset is ahead.
    const RateQuota graphQL{QStringLiteral("graphql"), 5000, 4000, now.addSecs(600)};
    const RateQuota spent{QStringLiteral("search"), 30, 0, now.addSecs(-1)};
    // GraphQL has 80 percent left and the table's quota at most 12, so the latter wins while its
    // reset is ahead. The search quota is empty, but its reset lies one second back, so it does
    // not count. In the row with the passed reset, GraphQL is what remains.
    QCOMPARE(pacing::scarcestQuota({graphQL, quota, spent}, now),
             secondsToReset > 0 ? std::optional(quota) : std::optional(graphQL));
}

void TestReviewState::lowQuotaIsShownAndPollingSlowsDown()
{
    TempHome home;
    FakeHttpServer server;
    // Atomic, as the handler reads it on the server's thread while the test changes it.
    std::atomic<int> remaining{4000};
    const qint64 reset = QDateTime::currentSecsSinceEpoch() + 3600;
    server.on("POST", "/graphql", [&](const RecordedRequest &) {
        FakeResponse response = FakeResponse::json(
            R"({"data":{"search":{"nodes":[],"pageInfo":{"hasNextPage":false}}}})");
        response.headers = {{"x-ratelimit-limit", "5000"},
                            {"x-ratelimit-remaining", std::to_string(remaining.load())},
                            {"x-ratelimit-reset", std::to_string(reset)},
                            {"x-ratelimit-resource", "graphql"}};
        return response;
    });
    auto state = gitHubOverLoopback(home, server, std::chrono::milliseconds(200));
    QTRY_VERIFY(state->inbox().lastRefresh().has_value());
    // 4000 of 5000 are 80 percent, which is no reason for a notice.
    QCOMPARE(state->inbox().lowQuota(), std::nullopt);

    // A quarter left: shown. Under a tenth: the polls spread what is left over the hour
    // until the reset, so they stop coming every 200 ms.
    remaining = 1200;
    QTRY_VERIFY(state->inbox().lowQuota().has_value());
    QCOMPARE(state->inbox().lowQuota()->remaining, 1200);
    // Checks the wording apart from the state: a dot groups the thousands in German, and the reset
    // is shown in local time.
    QCOMPARE(AppStrings::forCode("de").quotaLow(312, 5000,
                                                QDateTime::fromSecsSinceEpoch(reset, Qt::UTC)),
             QStringLiteral("GitHub-Kontingent: 312/5.000, erneuert um ") +
                 QDateTime::fromSecsSinceEpoch(reset, Qt::UTC).toLocalTime().toString("HH:mm"));
    remaining = 100;
    QTRY_COMPARE(state->inbox().lowQuota()->remaining, 100);
    // A poll planned under the old 200 ms interval may still go out, so it is given time before
    // the count is taken.
    QTest::qWait(300);
    const size_t asked = server.requestsTo("/graphql").size();
    QTest::qWait(1000);
    // At 200 ms this second would hold five polls. With 100 points for an hour they lie at least
    // 3600 / 100 = 36 seconds apart, even if a poll costs a single point.
    QCOMPARE(server.requestsTo("/graphql").size(), asked);
    state->dispose();
}

void TestReviewState::teamRequestsAndTheDirectFilter()
{
    TempHome home;
    FakeHttpServer server;
    const auto node = [](int number, nlohmann::json reviewers) {
        nlohmann::json pr = nlohmann::json::parse(
            EtagGitHubHost::pullRequest(number, "PR " + std::to_string(number), "h").dump());
        // Adds the reviewers to the host's usual entry, so the cases differ in this member alone.
        pr["reviewRequests"] = {{"nodes", reviewers}};
        return pr;
    };
    const auto user = [](const char *login) {
        return nlohmann::json{{"requestedReviewer", {{"__typename", "User"}, {"login", login}}}};
    };
    // A team has a type and no login, so it cannot be matched with the user.
    const nlohmann::json team = {{"requestedReviewer", {{"__typename", "Team"}}}};
    // Five cases for the login "octocat": asked by name in other letter case, a team alone, a team
    // and the user, a team and somebody else, and no reviewers listed.
    const nlohmann::json nodes = nlohmann::json::array(
        {node(1, nlohmann::json::array({user("OctoCat")})), node(2, nlohmann::json::array({team})),
         node(3, nlohmann::json::array({team, user("octocat")})),
         node(4, nlohmann::json::array({team, user("someone")})),
         node(5, nlohmann::json::array())});
    const nlohmann::json answer = {
        {"data", {{"search", {{"nodes", nodes}, {"pageInfo", {{"hasNextPage", false}}}}}}}};
    server.on("POST", "/graphql", FakeResponse::json(answer.dump()));
    auto state = gitHubOverLoopback(home, server, std::chrono::hours(1));
    QTRY_COMPARE(state->inbox().pendingCount(), 5);
    // The document asks whom the review is requested of.
    QVERIFY(server.requestsTo("/graphql").front().body.find("reviewRequests") != std::string::npos);
    QStringList teamOnly;
    for (const ReviewRequest &request : state->inbox().pendingReviews())
        if (request.teamRequestOnly())
            teamOnly << QString::number(request.number());
    // Case 4 counts as a team request because the person named is someone else. Case 5 does not,
    // since no team is named either.
    QCOMPARE(teamOnly, QStringList({"2", "4"}));

    // The filter hides the team requests and keeps what is left: 1, 3 and 5.
    state->toggleDirectOnly();
    QStringList shown;
    for (const ReviewRequest &request : state->filteredReviews())
        shown << QString::number(request.number());
    // Sorted here because the order is not what this test is about.
    std::sort(shown.begin(), shown.end());
    QCOMPARE(shown, QStringList({"1", "3", "5"}));
    state->toggleDirectOnly();
    QCOMPARE(state->filteredReviews().size(), 5);
    state->dispose();
}

void TestReviewState::arrivalsAfterTheFirstList()
{
    Fixture f({gitHubAccount("g")}, "g");
    const QList<ReviewRequest> pending = {makeRequest("acme/api", 1, 1, 0, false, "h1")};
    f.setup = [&](ScriptedProvider &p, const AccountConfig &) {
        p.pending = pending;
    };
    f.waitConnected(1);
    QCOMPARE(f.state->inbox().pendingCount(), 1);
    // What the first list holds has not arrived.
    QVERIFY(f.state->inbox().arrivedKeys().isEmpty());
    // The old request stays in the list, so just the new one may be reported.
    f.pool.forAccount("g")->pending = {pending[0], makeRequest("acme/api", 2, 1, 0, false, "h2")};
    runTask(f.state->refreshAccount("g"));
    // The keys belong to the latest refresh and are not collected over time, as the empty set
    // after the next one shows.
    QCOMPARE(f.state->inbox().arrivedKeys(), QSet<QString>({"acme/api#2"}));
    const quint64 revision = f.state->inbox().listRevision();
    // A poll that brings the same lists brings no arrivals.
    runTask(f.state->refreshAccount("g"));
    QVERIFY(f.state->inbox().arrivedKeys().isEmpty());
    // The revision stays the same when a poll brings equal lists, so it can tell a reader whether
    // the lists have changed.
    QCOMPARE(f.state->inbox().listRevision(), revision);
}

// Runs the slots under a core application without a window system. The generated file included
// below supplies the code that Q_OBJECT needs for a class defined in a source file.
QTEST_GUILESS_MAIN(TestReviewState)
#include "tst_review_state.moc"
