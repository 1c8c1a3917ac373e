/*
 * Runs GitHubService against an in-process FakeHttpServer and checks both sides of the exchange:
 * the requests that reach the server and the values, notes or error texts that come back. Qt Test
 * calls init() and cleanup() around each test function and data row, so cached logins, notes and
 * recorded requests never carry over. A test registers its answers first, then drives the returned
 * task to its end with runTask(), and reads the recorded requests last. Failures are compared as
 * text through errorOf(), where one marker string stands for success. The helpers at the top build
 * JSON in the shapes GitHub sends, which the tests then bend or break.
 */
#include "models/service_error.h"
#include "services/github_queries.h"
#include "services/github_service.h"
#include "support/fake_http_server.h"
#include "support/json_compare.h"
#include "support/run_task.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <nlohmann/json.hpp>

using namespace quillbay;
using namespace quillbay::test;
using Json = nlohmann::ordered_json;

namespace {

// Title, address and both commit ids are derived from the number, so one value identifies a node:
// 2 gives "Change 2", "head2" and "base2". updatedAt is the same in all nodes, so a list sorted
// from them can take its order from createdAt alone.
Json pullRequestNode(int number, const std::string &createdAt)
{
    return {{"number", number},
            {"title", "Change " + std::to_string(number)},
            {"url", "https://github.com/acme/api/pull/" + std::to_string(number)},
            {"headRefOid", "head" + std::to_string(number)},
            {"baseRefOid", "base" + std::to_string(number)},
            {"repository", {{"nameWithOwner", "acme/api"}}},
            {"author", {{"login", "octocat"}}},
            {"createdAt", createdAt},
            {"updatedAt", "2024-05-02T10:00:00Z"},
            {"isDraft", false},
            {"latestReviews", {{"nodes", Json::array()}}},
            {"labels", {{"nodes", Json::array({{{"name", "backend"}}})}}}};
}

// The cursor is a Json value and not a string so that a test can pass null, the case of a page
// that promises more but names no place to go on from.
Json searchPage(Json nodes, bool hasNextPage, const Json &endCursor)
{
    return {{"data",
             {{"search",
               {{"nodes", std::move(nodes)},
                {"pageInfo", {{"hasNextPage", hasNextPage}, {"endCursor", endCursor}}}}}}}};
}

// "url" and "html_url" differ in host and path on purpose: the first is the API address of the
// issue, the second the page a browser opens. The repository has no field of its own here, so
// repo() has to be derived from one of the addresses.
Json issueItem(int number, const std::string &updatedAt)
{
    return {{"url", "https://api.github.com/repos/acme/api/issues/" + std::to_string(number)},
            {"repository_url", "https://api.github.com/repos/acme/api"},
            {"html_url", "https://github.com/acme/api/issues/" + std::to_string(number)},
            {"number", number},
            {"title", "Issue " + std::to_string(number)},
            {"user", {{"login", "octocat"}}},
            {"state", "open"},
            {"updated_at", updatedAt}};
}

// The option is the outer "name" and the field it belongs to the inner one: statusValue("Status",
// "In review") gives {"name":"In review","field":{"name":"Status"}}. Swapping the arguments still
// builds valid JSON, but no status would be found.
Json statusValue(const std::string &field, const std::string &value)
{
    return {{"name", value}, {"field", {{"name", field}}}};
}

// Content and field values are siblings in a project item: the status belongs to the board entry,
// not to the pull request or issue inside it.
Json boardItem(Json content, Json fieldValues)
{
    return {{"content", std::move(content)}, {"fieldValues", {{"nodes", std::move(fieldValues)}}}};
}

// Throws a parse error of nlohmann::json when the body is not JSON. errorOf() does not catch that
// type, so use it on requests that are known to carry a JSON body.
Json requestBody(const RecordedRequest &request)
{
    return Json::parse(request.body);
}

// The wall clock of tests that show when a rate-limit pause ends.
QDateTime fixedNow()
{
    // Given in UTC so that the instant does not depend on the machine. Texts built from it still
    // have to go through toLocalTime(), since the message under test shows local time.
    return QDateTime(QDate(2024, 5, 2), QTime(10, 0), Qt::UTC);
}

// Turns the outcome of a call into one comparable string, which lets a single data column hold
// both failures and successes. Only ServiceError is caught: any other exception passes through and
// fails the test instead of being taken for an expected message.
QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const ServiceError &error) {
        return error.message();
    }
    // Data rows spell this marker out when the call has to succeed, and some tests branch on it,
    // so the text must stay the same in all of these places.
    return QStringLiteral("<no error>");
}

} // namespace

// The private slots are the test functions, and a slot named like another one plus "_data" fills
// its table of rows. Plain helpers such as answerLogin() must stay outside the slots section, or
// Qt Test would run them as tests.
class GitHubServiceTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeHttpServer> server;
    // Declared after the server, so even without cleanup() it would be destroyed before it:
    // members go in reverse order of declaration.
    std::unique_ptr<GitHubService> service;

    // Needed by tests that read the assigned issues or pending reviews, because the login becomes
    // part of the search text ("assignee:octocat"). Tests of repository paths leave it out. The
    // lookup is recorded like any other request, so tests that call this count with requestsTo()
    // and a path rather than with requests().
    void answerLogin()
    {
        server->on("GET", "/user", FakeResponse::json(R"({"login":"octocat","id":1})"));
    }

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<FakeHttpServer>();
        service = std::make_unique<GitHubService>(QStringLiteral("ghp_secret"), server->baseUrl(),
                                                  QStringLiteral("https://github.example"));
    }
    void cleanup()
    {
        // The service goes first, so it never outlives the server its base URL points to, nor any
        // request that server still has to answer.
        service.reset();
        server.reset();
    }

    // Two lookups with one recorded request show that the second is answered from the cache. The
    // headers are compared on that single request; the empty raw query shows that nothing is
    // appended to the path when there are no parameters.
    void usernameIsLookedUpOnceWithTheHeaders()
    {
        answerLogin();
        QCOMPARE(runTask(service->getUsername()), QStringLiteral("octocat"));
        QCOMPARE(runTask(service->getUsername()), QStringLiteral("octocat"));
        const auto requests = server->requests();
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(requests[0].method, std::string("GET"));
        QCOMPARE(requests[0].header("Authorization"), std::string("Bearer ghp_secret"));
        QCOMPARE(requests[0].header("Accept"), std::string("application/vnd.github+json"));
        QCOMPARE(requests[0].header("X-GitHub-Api-Version"), std::string("2022-11-28"));
        QVERIFY(requests[0].rawQuery.empty());
    }

    // The first primed name wins: after "alice", priming with "bob" returns "alice" and changes
    // nothing. No answer is registered for "/user", and the empty request list shows that priming
    // replaces the lookup completely.
    void primedUsernameNeedsNoRequest()
    {
        QCOMPARE(service->primeUsername(QStringLiteral("alice")), QStringLiteral("alice"));
        QCOMPARE(service->primeUsername(QStringLiteral("bob")), QStringLiteral("alice"));
        // Every poll asks again: the cached login must survive being handed out.
        QCOMPARE(runTask(service->getUsername()), QStringLiteral("alice"));
        QCOMPARE(runTask(service->getUsername()), QStringLiteral("alice"));
        QVERIFY(server->requests().empty());
    }

    void usernameFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        // The value of the x-ratelimit-remaining header. An empty text means that the header is
        // not sent at all, which is a different case from "0".
        QTest::addColumn<QString>("remaining");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bad credentials") << 401 << R"({"message":"Bad credentials"})"
                                         << ""
                                         << "Auth fehlgeschlagen (401 – Bad credentials)";
        QTest::newRow("rate limit message")
            << 403 << R"({"message":"API rate limit exceeded for user ID 1."})"
            << ""
            << "Auth fehlgeschlagen (403 – API rate limit exceeded for user ID 1.)";
        // The body only says "Forbidden", so the quota header is what turns this 403 into a rate
        // limit, and the message gets the prefix "API rate limit exceeded: ". With 12 requests
        // remaining, the next row keeps the same body a plain refusal.
        QTest::newRow("quota header")
            << 403 << R"({"message":"Forbidden"})"
            << "0"
            << "Auth fehlgeschlagen (403 – API rate limit exceeded: Forbidden)";
        QTest::newRow("plain forbidden") << 403 << R"({"message":"Forbidden"})"
                                         << "12"
                                         << "Auth fehlgeschlagen (403 – Forbidden)";
        // Success as a status is not enough: the body has to parse, and the message names the
        // status (200) because it is not an error by itself.
        QTest::newRow("html page") << 200 << "<html><body>Unicorn!</body></html>"
                                   << ""
                                   << "Ungültige Antwort von GitHub (200): kein JSON";
        // Valid JSON with the wrong content. A number as login is not converted to text, and a
        // list where an object belongs ends in the same message, so callers see one error for
        // every shape without a usable login.
        QTest::newRow("login not a text") << 200 << R"({"login":7})"
                                          << ""
                                          << "Ungültige Antwort von GitHub: \"login\" fehlt";
        QTest::newRow("list instead of object") << 200 << R"([])"
                                                << ""
                                                << "Ungültige Antwort von GitHub: \"login\" fehlt";
    }
    void usernameFailures()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, remaining);
        QFETCH(QString, expected);
        FakeResponse response = FakeResponse::json(body.toStdString(), status);
        if (!remaining.isEmpty())
            response.headers.push_back({"x-ratelimit-remaining", remaining.toStdString()});
        // The content type follows the body, so the HTML row looks like a real error page and not
        // like broken JSON.
        if (body.startsWith(QLatin1Char('<')))
            response.contentType = "text/html";
        server->on("GET", "/user", response);
        QCOMPARE(errorOf([&] { runTask(service->getUsername()); }), expected);
    }

    // Neither row depends on an outside server. Port 1 on the loopback address is expected to have
    // no listener, and ".invalid" is a reserved top-level domain that does not resolve.
    void transportFailuresNameTheirKind_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        QTest::newRow("refused") << "http://127.0.0.1:1"
                                 << "Connection refused";
        QTest::newRow("lookup") << "http://no-such-host.invalid"
                                << "Failed host lookup: 'no-such-host.invalid'";
    }
    void transportFailuresNameTheirKind()
    {
        QFETCH(QString, base);
        QFETCH(QString, expected);
        // A service of its own, since the one from init() points at the running fake server. It
        // sends nothing but this lookup, so any token will do.
        GitHubService offline(QStringLiteral("t"), base);
        const QString message = errorOf([&] { runTask(offline.getUsername()); });
        // Only the start is compared, which leaves room for further detail after the kind of
        // failure. QVERIFY2 prints the full message, as a bare prefix check would show nothing
        // useful when it fails.
        QVERIFY2(message.startsWith(expected), qPrintable(message));
    }

    void truncatedAnswerIsANetworkError()
    {
        FakeResponse response = FakeResponse::json("{\"login\":\"octo");
        // The body has 14 bytes but 100 are announced, so the connection ends early. That must be
        // reported as a transport failure: parsed as it stands, the fragment would give the
        // misleading "kein JSON" message.
        response.announcedLength = 100;
        server->on("GET", "/user", response);
        const QString message = errorOf([&] { runTask(service->getUsername()); });
        QVERIFY2(message.startsWith(QStringLiteral("Network error")), qPrintable(message));
    }

    // Two things have to hold: the caller gets an error that names the refusal, and the second
    // server sees no request. The latter matters most, since a followed redirect would present the
    // bearer token or the request itself to a different origin.
    void redirectsToAnotherHostAreNotFollowed()
    {
        FakeHttpServer other;
        other.on("GET", "/user", FakeResponse::json(R"({"login":"mallory"})"));
        FakeResponse redirect;
        redirect.status = 302;
        redirect.headers.push_back({"Location", other.baseUrl().toStdString() + "/user"});
        server->on("GET", "/user", redirect);
        const QString message = errorOf([&] { runTask(service->getUsername()); });
        QVERIFY2(
            message.startsWith(QStringLiteral("Weiterleitung zu einem anderen Host abgelehnt")),
            qPrintable(message));
        QVERIFY(other.requests().empty());
    }

    // Counterpart to the refused redirect: with the target on the same origin, the request is
    // repeated there. The second request has to carry the token again, or a private resource
    // behind the redirect would answer as if nobody were logged in.
    void sameOriginRedirectIsFollowed()
    {
        FakeResponse redirect;
        redirect.status = 301;
        redirect.headers.push_back({"Location", server->baseUrl().toStdString() + "/users/me"});
        server->on("GET", "/user", redirect);
        server->on("GET", "/users/me", FakeResponse::json(R"({"login":"octocat"})"));
        QCOMPARE(runTask(service->getUsername()), QStringLiteral("octocat"));
        QCOMPARE(server->requestsTo("/users/me").at(0).header("Authorization"),
                 std::string("Bearer ghp_secret"));
    }

    void issueSearchPages_data()
    {
        // The number of items the fake host puts on each page. The lists hold one page more than
        // the service should ask for, so a missed stop shows up as an extra request and extra
        // items instead of passing unnoticed.
        QTest::addColumn<QList<int>>("pageSizes");
        QTest::addColumn<int>("expectedRequests");
        QTest::addColumn<int>("incompletePage"); // whose answer says incomplete_results; 0: none
        // A page with fewer than 100 items is the last one: 99 items end the search after one
        // request, although the fake host claims 5000 matches in total.
        QTest::newRow("short first page") << QList<int>{99, 100} << 1 << 0;
        QTest::newRow("full then short, second incomplete") << QList<int>{100, 3, 100} << 2 << 2;
        // The bound is ten pages of 100, so 1000 issues. An eleventh full page exists but must not
        // be fetched.
        QTest::newRow("ten full pages")
            << QList<int>{100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100} << 10 << 0;
    }
    void issueSearchPages()
    {
        QFETCH(QList<int>, pageSizes);
        QFETCH(int, expectedRequests);
        QFETCH(int, incompletePage);
        answerLogin();
        // The handler copies the page sizes and the incomplete page, and works out its answer from
        // the "page" parameter alone. It has no state of its own, so the order or repetition of
        // requests does not change what a page holds.
        server->on("GET", "/search/issues", [=](const RecordedRequest &request) {
            const int page = std::stoi(request.param("page"));
            Json items = Json::array();
            // Pages count from 1 and the list from 0. value() returns 0 for an index past the end,
            // so a page beyond the list would be empty rather than a crash.
            for (int i = 0; i < pageSizes.value(page - 1); ++i) {
                // Numbers are unique across pages: page 1 has 1000 to 1099, page 2 starts at 2000.
                // Overlapping numbers would look like a repeated page and end the search early.
                const int number = page * 1000 + i;
                // Minutes run from 10 to 59 and then start over, so they always have two digits
                // and the items arrive unsorted: item 49 has 10:59, item 50 has 10:10 again. The
                // order checked at the end therefore has to come from the service, not from the
                // host.
                items.push_back(
                    issueItem(number, "2024-05-01T10:" + std::to_string(10 + i % 50) + ":00Z"));
            }
            return FakeResponse::json(Json{
                {"total_count", 5000},
                {"incomplete_results", page == incompletePage},
                {"items", items}}.dump());
        });
        const auto issues = runTask(service->getAssignedIssues());
        // Ten full pages reach the list's bound; more matches wait on the host.
        QStringList notes;
        if (expectedRequests == 10)
            notes << QStringLiteral("Nur die ersten 1.000 werden angezeigt.");
        // An incomplete answer on any page that was read marks the list: the row has it on page 2
        // of 2. The list is still returned, since part of the issues is better than none as long
        // as the note says so.
        if (incompletePage)
            notes << QStringLiteral("⚠ Issue-Suche unvollständig: GitHub hat die Suche nicht "
                                    "beendet, es können Issues fehlen.");
        QCOMPARE(service->takeListNotes(), notes);
        const auto requests = server->requestsTo("/search/issues");
        QCOMPARE(int(requests.size()), expectedRequests);
        int expectedItems = 0;
        for (int i = 0; i < expectedRequests; ++i) {
            // Only the pages that should have been fetched are added up, so {100, 3, 100} with two
            // requests expects 103 issues.
            expectedItems += pageSizes[i];
            QCOMPARE(requests[i].param("q"), std::string("is:issue is:open assignee:octocat"));
            QCOMPARE(requests[i].param("sort"), std::string("updated"));
            QCOMPARE(requests[i].param("order"), std::string("desc"));
            QCOMPARE(requests[i].param("per_page"), std::string("100"));
            QCOMPARE(requests[i].param("page"), std::to_string(i + 1));
        }
        // An exact count: no item of a fetched page may get lost while pages are joined, and none
        // may come from a page beyond the stop.
        QCOMPARE(issues.size(), expectedItems);
        // Newest first. Equal times are allowed because each minute occurs more than once in the
        // generated items.
        for (qsizetype i = 1; i < issues.size(); ++i)
            QVERIFY(issues[i - 1].updatedAt() >= issues[i].updatedAt());
        QCOMPARE(issues.first().repo(), QStringLiteral("acme/api"));
    }

    // The same 100 issues come back whatever page is asked for. The first page is full, so a
    // second request is needed to find out; it brings nothing new and ends the search. The
    // duplicates are dropped, and no note appears because nothing was cut off.
    void issueSearchStopsOnARepeatedPage()
    {
        answerLogin();
        Json items = Json::array();
        for (int i = 0; i < 100; ++i)
            items.push_back(issueItem(i + 1, "2024-05-01T10:00:00Z"));
        server->on("GET", "/search/issues",
                   FakeResponse::json(Json{{"total_count", 100}, {"items", items}}.dump()));
        QCOMPARE(runTask(service->getAssignedIssues()).size(), 100);
        QCOMPARE(int(server->requestsTo("/search/issues").size()), 2);
        QCOMPARE(service->takeListNotes(), QStringList());
    }

    void issueSearchFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("server error") << 500 << "{}"
                                      << "Suche fehlgeschlagen (500)";
        // A rate limit pauses further requests, and the message says until when. The row gives no
        // waiting time of its own, and 60 seconds apply: with the fixed clock at 10:00:00 UTC the
        // pause ends at 10:01:00 UTC, printed in local time.
        QTest::newRow("secondary rate limit")
            << 403 << R"({"message":"You have exceeded a secondary rate limit."})"
            << "Suche fehlgeschlagen (403 – You have exceeded a secondary rate limit. – paused "
               "until " +
                   fixedNow().addSecs(60).toLocalTime().toString("HH:mm:ss") + ")";
        // A missing list is an error, unlike a malformed entry inside the list: an empty result
        // here would wrongly tell the user that no issues are assigned.
        QTest::newRow("no items") << 200 << R"({"total_count":0})"
                                  << "Ungültige Antwort von GitHub: \"items\" fehlt";
        // A malformed entry is skipped and counted; the rest of the list stays.
        QTest::newRow("item without title")
            << 200
            << R"({"items":[{"number":1,"updated_at":"2024-01-01T00:00:00Z","html_url":"x"}]})"
            << "<no error>";
    }
    void issueSearchFailures()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, expected);
        answerLogin();
        server->on("GET", "/search/issues", FakeResponse::json(body.toStdString(), status));
        // The clock is set on the class and not on one client. It has to be in place before the
        // request, because the end of the pause is worked out when the answer arrives.
        HttpClient::setWallClock(fixedNow);
        const QString error = errorOf([&] { runTask(service->getAssignedIssues()); });
        // Reset before the comparisons: a failing QCOMPARE returns from the function at once, and
        // the fixed time would then stay in force for the tests that follow.
        HttpClient::setWallClock(nullptr);
        QCOMPARE(error, expected);
        // The row that succeeds has exactly one malformed entry, hence the fixed count of 1. A
        // read that fails leaves no notes behind; its error already tells the whole story.
        QCOMPARE(service->takeListNotes(),
                 expected == QLatin1String("<no error>")
                     ? QStringList{QStringLiteral("1 fehlerhafter Eintrag übersprungen.")}
                     : QStringList());
    }

    // Covers joining pages, skipping unusable nodes, and sorting by creation time with the oldest
    // first. Pull request 2 arrives on the first page and 1 on the second, so the expected order
    // 1, 2 can only come from sorting the joined list.
    void pendingReviewsFollowCursorsAndSort()
    {
        answerLogin();
        server->on("POST", "/graphql", [](const RecordedRequest &request) {
            const Json body = Json::parse(request.body);
            // The first request has no "after" variable at all, which is how the handler tells the
            // pages apart. The empty object and the node with a null number must be skipped
            // without ending the read.
            if (!body["variables"].contains("after"))
                return FakeResponse::json(searchPage({pullRequestNode(2, "2024-05-03T10:00:00Z"),
                                                      Json::object(),
                                                      {{"number", nullptr}}},
                                                     true, "Y3Vyc29yOjE=")
                                              .dump());
            // This page claims to have a successor but has a null cursor. Without a cursor there
            // is nothing to ask for next, so the read has to end here with two requests. The date
            // has microseconds and an offset; 08:30 at +02:00 is 06:30 UTC.
            return FakeResponse::json(
                searchPage({pullRequestNode(1, "2024-05-01T08:30:00.123456+02:00")}, true, nullptr)
                    .dump());
        });
        const auto requests = runTask(service->getPendingReviews());
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].number(), 1);
        QCOMPARE(requests[1].number(), 2);
        QCOMPARE(requests[0].headSha(), std::optional<QString>(QStringLiteral("head1")));

        const auto sent = server->requestsTo("/graphql");
        QCOMPARE(sent.size(), size_t(2));
        const Json first = requestBody(sent[0]);
        QCOMPARE(QString::fromStdString(first["query"].get<std::string>()),
                 gitHubQuery(QStringLiteral("pending_reviews")));
        // Compares the whole object, so an unexpected variable fails too: the first request may
        // carry the search text and nothing else, not even a null "after".
        QCOMPARE_JSON(first["variables"],
                      Json({{"query", "is:pr is:open review-requested:octocat"}}));
        // The cursor is opaque and has to go back exactly as it came.
        QCOMPARE_JSON(requestBody(sent[1])["variables"]["after"], Json("Y3Vyc29yOjE="));
        QCOMPARE(sent[0].header("Authorization"), std::string("Bearer ghp_secret"));
    }

    // An answer may hold data and errors at once. The two readable requests are kept and sorted,
    // and the withheld ones are reported in a note instead of an exception, so one organisation's
    // rules do not hide the whole list.
    void pendingReviewsKeepWhatArrivedAndNameWhatWasWithheld()
    {
        answerLogin();
        // One organisation enforces single sign-on the token has not passed: its requests
        // come as null nodes, each with a FORBIDDEN error.
        const auto forbidden = [](int index) {
            return Json{{"type", "FORBIDDEN"},
                        {"path", {"search", "nodes", index}},
                        {"extensions", {{"saml_failure", true}}},
                        {"locations", {{{"line", 3}, {"column", 5}}}},
                        {"message", "Resource protected by organization SAML enforcement. You "
                                    "must grant your Personal Access token access to this "
                                    "organization."}};
        };
        Json page = searchPage({pullRequestNode(2, "2024-05-03T10:00:00Z"), nullptr,
                                pullRequestNode(1, "2024-05-01T10:00:00Z"), nullptr},
                               false, nullptr);
        // The indexes match the null nodes in the page above, at positions 1 and 3. Both errors
        // have the same type and message and are folded into one note with the count 2. The null
        // nodes are not counted as malformed on top of that.
        page["errors"] = {forbidden(1), forbidden(3)};
        server->on("POST", "/graphql", FakeResponse::json(page.dump()));
        const auto requests = runTask(service->getPendingReviews());
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].number(), 1);
        QCOMPARE(service->takeListNotes(),
                 QStringList{"⚠ 2 Pull Requests zurückgehalten (FORBIDDEN): Resource protected "
                             "by organization SAML enforcement. You must grant your Personal "
                             "Access token access to this organization."});
    }

    void pendingReviewsFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("status") << 502 << "<html>Bad gateway</html>"
                                << "GraphQL Fehler (502)";
        // GraphQL reports failures with status 200, so the status alone proves nothing. Without
        // any data the first error becomes the exception, and its message is passed on unchanged,
        // with no prefix or status.
        QTest::newRow("graphql error")
            << 200 << R"({"errors":[{"type":"RATE_LIMITED","message":"API rate limit exceeded"}]})"
            << "API rate limit exceeded";
        // Malformed nodes are skipped and counted; the rest of the list stays.
        QTest::newRow("node without createdAt")
            << 200
            << R"({"data":{"search":{"nodes":[{"number":3,"updatedAt":"2024-01-01T00:00:00Z"}],"pageInfo":{"hasNextPage":false}}}})"
            << "<no error>";
        // A number given as text is not converted, so the node counts as malformed. The answer
        // also has no pageInfo, which has to be read as the last page.
        QTest::newRow("number of wrong type")
            << 200
            << R"({"data":{"search":{"nodes":[{"number":"3","createdAt":"2024-01-01T00:00:00Z","updatedAt":"2024-01-01T00:00:00Z"}]}}})"
            << "<no error>";
    }
    void pendingReviewsFailures()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, expected);
        answerLogin();
        server->on("POST", "/graphql", FakeResponse::json(body.toStdString(), status));
        QCOMPARE(errorOf([&] { runTask(service->getPendingReviews()); }), expected);
        // Same rule as for the issue search: one skipped node gives one note, and a failed read
        // gives none.
        QCOMPARE(service->takeListNotes(),
                 expected == QLatin1String("<no error>")
                     ? QStringList{QStringLiteral("1 fehlerhafter Eintrag übersprungen.")}
                     : QStringList());
    }

    // Every GraphQL list follows its cursors up to its bound, and stops where a host sends
    // the cursor it was asked with again.
    void graphQLListsStopAtTheirBoundOrARepeatedCursor_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("repeats");
        // The number of requests expected in all. A repeated cursor always gives 2, since the
        // second answer is the first that can repeat the cursor it was asked with.
        QTest::addColumn<int>("pages");
        QTest::addColumn<QStringList>("notes");
        const QStringList cut{QStringLiteral("Nur die ersten 1.000 werden angezeigt.")};
        QTest::newRow("pending reviews, endless") << "pending" << false << 10 << cut;
        QTest::newRow("pending reviews, repeated") << "pending" << true << 2 << QStringList();
        QTest::newRow("board column, endless") << "board" << false << 50 << cut;
        QTest::newRow("board column, repeated") << "board" << true << 2 << QStringList();
        // The bound of 30 pages is silent here: the viewed states only decorate a list of files,
        // so there is no list of their own that a note could call cut off.
        QTest::newRow("viewed states, endless") << "viewed" << false << 30 << QStringList();
        QTest::newRow("viewed states, repeated") << "viewed" << true << 2 << QStringList();
    }
    void graphQLListsStopAtTheirBoundOrARepeatedCursor()
    {
        QFETCH(QString, list);
        QFETCH(bool, repeats);
        QFETCH(int, pages);
        QFETCH(QStringList, notes);
        answerLogin();
        server->on("POST", "/graphql", [&](const RecordedRequest &request) {
            const Json variables = Json::parse(request.body)["variables"];
            const std::string after = variables.value("after", "");
            // The pages hold no nodes, yet reading has to go on: for GraphQL lists the cursor
            // decides, not the number of nodes. In the endless case the cursor grows by one "+"
            // with each answer, so no two are alike.
            const Json page = {
                {"nodes", Json::array()},
                {"pageInfo",
                 {{"hasNextPage", true}, {"endCursor", repeats ? "same" : after + "+"}}}};
            Json data;
            // The three lists share one page shape but sit at different places in the answer. The
            // viewed states also need the pull request's id next to the files.
            if (list == "pending")
                data = {{"search", page}};
            else if (list == "board")
                data = {{"viewer", {{"projectV2", {{"items", page}}}}}};
            else
                data = {{"repository", {{"pullRequest", {{"id", "PR_1"}, {"files", page}}}}}};
            return FakeResponse::json(Json{{"data", data}}.dump());
        });
        if (list == "pending")
            runTask(service->getPendingReviews());
        else if (list == "board")
            runTask(service->getProjectBoardPRs(3, std::nullopt, QStringLiteral("In review")));
        else
            runTask(service->getFileViewedStates(QStringLiteral("acme/api"), 42));
        const auto sent = server->requestsTo("/graphql");
        QCOMPARE(int(sent.size()), pages);
        QVERIFY(!requestBody(sent.front())["variables"].contains("after"));
        // Follows from how the cursor grows: request 1 has none, request 2 sends "+", request 3
        // sends "++", so the tenth sends nine. The last request therefore proves that each cursor
        // in between was passed on.
        QCOMPARE_JSON(requestBody(sent.back())["variables"]["after"],
                      Json(repeats ? "same" : std::string(pages - 1, '+')));
        QCOMPARE(service->takeListNotes(), notes);
    }

    // Null data without any error is no failure: there is simply nothing to list.
    void pendingReviewsWithoutSearchAreEmpty()
    {
        answerLogin();
        server->on("POST", "/graphql", FakeResponse::json(R"({"data":null})"));
        QVERIFY(runTask(service->getPendingReviews()).isEmpty());
    }

    void projectItemsOfTheViewer()
    {
        Json values = Json::array();
        // Twelve values of another field come before the status, followed by an empty object. The
        // status has to be found by the name of its field, however far back it stands; taking the
        // first value would give "value 0".
        for (int i = 0; i < 12; ++i)
            values.push_back(
                {{"name", "value " + std::to_string(i)}, {"field", {{"name", "Priority"}}}});
        values.push_back(Json::object()); // a text field value of another type
        values.push_back(statusValue("Status", "In review"));
        // Three kinds of content: a pull request, a draft and an issue. The draft has neither
        // number, address nor repository and must be left out, so two items remain. An issue
        // without field values stays, with no status.
        const Json items = Json::array(
            {boardItem({{"__typename", "PullRequest"},
                        {"number", 7},
                        {"title", "Fix login"},
                        {"url", "https://github.com/acme/web/pull/7"},
                        {"repository", {{"nameWithOwner", "acme/web"}}}},
                       values),
             boardItem({{"__typename", "DraftIssue"}, {"title", "Idea"}}, Json::array()),
             boardItem({{"__typename", "Issue"},
                        {"number", 9},
                        {"title", "Crash"},
                        {"url", "https://github.com/acme/web/issues/9"},
                        {"repository", {{"nameWithOwner", "acme/web"}}}},
                       Json::array())});
        server->on("POST", "/graphql",
                   FakeResponse::json(Json{
                       {"data", {{"viewer", {{"projectV2", {{"items", {{"nodes", items}}}}}}}}}}
                                          .dump()));

        // Without an owner the board belongs to the logged-in user. GitHub resolves "viewer" from
        // the token, so no login is looked up and the first recorded request is already the
        // GraphQL one.
        const auto result = runTask(service->getProjectItems(4, std::nullopt));
        QCOMPARE(result.size(), 2);
        QCOMPARE(result[0].status(), std::optional<QString>(QStringLiteral("In review")));
        QVERIFY(result[0].isPr());
        QCOMPARE(result[0].repoShortName(), QStringLiteral("web"));
        QCOMPARE(result[1].status(), std::nullopt);
        QVERIFY(!result[1].isPr());

        const Json sent = requestBody(server->requests().at(0));
        QCOMPARE(QString::fromStdString(sent["query"].get<std::string>()),
                 gitHubQuery(QStringLiteral("project_items")));
        // One query serves all three kinds of owner, and these flags choose the part that is used.
        // Exactly one of them may be true.
        QCOMPARE_JSON(sent["variables"], Json({{"number", 4},
                                               {"login", ""},
                                               {"viewer", true},
                                               {"organization", false},
                                               {"user", false}}));
    }

    // An owner's name does not tell whether it is an organisation or a user. The organisation is
    // tried first, and a NOT_FOUND for it leads to a second request for the user instead of an
    // error. The options keep the host's order, which is the order of the board's columns.
    void projectOwnerFallsBackToUser()
    {
        server->on("POST", "/graphql", [](const RecordedRequest &request) {
            const Json variables = Json::parse(request.body)["variables"];
            // The handler answers by the flags, so a request that repeats the organisation would
            // get the same refusal again and the test would fail.
            if (variables["organization"] == true)
                return FakeResponse::json(
                    Json{{"data", {{"organization", nullptr}}},
                         {"errors",
                          {{{"type", "NOT_FOUND"},
                            {"path", {"organization"}},
                            {"message",
                             "Could not resolve to an Organization with the login of 'alice'."}}}}}
                        .dump());
            return FakeResponse::json(
                R"({"data":{"user":{"projectV2":{"field":{"options":[{"name":"Todo"},{"name":"In review"},{"name":"Done"}]}}}}})");
        });
        QCOMPARE(runTask(service->getProjectStatusOptions(2, QStringLiteral("alice"))),
                 QStringList({QStringLiteral("Todo"), QStringLiteral("In review"),
                              QStringLiteral("Done")}));
        const auto sent = server->requests();
        QCOMPARE(sent.size(), size_t(2));
        QCOMPARE_JSON(requestBody(sent[0])["variables"], Json({{"number", 2},
                                                               {"login", "alice"},
                                                               {"viewer", false},
                                                               {"organization", true},
                                                               {"user", false}}));
        // Both flags have to change together; leaving the organisation on would bring its error
        // back in the second answer.
        QCOMPARE_JSON(requestBody(sent[1])["variables"]["user"], Json(true));
        QCOMPARE_JSON(requestBody(sent[1])["variables"]["organization"], Json(false));
    }

    // A board of the viewer has no other kind of owner to fall back to, so NOT_FOUND is reported
    // at once with the host's own message. A refused status has no such message and is shown as a
    // number.
    void projectItemsReportErrors()
    {
        server->on(
            "POST", "/graphql",
            FakeResponse::json(
                R"({"data":{"viewer":{"projectV2":null}},"errors":[{"type":"NOT_FOUND","message":"Could not resolve to a ProjectV2 with the number 9."}]})"));
        QCOMPARE(errorOf([&] { runTask(service->getProjectItems(9, std::nullopt)); }),
                 QStringLiteral("Could not resolve to a ProjectV2 with the number 9."));
        // Registering the same method and path again replaces the earlier answer, so the next call
        // meets the 401.
        server->on("POST", "/graphql", FakeResponse::json("{}", 401));
        QCOMPARE(errorOf([&] { runTask(service->getProjectStatusOptions(9, std::nullopt)); }),
                 QStringLiteral("GraphQL Fehler (401)"));
    }

    // Four filters and one order in a single read. Of the five items, 2 is merged, 3 has the
    // status in a different case and 4 is an issue; 1 and 5 remain. They come oldest first across
    // pages: 5 from 2 May before 1 from 5 May.
    void boardPullRequestsOfOneColumn()
    {
        const auto content = [](int number, const std::string &state, const std::string &created) {
            Json node = pullRequestNode(number, created);
            // Board entries come without commit ids, so they are removed from the shared node. The
            // result then has no head commit, and code that needs one has to look it up with
            // resolveHeadSha().
            node.erase("headRefOid");
            node.erase("baseRefOid");
            node["state"] = state;
            node["__typename"] = "PullRequest";
            return node;
        };
        server->on("POST", "/graphql", [&](const RecordedRequest &request) {
            const Json variables = Json::parse(request.body)["variables"];
            Json nodes;
            Json pageInfo;
            if (!variables.contains("after")) {
                nodes = {boardItem(content(1, "OPEN", "2024-05-05T00:00:00Z"),
                                   {statusValue("Status", "In review")}),
                         boardItem(content(2, "MERGED", "2024-05-01T00:00:00Z"),
                                   {statusValue("Status", "In review")}),
                         boardItem(content(3, "OPEN", "2024-05-01T00:00:00Z"),
                                   {statusValue("Status", "in review")}),
                         boardItem({{"__typename", "Issue"}, {"number", 4}, {"state", "OPEN"}},
                                   {statusValue("Status", "In review")})};
                pageInfo = {{"hasNextPage", true}, {"endCursor", "MQ"}};
            } else {
                nodes = {boardItem(content(5, "OPEN", "2024-05-02T00:00:00Z"),
                                   {statusValue("Status", "In review")})};
                pageInfo = {{"hasNextPage", false}, {"endCursor", "Mg"}};
            }
            return FakeResponse::json(
                Json{{"data",
                      {{"organization",
                        {{"projectV2", {{"items", {{"nodes", nodes}, {"pageInfo", pageInfo}}}}}}}}}}
                    .dump());
        });
        const auto result = runTask(
            service->getProjectBoardPRs(3, QStringLiteral("acme"), QStringLiteral("In review")));
        QCOMPARE(result.size(), 2);
        QCOMPARE(result[0].number(), 5);
        QCOMPARE(result[1].number(), 1);
        // Marks where the entry came from, since a board entry knows less than one from the review
        // search, as the missing head commit below shows.
        QVERIFY(result[0].fromBoard());
        QCOMPARE(result[0].headSha(), std::nullopt);
        const auto sent = server->requests();
        QCOMPARE(sent.size(), size_t(2));
        QCOMPARE_JSON(requestBody(sent[1])["variables"]["after"], Json("MQ"));
        // The owner has to be repeated on each page. A follow-up request with the cursor alone
        // would ask for a different board.
        QCOMPARE_JSON(requestBody(sent[1])["variables"]["login"], Json("acme"));
    }

    // The same paging rule as in the issue search: 100 files mean there may be more, the single
    // file on page 2 ends the read. Host order is kept, so the last file is the first one of page
    // 2, number 2 * 1000 + 0.
    void prFilesArePagedUpToTheLast()
    {
        server->on("GET", "/repos/acme/api/pulls/42/files", [](const RecordedRequest &request) {
            const int page = std::stoi(request.param("page"));
            Json files = Json::array();
            for (int i = 0; i < (page == 1 ? 100 : 1); ++i)
                files.push_back(
                    {{"sha", "abc"},
                     {"filename", "src/file" + std::to_string(page * 1000 + i) + ".cpp"},
                     {"status", "modified"},
                     {"additions", 1},
                     {"deletions", 1},
                     {"changes", 2},
                     {"patch", "@@ -1 +1 @@\n-old\n+new"}});
            return FakeResponse::json(files.dump());
        });
        const auto files = runTask(service->getPrFiles(QStringLiteral("acme/api"), 42));
        QCOMPARE(files.size(), 101);
        QCOMPARE(files.last().filename(), QStringLiteral("src/file2000.cpp"));
        // The hunk header counts as a line of its own next to the removed and the added one, hence
        // three.
        QCOMPARE(files.first().lines().size(), 3);
        const auto requests = server->requests();
        QCOMPARE(requests.size(), size_t(2));
        QCOMPARE(requests[0].param("per_page"), std::string("100"));
        QCOMPARE(requests[1].param("page"), std::string("2"));
    }

    // These files carry only a name and a patch, so the repetition has to be recognised from
    // those. The second page brings nothing new, which ends the read with 100 files instead of
    // 200.
    void prFilesStopAtARepeatedPage()
    {
        // A host that ignores "page" answers every page with the first one.
        server->on("GET", "/repos/acme/api/pulls/42/files", [](const RecordedRequest &) {
            Json files = Json::array();
            for (int i = 0; i < 100; ++i)
                files.push_back(
                    {{"filename", "f" + std::to_string(i) + ".go"}, {"patch", "@@ -1 +1 @@\n+x"}});
            return FakeResponse::json(files.dump());
        });
        const auto files = runTask(service->getPrFiles(QStringLiteral("acme/api"), 42));
        QCOMPARE(files.size(), 100);
        QCOMPARE(server->requests().size(), size_t(2));
    }

    void prFilesFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("not found") << 404 << R"({"message":"Not Found"})"
                                   << "Diff-Laden fehlgeschlagen (404 – Not Found)";
        QTest::newRow("object") << 200 << R"({"files":[]})"
                                << "Ungültige Antwort von GitHub: Dateiliste ist keine Liste";
        // Stricter than the issue and review lists: one entry without a name fails the whole read.
        // A diff that silently lacks a file could lead to approving a change nobody has seen.
        QTest::newRow("file without name")
            << 200 << R"([{"status":"added"}])"
            << "Ungültige Antwort: \"filename\" fehlt oder ist ungültig";
        // The list is checked while its files are read: what the read skips counts too.
        const QString notJson = QStringLiteral("Ungültige Antwort von GitHub (200): kein JSON");
        QTest::newRow("broken member the read skips")
            << 200 << R"([{"filename":"a.go","sha":tru,"patch":"@@ -1 +1 @@\n+x"}])" << notJson;
        // Here the broken literal follows a member of the wrong type. The wrong type alone must
        // not decide the outcome before the rest of the text has been checked.
        QTest::newRow("broken member of a wrong type")
            << 200 << R"([{"filename":"a.go","additions":"1","previous_filename":nul}])" << notJson;
        QTest::newRow("broken number")
            << 200 << R"([{"filename":"a.go","additions":1e}])" << notJson;
        // The list itself is complete and correct, so this catches a reader that stops at the
        // closing bracket.
        QTest::newRow("text after the list") << 200 << R"([{"filename":"a.go"}] x)" << notJson;
        // The brackets are balanced, so this would be valid JSON; it is refused for its depth of
        // more than 300 levels. A limit keeps a hostile or broken answer from using up the stack.
        QTest::newRow("nested too deep")
            << 200
            << QStringLiteral("[{\"filename\":\"a.go\",\"x\":%1%2}]")
                   .arg(QString(300, QLatin1Char('[')), QString(300, QLatin1Char(']')))
            << notJson;
    }
    void prFilesFailures()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, expected);
        server->on("GET", "/repos/acme/api/pulls/42/files",
                   FakeResponse::json(body.toStdString(), status));
        QCOMPARE(errorOf([&] { runTask(service->getPrFiles(QStringLiteral("acme/api"), 42)); }),
                 expected);
    }

    void fileContent_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("ref");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expectedRawPath");
        QTest::addColumn<QString>("expectedRawQuery");
        // The marker stands for an empty optional, so that an absent file and an empty one remain
        // different results.
        QTest::addColumn<QString>("expected"); // "<absent>" for none
        const QString utf8Base64 = QString::fromLatin1(QByteArray("Grüße\nmain();\n").toBase64());
        // Base64 may arrive wrapped into lines. The double backslash puts the escape \n into the
        // JSON text, which becomes a real line break only when the body is parsed; the decoder has
        // to ignore it, both in the middle and at the end.
        const QString wrapped =
            utf8Base64.left(8) + QStringLiteral("\\n") + utf8Base64.mid(8) + QStringLiteral("\\n");
        QTest::newRow("blank in path")
            << "docs/read me.md"
            << "abc123" << 200
            << QStringLiteral("{\"type\":\"file\",\"encoding\":\"base64\",\"content\":\"%1\"}")
                   .arg(wrapped)
            << "/repos/acme/api/contents/docs/read%20me.md"
            << "ref=abc123"
            << "Grüße\nmain();\n";
        // The ref goes into the query string, where "&" would start a new parameter and "+" would
        // be read as a blank. It is therefore encoded completely, the slash included, whereas
        // slashes in the path stay because they separate folders.
        QTest::newRow("ref with reserved characters")
            << "a.txt"
            << "feature/x&y+z" << 200 << R"({"encoding":"base64","content":"eA=="})"
            << "/repos/acme/api/contents/a.txt"
            << "ref=feature%2Fx%26y%2Bz"
            << "x";
        QTest::newRow("invalid utf-8") << "bin.dat"
                                       << "r" << 200 << R"({"encoding":"base64","content":"/w=="})"
                                       << "/repos/acme/api/contents/bin.dat"
                                       << "ref=r"
                                       << "<absent>";
        // The "*" is not part of the base64 alphabet. A lenient decoder would drop it and be left
        // with "eA==", which the ref row shows to be "x"; damaged content has to count as absent
        // instead of being guessed.
        QTest::newRow("broken base64") << "a.txt"
                                       << "r" << 200 << R"({"encoding":"base64","content":"e*A=="})"
                                       << "/repos/acme/api/contents/a.txt"
                                       << "ref=r"
                                       << "<absent>";
        QTest::newRow("missing content") << "a.txt"
                                         << "r" << 200 << R"({"encoding":"base64"})"
                                         << "/repos/acme/api/contents/a.txt"
                                         << "ref=r"
                                         << "<absent>";
        QTest::newRow("not found") << "gone.txt"
                                   << "r" << 404 << R"({"message":"Not Found"})"
                                   << "/repos/acme/api/contents/gone.txt"
                                   << "ref=r"
                                   << "<absent>";
        QTest::newRow("html") << "a.txt"
                              << "r" << 200 << "<html></html>"
                              << "/repos/acme/api/contents/a.txt"
                              << "ref=r"
                              << "<absent>";
    }
    void fileContent()
    {
        QFETCH(QString, path);
        QFETCH(QString, ref);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, expectedRawPath);
        QFETCH(QString, expectedRawQuery);
        QFETCH(QString, expected);
        // The pattern accepts any path below "contents", so a wrongly encoded one still gets its
        // answer and shows up in the comparison of the raw path, where the cause is easy to see.
        server->on("GET", "/repos/acme/api/contents/.*",
                   FakeResponse::json(body.toStdString(), status));
        const auto content =
            runTask(service->getFileContent(QStringLiteral("acme/api"), path, ref));
        QCOMPARE(content.value_or(QStringLiteral("<absent>")), expected);
        const auto requests = server->requests();
        // One request in every row: a failed or unreadable answer is not asked for again.
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(QString::fromStdString(requests[0].rawPath), expectedRawPath);
        QCOMPARE(QString::fromStdString(requests[0].rawQuery), expectedRawQuery);
    }

    // readFileContent() returns an empty optional for a 404 alone and throws for all other
    // failures, so a caller can tell "there is no such file" from "could not look". With
    // getFileContent() the two are the same.
    void strictReadTellsMissingFromUnreadable_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("error"); // empty: the file counts as absent
        QTest::newRow("404") << 404 << R"({"message":"Not Found"})"
                             << "";
        QTest::newRow("403") << 403 << R"({"message":"Resource not accessible by integration"})"
                             << "Datei ci.yml nicht lesbar (403 – Resource not accessible by "
                                "integration)";
        QTest::newRow("rate limit")
            << 429 << R"({"message":"API rate limit exceeded for user"})"
            << "Datei ci.yml nicht lesbar (429 – API rate limit exceeded for user)";
        QTest::newRow("500") << 500 << "{}"
                             << "Datei ci.yml nicht lesbar (500)";
        QTest::newRow("html") << 200 << "<html></html>"
                              << "Ungültige Antwort von GitHub (200): kein JSON";
        // The content decodes, but not to valid UTF-8. The strict read says so rather than
        // returning text with replacement characters.
        QTest::newRow("binary") << 200 << R"({"encoding":"base64","content":"/w=="})"
                                << "Datei ci.yml ist keine UTF-8-Textdatei";
    }
    void strictReadTellsMissingFromUnreadable()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, error);
        server->on("GET", "/repos/acme/api/contents/.*",
                   FakeResponse::json(body.toStdString(), status));
        // Wrapped in a lambda because both branches below need the same call, one for its value
        // and the other for its exception.
        const auto read = [&] {
            return runTask(service->readFileContent(QStringLiteral("acme/api"),
                                                    QStringLiteral("ci.yml"), QStringLiteral("r")));
        };
        if (error.isEmpty())
            QCOMPARE(read(), std::nullopt);
        else
            QCOMPARE(errorOf([&] { read(); }), error);
        // The enriching read stays quiet whatever happened.
        QCOMPARE(runTask(service->getFileContent(QStringLiteral("acme/api"),
                                                 QStringLiteral("ci.yml"), QStringLiteral("r"))),
                 std::nullopt);
    }

    // Over 1 MB the contents endpoint sends no content (GitHub's "encoding": "none"); the
    // raw form of the same endpoint sends the file itself.
    void largeFilesComeInTheRawForm()
    {
        // One byte more than 1024 * 1024, the smallest size over the limit.
        const std::string lockFile(1048577, 'x');
        server->on("GET", "/repos/acme/api/contents/package-lock.json",
                   [lockFile](const RecordedRequest &request) {
                       // One address gives two answers, chosen by the Accept header alone. The raw
                       // body is the file itself and not JSON, so it has to be taken byte for byte
                       // and must not go through the parser.
                       if (request.header("Accept") == "application/vnd.github.raw+json")
                           return FakeResponse::json(lockFile);
                       return FakeResponse::json(
                           R"({"type":"file","encoding":"none","size":1048577,)"
                           R"("name":"package-lock.json","path":"package-lock.json","content":"",)"
                           R"("sha":"3d21ec53a331a6f037a91c368710b99387d012c1"})");
                   });
        const auto bytes = runTask(service->readFileBytes(
            QStringLiteral("acme/api"), QStringLiteral("package-lock.json"), QStringLiteral("r")));
        QVERIFY(bytes);
        QCOMPARE(bytes->size(), qsizetype(lockFile.size()));
        const auto requests = server->requests();
        // The first request is the normal one, since the size is not known before its answer. Only
        // "encoding": "none" leads to the second, which has to repeat the path and the ref, or the
        // bytes could come from another version of the file.
        QCOMPARE(requests.size(), size_t(2));
        QCOMPARE(requests[0].header("Accept"), std::string("application/vnd.github+json"));
        QCOMPARE(requests[1].header("Accept"), std::string("application/vnd.github.raw+json"));
        QCOMPARE(requests[1].rawPath, std::string("/repos/acme/api/contents/package-lock.json"));
        QCOMPARE(requests[1].rawQuery, std::string("ref=r"));
    }

    // readFileBytes() stops after decoding and makes no demand on the text encoding. The first
    // byte, 0x89, cannot start a UTF-8 character, so the text reads would treat the same answer as
    // unreadable or absent. The base64 is again broken into two lines.
    void binaryFilesAreReadAsBytes()
    {
        server->on("GET", "/repos/acme/api/contents/.*",
                   FakeResponse::json(R"({"encoding":"base64","content":"iVBORw0K\nGgo="})"));
        QCOMPARE(runTask(service->readFileBytes(QStringLiteral("acme/api"),
                                                QStringLiteral(".github/logo.png"),
                                                QStringLiteral("r"))),
                 std::optional<QByteArray>(QByteArray::fromHex("89504e470d0a1a0a")));
    }

    // URL handling resolves dot segments: "../../../user" below "/repos/acme/api/contents/"
    // becomes "/repos/user", and "src/../../x" becomes "/repos/acme/api/x". Paths with such
    // segments are refused before anything is sent. That includes "./a", which would stay inside,
    // so no segment has to be resolved to decide.
    void dotSegmentsNeverLeaveTheRepository_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("parent") << "../../../user";
        QTest::newRow("inner parent") << "src/../../x";
        QTest::newRow("current") << "./a";
    }
    void dotSegmentsNeverLeaveTheRepository()
    {
        QFETCH(QString, path);
        QCOMPARE(
            runTask(service->getFileContent(QStringLiteral("acme/api"), path, QStringLiteral("r"))),
            std::nullopt);
        QVERIFY(server->requests().empty());
    }

    // Three ways to end: a head with its commit, a null head, and number 44, for which no answer
    // is registered. The last two give an empty result and no exception, because the commit only
    // adds to a list that can be shown without it.
    void headShaLookup()
    {
        server->on(
            "GET", "/repos/acme/api/pulls/42",
            FakeResponse::json(
                R"({"number":42,"head":{"ref":"feature","sha":"6dcb09b5b57875f334f61aebed695e2e4193db5e"},"base":{"sha":"x"}})"));
        server->on("GET", "/repos/acme/api/pulls/43",
                   FakeResponse::json(R"({"number":43,"head":null})"));
        QCOMPARE(
            runTask(service->resolveHeadSha(QStringLiteral("acme/api"), 42)),
            std::optional<QString>(QStringLiteral("6dcb09b5b57875f334f61aebed695e2e4193db5e")));
        QCOMPARE(runTask(service->resolveHeadSha(QStringLiteral("acme/api"), 43)), std::nullopt);
        QCOMPARE(runTask(service->resolveHeadSha(QStringLiteral("acme/api"), 44)), std::nullopt);
    }

    // Tells new commits on top of the reviewed one from a rewritten branch. The fake answer always
    // lists 3 commits and 1 file; with "diverged" both must still come out as 0, because a
    // difference to a commit that is no longer part of the branch does not show what is new since
    // the review.
    void compareCommits_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("compareStatus");
        QTest::addColumn<int>("behindBy");
        QTest::addColumn<bool>("baseGone");
        QTest::addColumn<qint64>("commits");
        QTest::addColumn<int>("files");
        QTest::newRow("new commits on the reviewed head")
            << 200 << "ahead" << 0 << false << qint64(3) << 1;
        QTest::newRow("force push: diverged") << 200 << "diverged" << 2 << true << qint64(0) << 0;
        // A 404 means that the host no longer knows the reviewed commit. It gives the same result
        // as a diverged branch and is not an error.
        QTest::newRow("force push: reviewed head unknown")
            << 404 << "" << 0 << true << qint64(0) << 0;
    }

    void compareCommits()
    {
        QFETCH(int, status);
        QFETCH(QString, compareStatus);
        QFETCH(int, behindBy);
        // The shape of GitHub's "Compare two commits" answer.
        const Json answer = {
            {"url", "https://api.github.com/repos/acme/api/compare/aaaaaaa...bbbbbbb"},
            {"base_commit", {{"sha", "aaaaaaa1"}}},
            {"merge_base_commit", {{"sha", "aaaaaaa1"}}},
            {"status", compareStatus.toStdString()},
            {"ahead_by", 3},
            {"behind_by", behindBy},
            {"total_commits", 3},
            {"commits", Json::array({{{"sha", "c1"}}, {{"sha", "c2"}}, {{"sha", "c3"}}})},
            {"files", Json::array({{{"sha", "f1"},
                                    {"filename", "src/app.go"},
                                    {"status", "modified"},
                                    {"additions", 1},
                                    {"deletions", 1},
                                    {"changes", 2},
                                    {"patch", "@@ -4,3 +4,3 @@ func main() {\n a\n-b\n+c\n d"}}})}};
        server->on("GET", "/repos/acme/api/compare/.*",
                   status == 200 ? FakeResponse::json(answer.dump())
                                 : FakeResponse::json(R"({"message":"Not Found"})", status));
        const QString base = QStringLiteral("aaaaaaa1");
        const QString head = QStringLiteral("bbbbbbb2");
        const CommitComparison comparison =
            runTask(service->compareCommits(QStringLiteral("acme/api"), base, head));
        // QTEST compares with the data column of that name, so these columns need no QFETCH.
        QTEST(comparison.baseGone, "baseGone");
        QTEST(comparison.commitCount, "commits");
        QTEST(int(comparison.files.size()), "files");
        if (!comparison.files.isEmpty()) {
            QCOMPARE(comparison.files[0].filename(), QStringLiteral("src/app.go"));
            QCOMPARE(comparison.files[0].lines()[3].newLine(), std::optional<int>(5));
        }
        const auto sent = server->requestsTo("/repos/acme/api/compare/.*");
        QCOMPARE(sent.size(), size_t(1));
        // Base first, then head, joined by three dots. The other way round, GitHub would report
        // the new commits as missing ones.
        QCOMPARE(sent[0].path, std::string("/repos/acme/api/compare/aaaaaaa1...bbbbbbb2"));
        QCOMPARE(sent[0].header("Authorization"), std::string("Bearer ghp_secret"));
    }

    // Only a 404 means a vanished commit; a server error has to be reported, or a passing fault
    // would look like a rewritten branch.
    void compareFailures()
    {
        server->on("GET", "/repos/acme/api/compare/.*",
                   FakeResponse::json(R"({"message":"Server Error"})", 500));
        QCOMPARE(errorOf([&] {
                     runTask(service->compareCommits(QStringLiteral("acme/api"),
                                                     QStringLiteral("aaaaaaa"),
                                                     QStringLiteral("bbbbbbb")));
                 }).left(30),
                 QStringLiteral("Vergleich fehlgeschlagen (500 "));
        // Stored heads go into the address: anything but a commit name is refused unsent.
        server->clearRequests();
        QVERIFY(errorOf([&] {
                    runTask(service->compareCommits(QStringLiteral("acme/api"),
                                                    QStringLiteral("../../user?x="),
                                                    QStringLiteral("bbbbbbb")));
                }).startsWith(QStringLiteral("Ungültiger Commit")));
        QVERIFY(server->requests().empty());
    }

    void enrichingReadsStopAfterTenSeconds()
    {
        // A peer that keeps trickling bytes never trips an inactivity timeout: only a
        // limit on the whole exchange ends these reads.
        FakeResponse trickle;
        // 30 chunks at 500 ms take 15 seconds, longer than the limit of 10, so an answer that is
        // read to its end would also be noticed.
        trickle.chunks.assign(30, " ");
        trickle.chunkDelay = std::chrono::milliseconds(500);
        server->on("GET", "/repos/acme/api/.*", trickle);
        QElapsedTimer clock;
        clock.start();
        // Both reads are started before either is waited for, so their limits run side by side and
        // end at about 10 seconds. One after the other they would need 20 and miss the upper bound
        // of 14.
        auto content = service->getFileContent(QStringLiteral("acme/api"), QStringLiteral("a.txt"),
                                               QStringLiteral("r"));
        auto sha = service->resolveHeadSha(QStringLiteral("acme/api"), 1);
        // The waiting time of 20 seconds is longer than the limit under test, so it is the service
        // that ends the read and not runTask().
        QCOMPARE(runTask(std::move(content), std::chrono::seconds(20)), std::nullopt);
        QCOMPARE(runTask(std::move(sha), std::chrono::seconds(20)), std::nullopt);
        QVERIFY2(clock.elapsed() >= 10000 && clock.elapsed() < 14000,
                 qPrintable(QString::number(clock.elapsed())));
    }

    // Fixes the order of precedence when checks are folded into one state: a failure beats
    // everything, running beats pending, pending beats success, and cancelled remains only when
    // nothing else counts. The label shows numbers for failures alone, as failed of all.
    void ciStatusAggregation_data()
    {
        QTest::addColumn<QString>("runs");
        QTest::addColumn<QString>("statuses");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("failed");
        QTest::addColumn<QString>("label");
        // A null pointer gives the JSON value null without quotes, which is what a run that has
        // not finished has as its conclusion.
        const auto run = [](const char *status, const char *conclusion) {
            return QStringLiteral(R"({"status":"%1","conclusion":%2})")
                .arg(QLatin1String(status),
                     conclusion ? QStringLiteral("\"%1\"").arg(QLatin1String(conclusion))
                                : QStringLiteral("null"));
        };
        const auto status = [](const char *state) {
            return QStringLiteral(R"({"state":"%1","context":"ci/%1"})").arg(QLatin1String(state));
        };
        QTest::newRow("all cancelled")
            << "[" + run("completed", "cancelled") + "," + run("completed", "cancelled") + "]"
            << "[]" << int(CiState::cancelled) << 0 << "abgebrochen";
        // Cancelled runs do not spoil a success; they matter only when there is nothing besides
        // them, as in the row above.
        QTest::newRow("success and cancelled")
            << "[" + run("completed", "success") + "," + run("completed", "cancelled") + "]"
            << "[]" << int(CiState::success) << 0 << "bestanden";
        // The queued run is part of the total, hence "1/2". A failure is shown at once, without
        // waiting for the runs that are still open.
        QTest::newRow("queued and failure")
            << "[" + run("queued", nullptr) + "," + run("completed", "failure") + "]"
            << "[]" << int(CiState::failure) << 1 << "1/2 fehlgeschlagen";
        QTest::newRow("timed out and action required")
            << "[" + run("completed", "timed_out") + "," + run("completed", "action_required") +
                   "," + run("completed", "success") + "]"
            << "[]" << int(CiState::failure) << 2 << "2/3 fehlgeschlagen";
        QTest::newRow("running beats pending")
            << "[" + run("in_progress", nullptr) + "," + run("waiting", nullptr) + "]"
            << "[]" << int(CiState::running) << 0 << "läuft";
        QTest::newRow("requested and pending count as pending")
            << "[" + run("requested", nullptr) + "," + run("pending", nullptr) + "," +
                   run("completed", "success") + "]"
            << "[]" << int(CiState::pending) << 0 << "ausstehend";
        QTest::newRow("neutral skipped stale pass")
            << "[" + run("completed", "neutral") + "," + run("completed", "skipped") + "," +
                   run("completed", "stale") + "]"
            << "[]" << int(CiState::success) << 0 << "bestanden";
        // A conclusion outside the known ones is neither a success nor a failure. The run still
        // counts in the total, so the result is not "unknown" but falls through to the same state
        // as cancelled runs.
        QTest::newRow("unknown conclusion not counted")
            << "[" + run("completed", "startup_failure") + "]"
            << "[]" << int(CiState::cancelled) << 0 << "abgebrochen";
        // A total of 0 is the one case that gives unknown here: no checks is not the same as
        // checks that all passed.
        QTest::newRow("nothing") << "[]"
                                 << "[]" << int(CiState::unknown) << 0 << "CI";
        // Elements that are no objects must not throw. Three of them are counted and none gets a
        // category, so the outcome equals that of the unknown conclusion.
        QTest::newRow("runs of wrong type")
            << R"([1, "x", null])"
            << "[]" << int(CiState::cancelled) << 0 << "abgebrochen";
        QTest::newRow("statuses only") << "[]"
                                       << "[" + status("success") + "," + status("success") + "]"
                                       << int(CiState::success) << 0 << "bestanden";
        // Check runs and commit statuses go into the same tally: one of each gives a total of 2,
        // and a failure on either side decides.
        QTest::newRow("failed status beats passing run")
            << "[" + run("completed", "success") + "]"
            << "[" + status("failure") + "]" << int(CiState::failure) << 1 << "1/2 fehlgeschlagen";
        QTest::newRow("status error is a failure")
            << "[]"
            << "[" + status("error") + "," + status("success") + "]" << int(CiState::failure) << 1
            << "1/2 fehlgeschlagen";
        QTest::newRow("pending status keeps it pending")
            << "[" + run("completed", "success") + "]"
            << "[" + status("pending") + "]" << int(CiState::pending) << 0 << "ausstehend";
    }
    void ciStatusAggregation()
    {
        QFETCH(QString, runs);
        QFETCH(QString, statuses);
        QFETCH(int, state);
        QFETCH(int, failed);
        QFETCH(QString, label);
        CiTally tally;
        const QByteArray runText = runs.toUtf8();
        const QByteArray statusText = statuses.toUtf8();
        hostjson::Document runList(runText);
        hostjson::Document statusList(statusText);
        const auto runCount = hostjson::forEachElement(
            runList.root(), [&](hostjson::Value run) { tally.addCheckRun(run); });
        const auto statusCount = hostjson::forEachElement(
            statusList.root(), [&](hostjson::Value status) { tally.addCommitStatus(status); });
        // The tally keeps the categories, while the total comes from the two element counts. That
        // is how entries without a category still reach the total. Both counts are present because
        // each row holds real JSON arrays.
        const CiStatus status = tally.status(*runCount + *statusCount, QStringLiteral("u"));
        QCOMPARE(int(status.state()), state);
        QCOMPARE(status.failed(), failed);
        QCOMPARE(status.label(), label);
    }

    // Older CI systems report commit statuses and no check runs. They have to give a full result
    // on their own. The link then leads to the pull request itself, as its "checks" page would
    // have nothing to show.
    void ciStatusOfCommitStatusesAlone()
    {
        server->on("GET", "/repos/acme/api/commits/abc/check-runs",
                   FakeResponse::json(R"({"total_count":0,"check_runs":[]})"));
        server->on(
            "GET", "/repos/acme/api/commits/abc/status",
            FakeResponse::json(
                R"({"state":"success","sha":"abc","total_count":2,"statuses":[{"state":"success","context":"ci/jenkins"},{"state":"success","context":"lint"}]})"));
        QCOMPARE(
            runTask(service->getCiStatus(QStringLiteral("acme/api"), 42, QStringLiteral("abc"))),
            CiStatus(CiState::success, 2, 0,
                     QStringLiteral("https://github.example/acme/api/pull/42")));
        QCOMPARE(server->requestsTo("/repos/acme/api/commits/abc/status").at(0).param("per_page"),
                 std::string("100"));
    }

    void ciStatusPagesPastTheFirstHundredRuns()
    {
        // 250 runs; the one failure is on the last page.
        server->on("GET", "/repos/acme/api/commits/abc/check-runs", [](const RecordedRequest &r) {
            const int page = std::stoi(r.param("page"));
            Json runs = Json::array();
            // Page 3 covers 200 to 249, so it is short and ends the paging. The failure is run
            // 249, the very last, and stopping after the first or second page would report
            // success.
            for (int i = (page - 1) * 100; i < std::min(page * 100, 250); ++i)
                runs.push_back({{"id", i},
                                {"status", "completed"},
                                {"conclusion", i == 249 ? "failure" : "success"}});
            return FakeResponse::json(Json{{"total_count", 250}, {"check_runs", runs}}.dump());
        });
        server->on("GET", "/repos/acme/api/commits/abc/status",
                   FakeResponse::json(R"({"state":"pending","total_count":0,"statuses":[]})"));
        // With check runs present the link goes to the "checks" page, where the failed run can be
        // found.
        QCOMPARE(
            runTask(service->getCiStatus(QStringLiteral("acme/api"), 42, QStringLiteral("abc"))),
            CiStatus(CiState::failure, 250, 1,
                     QStringLiteral("https://github.example/acme/api/pull/42/checks")));
        const auto pages = server->requestsTo("/repos/acme/api/commits/abc/check-runs");
        QCOMPARE(pages.size(), size_t(3));
        for (size_t i = 0; i < pages.size(); ++i) {
            QCOMPARE(pages[i].param("per_page"), std::string("100"));
            QCOMPARE(pages[i].param("page"), std::to_string(i + 1));
        }
    }

    // Both halves have to be readable. If either fails, the result is unknown although the other
    // may look fine: a success built from half the checks could hide a failure. No exception
    // reaches the caller.
    void ciStatusUnreadableIsUnknown_data()
    {
        QTest::addColumn<int>("runsStatus");
        QTest::addColumn<QString>("runsBody");
        QTest::addColumn<int>("statusStatus");
        QTest::newRow("check runs refused") << 500 << "{}" << 200;
        QTest::newRow("check runs of wrong shape") << 200 << R"({"check_runs":"x"})" << 200;
        QTest::newRow("combined status refused")
            << 200 << R"({"total_count":0,"check_runs":[]})" << 404;
    }
    void ciStatusUnreadableIsUnknown()
    {
        QFETCH(int, runsStatus);
        QFETCH(QString, runsBody);
        QFETCH(int, statusStatus);
        server->on("GET", "/repos/acme/api/commits/abc/check-runs",
                   FakeResponse::json(runsBody.toStdString(), runsStatus));
        server->on("GET", "/repos/acme/api/commits/abc/status",
                   FakeResponse::json(
                       R"({"state":"success","total_count":1,"statuses":[{"state":"success"}]})",
                       statusStatus));
        QCOMPARE(
            runTask(service->getCiStatus(QStringLiteral("acme/api"), 42, QStringLiteral("abc"))),
            CiStatus::unknownStatus());
    }

    void reviewIsPosted_data()
    {
        QTest::addColumn<int>("event");
        QTest::addColumn<QString>("name");
        QTest::newRow("approve") << int(ReviewEvent::approve) << "APPROVE";
        QTest::newRow("request changes") << int(ReviewEvent::requestChanges) << "REQUEST_CHANGES";
        QTest::newRow("comment") << int(ReviewEvent::comment) << "COMMENT";
    }
    void reviewIsPosted()
    {
        QFETCH(int, event);
        QFETCH(QString, name);
        server->on("POST", "/repos/acme/api/pulls/42/reviews",
                   FakeResponse::json(R"({"id":80,"state":"APPROVED"})"));
        // The body has a character outside ASCII, so the comparison below also shows that the text
        // is sent as UTF-8. The event is an int in the table and has to be cast back.
        runTask(service->submitReview(QStringLiteral("acme/api"), 42,
                                      QStringLiteral("Sieht gut aus ✓"), ReviewEvent(event)));
        const auto request = server->requests().at(0);
        QCOMPARE(request.header("Content-Type"), std::string("application/json"));
        QCOMPARE_JSON(requestBody(request),
                      Json({{"body", "Sieht gut aus ✓"}, {"event", name.toStdString()}}));
    }

    // Builds the reason from what the host offers: the message first, then the entries of
    // "errors", joined by "; ". A body that is no JSON leaves only the status.
    void refusedReviewsSayWhy_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("errors as texts")
            << 422
            << R"({"message":"Unprocessable Entity","errors":["Can not approve your own pull request"],"status":"422"})"
            << "Review fehlgeschlagen (422 – Unprocessable Entity: Can not approve your own "
               "pull request)";
        // The first entry has a message of its own, which is used. The second has none and is put
        // together as resource, field and code: "PullRequestReview.event: invalid". The raw string
        // needs its own delimiter because the text contains a closing bracket followed by a quote.
        QTest::newRow("errors as objects")
            << 422
            << R"json({"message":"Validation Failed","errors":[{"resource":"PullRequestReview","code":"custom","field":"body","message":"Body is too long (maximum is 65536 characters)"},{"resource":"PullRequestReview","field":"event","code":"invalid"}]})json"
            << "Review fehlgeschlagen (422 – Validation Failed: Body is too long (maximum is "
               "65536 characters); PullRequestReview.event: invalid)";
        QTest::newRow("message only") << 404 << R"({"message":"Not Found"})"
                                      << "Review fehlgeschlagen (404 – Not Found)";
        QTest::newRow("no json") << 502 << "<html>Bad gateway</html>"
                                 << "Review fehlgeschlagen (502)";
        // 300 characters come in, 200 are kept and an ellipsis marks the cut, so a long answer
        // cannot flood the message shown to the user.
        QTest::newRow("long reason is cut")
            << 422 << QStringLiteral(R"({"message":"%1"})").arg(QString(300, QLatin1Char('x')))
            << "Review fehlgeschlagen (422 – " + QString(200, QLatin1Char('x')) + "…)";
    }
    void refusedReviewsSayWhy()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, expected);
        server->on("POST", "/repos/acme/api/pulls/42/reviews",
                   FakeResponse::json(body.toStdString(), status));
        QCOMPARE(errorOf([&] {
                     runTask(service->submitReview(QStringLiteral("acme/api"), 42, {},
                                                   ReviewEvent::approve));
                 }),
                 expected);
    }

    // The last argument of LineComment decides the side: true gives "LEFT", the old version of the
    // file, and false gives "RIGHT". The comment is tied to the head commit; the base commit is
    // passed in as well but does not appear in the request.
    void lineComments()
    {
        server->on("POST", "/repos/acme/api/pulls/42/comments",
                   FakeResponse::json(R"({"id":10})", 201));
        runTask(service->submitLineComment(
            QStringLiteral("acme/api"), 42,
            LineComment(QStringLiteral("src/a.cpp"), 11, QStringLiteral("Warum?"), true),
            QStringLiteral("head1"), QStringLiteral("base1"), std::nullopt));
        QCOMPARE_JSON(requestBody(server->requests().at(0)), Json({{"body", "Warum?"},
                                                                   {"commit_id", "head1"},
                                                                   {"path", "src/a.cpp"},
                                                                   {"line", 11},
                                                                   {"side", "LEFT"}}));

        // The recorded requests are kept when an answer is replaced, so the second comment is
        // found at index 1. Even a refused request shows which side was sent.
        server->on("POST", "/repos/acme/api/pulls/42/comments",
                   FakeResponse::json(R"({"message":"Validation Failed"})", 422));
        QCOMPARE(errorOf([&] {
                     runTask(service->submitLineComment(
                         QStringLiteral("acme/api"), 42,
                         LineComment(QStringLiteral("a"), 1, QStringLiteral("x"), false),
                         QStringLiteral("h"), std::nullopt, std::nullopt));
                 }),
                 QStringLiteral("Inline-Kommentar fehlgeschlagen (422 – Validation Failed)"));
        QCOMPARE_JSON(requestBody(server->requests().at(1))["side"], Json("RIGHT"));
    }

    // Marking needs the pull request's node id, which a first query has to fetch. The id is then
    // remembered: the first mark takes two requests, the second only one, which makes three in
    // all.
    void viewedMarks()
    {
        server->on("POST", "/graphql", [](const RecordedRequest &request) {
            const Json body = Json::parse(request.body);
            // Query and mutation share one address, so the handler looks into the query text. The
            // same answer serves marking and unmarking.
            if (body["query"].get<std::string>().find("mutation") != std::string::npos)
                return FakeResponse::json(
                    R"({"data":{"markFileAsViewed":{"pullRequest":{"id":"PR_kw1"}}}})");
            return FakeResponse::json(
                R"({"data":{"repository":{"pullRequest":{"id":"PR_kw1","files":{"nodes":[{"path":"a.cpp","viewerViewedState":"VIEWED"},{"path":"b.cpp","viewerViewedState":"UNVIEWED"},{"path":"c.cpp","viewerViewedState":"DISMISSED"}]}}}}})");
        });
        runTask(
            service->markFileViewed(QStringLiteral("acme/api"), 42, QStringLiteral("b.cpp"), true));
        auto sent = server->requests();
        QCOMPARE(sent.size(), size_t(2));
        // "acme/api" is split into owner and name, since GraphQL takes them as separate variables.
        QCOMPARE_JSON(requestBody(sent[0])["variables"],
                      Json({{"owner", "acme"}, {"repo", "api"}, {"number", 42}}));
        QCOMPARE(QString::fromStdString(requestBody(sent[1])["query"].get<std::string>()),
                 gitHubQuery(QStringLiteral("mark_file_viewed")));
        QCOMPARE_JSON(requestBody(sent[1])["variables"],
                      Json({{"pullRequestId", "PR_kw1"}, {"path", "b.cpp"}}));

        runTask(service->markFileViewed(QStringLiteral("acme/api"), 42, QStringLiteral("a.cpp"),
                                        false));
        sent = server->requests();
        QCOMPARE(sent.size(), size_t(3));
        QCOMPARE(QString::fromStdString(requestBody(sent[2])["query"].get<std::string>()),
                 gitHubQuery(QStringLiteral("unmark_file_viewed")));

        const auto states = runTask(service->getFileViewedStates(QStringLiteral("acme/api"), 42));
        // Only VIEWED counts as viewed. DISMISSED means that the file has changed since it was
        // marked, so it has to be looked at again and is false like UNVIEWED.
        QCOMPARE(states, (QHash<QString, bool>{{QStringLiteral("a.cpp"), true},
                                               {QStringLiteral("b.cpp"), false},
                                               {QStringLiteral("c.cpp"), false}}));
    }

    // A request with more files than one page holds: the viewed states of every page.
    void viewedMarksOfEveryPage()
    {
        // Static so that the handler can use it without a capture: std::min takes its arguments by
        // reference, which an automatic variable would not allow.
        static constexpr int fileCount = 250;
        server->on("POST", "/graphql", [](const RecordedRequest &request) {
            const Json variables = Json::parse(request.body)["variables"];
            // The cursor is the index of the next file as text, so the three pages hold 0 to 99,
            // 100 to 199 and 200 to 249.
            const int from =
                variables.contains("after") ? std::stoi(variables["after"].get<std::string>()) : 0;
            const int to = std::min(from + 100, fileCount);
            Json nodes = Json::array();
            // Remainder 7 marks files 7, 57, 107, 157 and 207, at least one on each page, so a
            // page that is left out would be missing from the result.
            for (int i = from; i < to; ++i)
                nodes.push_back({{"path", "f" + std::to_string(i) + ".go"},
                                 {"viewerViewedState", i % 50 == 7 ? "VIEWED" : "UNVIEWED"}});
            const Json page = {{"hasNextPage", to < fileCount}, {"endCursor", std::to_string(to)}};
            const Json answer = {
                {"data",
                 {{"repository",
                   {{"pullRequest",
                     {{"id", "PR_kw1"}, {"files", {{"nodes", nodes}, {"pageInfo", page}}}}}}}}}};
            return FakeResponse::json(answer.dump());
        });
        const auto states = runTask(service->getFileViewedStates(QStringLiteral("acme/api"), 42));
        QCOMPARE(states.size(), fileCount);
        QStringList viewed;
        for (auto it = states.begin(); it != states.end(); ++it)
            if (it.value())
                viewed.append(it.key());
        // QHash has no fixed order. Sorting is by text, which puts "f107.go" before "f57.go".
        viewed.sort();
        QCOMPARE(viewed, QStringList({"f107.go", "f157.go", "f207.go", "f57.go", "f7.go"}));
        const auto sent = server->requests();
        QCOMPARE(sent.size(), size_t(3));
        QVERIFY(!requestBody(sent[0])["variables"].contains("after"));
        QCOMPARE_JSON(requestBody(sent[2])["variables"]["after"], Json("200"));
    }

    // Viewed marks are an extra, and losing them must not disturb a review. A name without a slash
    // cannot be split into owner and repository, so it gives an empty result without a request.
    void viewedMarksNeverFail()
    {
        server->on("POST", "/graphql", FakeResponse::json("nope", 500));
        QVERIFY(runTask(service->getFileViewedStates(QStringLiteral("acme/api"), 1)).isEmpty());
        QVERIFY(runTask(service->getFileViewedStates(QStringLiteral("not-a-repo"), 1)).isEmpty());
        runTask(service->markFileViewed(QStringLiteral("acme/api"), 1, QStringLiteral("a"), true));
        QCOMPARE(server->requests().size(), size_t(2)); // two reads, no mutation without an id
    }

    // dispose() has to end a request that is already running and refuse later ones. The two cases
    // give different messages, so a caller can tell an aborted exchange from a call that came too
    // late.
    void disposeCancelsAndCloses()
    {
        FakeResponse slow = FakeResponse::json(R"({"login":"x"})");
        slow.delay = std::chrono::milliseconds(1500);
        server->on("GET", "/user", slow);
        auto pending = service->getUsername();
        // Fires while runTask() waits for the answer, well before the 1500 ms the server takes.
        // The aborted lookup leaves no login in the cache, so the second call really has to go to
        // the closed client.
        QTimer::singleShot(100, [this] { service->dispose(); });
        const QString message = errorOf([&] { runTask(std::move(pending)); });
        QVERIFY2(message.startsWith(QStringLiteral("Network error")), qPrintable(message));
        QCOMPARE(errorOf([&] { runTask(service->getUsername()); }),
                 QStringLiteral("HTTP-Client ist geschlossen"));
    }

    // An Enterprise Server: REST below "/api/v3", GraphQL at "/api/graphql", links to the
    // instance.
    void enterpriseServerAddresses()
    {
        // The trailing slashes are deliberate: they have to be removed before the paths are added,
        // or the addresses would contain "//api/v3".
        const GitHubService::Endpoints endpoints =
            GitHubService::enterpriseEndpoints(server->baseUrl() + "//");
        QCOMPARE(endpoints.apiBase, server->baseUrl() + "/api/v3");
        QCOMPARE(endpoints.graphQLUrl, server->baseUrl() + "/api/graphql");
        QCOMPARE(endpoints.webBase, server->baseUrl());
        // The web base comes before the GraphQL address. Both are plain strings, so a swap would
        // compile and show only in wrong links and failing queries.
        GitHubService enterprise(QStringLiteral("ghp_secret"), endpoints.apiBase, endpoints.webBase,
                                 endpoints.graphQLUrl);
        server->on("GET", "/api/v3/user", FakeResponse::json(R"({"login":"octocat"})"));
        server->on(
            "POST", "/api/graphql",
            FakeResponse::json(searchPage(Json::array({pullRequestNode(5, "2024-05-01T10:00:00Z")}),
                                          false, nullptr)
                                   .dump()));
        server->on(
            "GET", "/api/v3/repos/acme/api/commits/head5/check-runs",
            FakeResponse::json(
                R"({"total_count":1,"check_runs":[{"status":"completed","conclusion":"success"}]})"));
        server->on("GET", "/api/v3/repos/acme/api/commits/head5/status",
                   FakeResponse::json(R"({"statuses":[],"total_count":0})"));
        // One call touches two of the three addresses: the login comes from the REST base and the
        // list from the GraphQL one. The counts below show that neither was tried at the paths of
        // github.com.
        QCOMPARE(runTask(enterprise.getPendingReviews()).size(), 1);
        const CiStatus ci = runTask(enterprise.getCiStatus("acme/api", 5, "head5"));
        QCOMPARE(ci.state(), CiState::success);
        // The link must not contain "/api/v3": it is meant for a browser, so it is built from the
        // web base.
        QCOMPARE(ci.webUrl(), std::optional(server->baseUrl() + "/acme/api/pull/5/checks"));
        QCOMPARE(server->requestsTo("/api/v3/user").size(), size_t(1));
        QCOMPARE(server->requestsTo("/api/graphql").size(), size_t(1));
        QCOMPARE(server->requestsTo("/api/v3/user").front().header("Authorization"),
                 std::string("Bearer ghp_secret"));
    }

    // Releases before Projects v2 reject the field: the boards are missing, not the inbox.
    void serverWithoutProjectsV2()
    {
        // The schema itself rejects the query, so the error has a code under "extensions" and no
        // "type" such as NOT_FOUND. It must not be mistaken for a board that does not exist.
        const Json error = {
            {"path", {"query", "viewer", "projectV2"}},
            {"extensions",
             {{"code", "undefinedField"}, {"typeName", "User"}, {"fieldName", "projectV2"}}},
            {"message", "Field \x27projectV2\x27 doesn\x27t exist on type \x27User\x27"}};
        server->on("POST", "/graphql",
                   FakeResponse::json(Json{{"errors", Json::array({error})}}.dump()));
        // The service cannot know this before it has asked, so the flag starts as false and is set
        // by the first query that is rejected this way. Callers can then stop offering boards,
        // while the exception tells the user in words that differ from the host's message.
        QVERIFY(!service->lacksProjectBoards());
        QVERIFY(errorOf([&] {
                    runTask(service->getProjectItems(1, std::nullopt));
                }).contains(QStringLiteral("Projects v2")));
        QVERIFY(service->lacksProjectBoards());
    }
};

// Creates a QCoreApplication, which gives the tests an event loop without needing a display. The
// include below it is required because a class with Q_OBJECT is defined in a .cpp file, so its
// generated code has to be compiled here.
QTEST_GUILESS_MAIN(GitHubServiceTest)
#include "tst_github_service.moc"
