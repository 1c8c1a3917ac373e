/*
 * Drives GitLabService against a fake HTTP server and checks both what it sends and what it makes
 * of the answers. A test registers answers by method and decoded path, runs a service call to its
 * end through runTask, then compares the returned value or error text and the requests the server
 * recorded. The fixture builds a new home directory, server and service around each test row, so
 * values the service remembers, such as the user or a head SHA, never leak between rows. List
 * tests need the user answer first, because the service filters by that user's id. Marks for
 * viewed files live in a local JSON file instead, and the last tests damage, fill up or replace
 * that file.
 */
#include "models/host_text.h"
#include "models/service_error.h"
#include "services/gitlab_service.h"
#include "services/viewed_marks_store.h"
#include "services/write_failures.h"
#include "support/fake_http_server.h"
#include "support/full_disk.h"
#include "support/json_compare.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

using namespace quillbay;
using namespace quillbay::test;
using Json = nlohmann::ordered_json;

namespace {

// The iid drives the other values, so a test can tell which entry it got: iid 7 gives id 9007, sha
// "sha7" and draft false, as 7 is odd. The project path appears only inside web_url. Neither
// diff_refs nor references is set here; tests that depend on them add them, and without them the
// service falls back to sha and web_url.
Json mergeRequest(int iid, const std::string &createdAt,
                  const std::string &project = "group/sub/project")
{
    return {{"id", 9000 + iid},
            {"iid", iid},
            {"project_id", 3},
            {"title", "Refactor payment flow " + std::to_string(iid)},
            {"state", "opened"},
            {"created_at", createdAt},
            {"updated_at", "2024-05-02T09:00:00.000+02:00"},
            {"author", {{"id", 5}, {"username", "jdoe"}, {"name", "Jane Doe"}}},
            {"labels", {"backend", "payments"}},
            {"draft", iid % 2 == 0},
            {"sha", "sha" + std::to_string(iid)},
            {"web_url",
             "https://gitlab.example.com/" + project + "/-/merge_requests/" + std::to_string(iid)}};
}

// The three flags are independent inputs and decide the status the service reports: renamed
// together with two different paths becomes "renamed" with a previous filename, deleted becomes
// "removed". An empty diff is valid, as for a pure rename.
Json change(const std::string &oldPath, const std::string &newPath, bool added, bool renamed,
            bool deleted, const std::string &diff)
{
    return {{"old_path", oldPath},     {"new_path", newPath}, {"a_mode", "100644"},
            {"b_mode", "100644"},      {"new_file", added},   {"renamed_file", renamed},
            {"deleted_file", deleted}, {"diff", diff}};
}

// An example answer from GitLab's API documentation.
std::string docExample(const QString &name)
{
    QFile file(QStringLiteral(QUILLBAY_FIXTURES_DIR "/gitlab/") + name);
    // qFatal ends the whole test program, so a missing fixture cannot pass for an empty answer and
    // blur the result of a later comparison.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll().toStdString();
}

// Json::parse throws on a body that is no JSON, so a wrongly encoded request fails the test here
// instead of comparing as null.
Json requestBody(const RecordedRequest &request)
{
    return Json::parse(request.body);
}

// Returns the message of a ServiceError and lets other exceptions through, so an unexpected kind
// of failure still breaks the test. The marker returned on success is deliberately not empty: it
// cannot equal an expected message, and a test that wants success compares against the marker
// itself.
QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const ServiceError &error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

// The token given here is the one the header checks expect back. An empty base URL is a valid
// argument and leads to the public gitlab.com instance, as the first row of apiBase_data shows.
AccountConfig account(const QString &baseUrl)
{
    return AccountConfig(QStringLiteral("id1"), QStringLiteral("Work"), ProviderType::gitlab,
                         QStringLiteral("glpat-secret"), baseUrl);
}

// The same project in three forms. The plain path is what callers hand to the service, mrPath is
// the decoded form under which answers are registered, and mrRawPath is what must go over the
// wire. GitLab takes the project as one path segment, so its slashes travel as %2F. Only a
// comparison with rawPath can notice a slash sent unencoded, since the decoded paths look alike.
const QString project = QStringLiteral("group/sub/project");
const char *const mrPath = "/api/v4/projects/group/sub/project/merge_requests/7";
const std::string mrRawPath = "/api/v4/projects/group%2Fsub%2Fproject/merge_requests/7";

} // namespace

// Qt Test calls each private slot as a test, once per row of the slot with the same name plus
// "_data", and wraps each of these runs in init() and cleanup(). A test may therefore count
// requests from zero.
class GitLabServiceTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> home;
    std::unique_ptr<FakeHttpServer> server;
    std::unique_ptr<GitLabService> service;

    // The list calls ask for the user before anything else and send the id as a filter, so tests
    // that list merge requests or issues register this first. The 42 comes back as reviewer_id and
    // assignee_id in the recorded requests.
    void answerUser()
    {
        server->on("GET", "/api/v4/user",
                   FakeResponse::json(R"({"id":42,"username":"rev","name":"Rev"})"));
    }

private Q_SLOTS:
    // The home comes first so that the marks file, which lies below the home directory, ends up in
    // the temporary one. The server must exist before the service, because its base URL is part of
    // the account.
    void init()
    {
        home = std::make_unique<TempHome>();
        server = std::make_unique<FakeHttpServer>();
        // The two extra slashes make the tests that use this service also check that trailing
        // slashes are trimmed: answers are registered under paths that begin with a single slash.
        service =
            std::make_unique<GitLabService>(account(server->baseUrl() + QStringLiteral("//")));
    }
    // Takes things down in the reverse order of init(), so the service is gone before the server
    // it talks to and the directory it writes to. Qt Test also calls this after a failed check,
    // which keeps one broken row from affecting the next.
    void cleanup()
    {
        service.reset();
        server.reset();
        home.reset();
    }

    // The test compares from the reviewed head aaaaaaa1. If the merge base is that same commit,
    // the branch has only grown and the comparison counts. Another merge base, ccccccc3, means
    // history was rewritten, and a 404 means the old head is unknown; both must yield baseGone
    // with no commits and no files.
    void compareCommits_data()
    {
        QTest::addColumn<QString>("mergeBase"); // empty: GitLab knows no common ancestor
        QTest::addColumn<int>("compareStatus");
        QTest::addColumn<bool>("baseGone");
        QTest::addColumn<qint64>("commits");
        QTest::addColumn<int>("files");
        const QString base = QStringLiteral("aaaaaaa1");
        QTest::newRow("new commits on the reviewed head") << base << 200 << false << qint64(2) << 1;
        // The compare endpoint would answer this row with two commits and one file. Expecting zero
        // of both shows that the merge base decides before the compare answer is believed.
        QTest::newRow("force push: reviewed head no ancestor")
            << QStringLiteral("ccccccc3") << 200 << true << qint64(0) << 0;
        QTest::newRow("force push: reviewed head unknown")
            << QString() << 404 << true << qint64(0) << 0;
    }

    void compareCommits()
    {
        QFETCH(QString, mergeBase);
        QFETCH(int, compareStatus);
        // The shapes of GitLab's merge-base and compare answers.
        server->on("GET", "/api/v4/projects/group/sub/project/repository/merge_base",
                   mergeBase.isEmpty()
                       ? FakeResponse::json(R"({"message":"404 Merge Base Not Found"})", 404)
                       : FakeResponse::json(Json{{"id", mergeBase.toStdString()},
                                                 {"short_id", mergeBase.left(7).toStdString()},
                                                 {"title", "Earlier head"},
                                                 {"parent_ids", Json::array({"0000000"})}}
                                                .dump()));
        // Two commits and one file, matching the counts in the first row. The patch replaces one
        // line, so additions() must come out as 1; the unchanged " keep" line must not be counted.
        const Json answer = {
            {"commit", {{"id", "bbbbbbb2"}, {"short_id", "bbbbbbb"}, {"title", "Fix retry"}}},
            {"commits", Json::array({{{"id", "b1"}, {"title", "Address review"}},
                                     {{"id", "bbbbbbb2"}, {"title", "Fix retry"}}})},
            {"diffs", Json::array({{{"old_path", "app/retry.rb"},
                                    {"new_path", "app/retry.rb"},
                                    {"a_mode", "100644"},
                                    {"b_mode", "100644"},
                                    {"diff", "@@ -1,2 +1,2 @@\n-old\n+new\n keep\n"},
                                    {"new_file", false},
                                    {"renamed_file", false},
                                    {"deleted_file", false}}})},
            {"compare_timeout", false},
            {"compare_same_ref", false},
            {"web_url", "https://gitlab.example/group/sub/project/-/compare/aaaaaaa1...bbbbbbb2"}};
        server->on("GET", "/api/v4/projects/group/sub/project/repository/compare",
                   compareStatus == 200
                       ? FakeResponse::json(answer.dump())
                       : FakeResponse::json(R"({"message":"404 Ref Not Found"})", 404));

        const CommitComparison comparison = runTask(
            service->compareCommits(QStringLiteral("group/sub/project"), QStringLiteral("aaaaaaa1"),
                                    QStringLiteral("bbbbbbb2")));
        // QTEST compares with the column of that name in the current row, and the types must match
        // exactly. That is why the number of files below is cast to int, while commitCount is
        // compared with a qint64 column.
        QTEST(comparison.baseGone, "baseGone");
        QTEST(comparison.commitCount, "commits");
        QTEST(int(comparison.files.size()), "files");
        const auto asked = server->requestsTo(".*/merge_base");
        QCOMPARE(asked.size(), size_t(1));
        QCOMPARE(asked[0].rawPath,
                 std::string("/api/v4/projects/group%2Fsub%2Fproject/repository/merge_base"));
        // The refs[] parameter is repeated, one value for each of the two commits, so the test
        // counts the entries under that name instead of reading a single value.
        const auto refs = asked[0].params.equal_range("refs[]");
        QCOMPARE(std::distance(refs.first, refs.second), 2);
        QCOMPARE(asked[0].header("PRIVATE-TOKEN"), std::string("glpat-secret"));
        // With the base gone the list of files is empty, and files[0] below would read past its
        // end. The number of compare requests is also left open for these rows.
        if (comparison.baseGone)
            return;
        QCOMPARE(comparison.files[0].filename(), QStringLiteral("app/retry.rb"));
        QCOMPARE(comparison.files[0].additions(), qint64(1));
        const auto compared = server->requestsTo(".*/repository/compare");
        QCOMPARE(compared.size(), size_t(1));
        // The direction matters: from is the reviewed head and to is the new one. Swapped,
        // additions would show up as deletions.
        QCOMPARE(compared[0].param("from"), std::string("aaaaaaa1"));
        QCOMPARE(compared[0].param("to"), std::string("bbbbbbb2"));
    }

    // Any number of trailing slashes is dropped before the API path is appended, while a path in
    // front of it, as with an instance hosted below a subdirectory, is kept.
    void apiBase_data()
    {
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QString() << "https://gitlab.com/api/v4";
        QTest::newRow("trailing slashes") << "https://git.acme.dev///"
                                          << "https://git.acme.dev/api/v4";
        QTest::newRow("path prefix") << "https://acme.dev/gitlab/"
                                     << "https://acme.dev/gitlab/api/v4";
    }
    void apiBase()
    {
        QFETCH(QString, baseUrl);
        QFETCH(QString, expected);
        // The service here is separate from the fixture's and sends nothing, so the base URLs need
        // not be reachable.
        QCOMPARE(GitLabService(account(baseUrl)).apiBase(), expected);
    }

    void userLookupSendsTheTokenHeader()
    {
        answerUser();
        QCOMPARE(runTask(service->getUsername()), QStringLiteral("rev"));
        // The repeated calls must be answered from memory: three lookups, but one recorded request
        // in the check below.
        QCOMPARE(runTask(service->getUsername()), QStringLiteral("rev"));
        QCOMPARE(runTask(service->getUsername()), QStringLiteral("rev"));
        const auto requests = server->requests();
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(requests[0].path, std::string("/api/v4/user"));
        QCOMPARE(requests[0].header("PRIVATE-TOKEN"), std::string("glpat-secret"));
        QCOMPARE(requests[0].header("Content-Type"), std::string("application/json"));
        // The token travels in GitLab's own PRIVATE-TOKEN header. An additional Authorization
        // header would be a second, different way to log in.
        QVERIFY(!requests[0].hasHeader("Authorization"));
    }

    // GitLab often repeats the status at the start of its message. "401 Unauthorized" with status
    // 401 is therefore shown as "401 – Unauthorized", not with the number twice. A body that is no
    // JSON adds nothing to a failed status, so the 429 row ends after the number, whereas with
    // status 200 the same kind of body is an error of its own.
    void userLookupFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unauthorized") << 401 << R"({"message":"401 Unauthorized"})"
                                      << "GitLab API Fehler (/user): 401 – Unauthorized";
        QTest::newRow("rate limited") << 429 << "Retry later"
                                      << "GitLab API Fehler (/user): 429";
        QTest::newRow("no username")
            << 200 << R"({"id":42})"
            << "Ungültige Antwort von GitLab (/user): \"id\" oder \"username\" fehlt";
        QTest::newRow("html") << 200 << "<!DOCTYPE html><html>Sign in</html>"
                              << "Ungültige Antwort von GitLab (200): kein JSON";
    }
    void userLookupFailures()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, expected);
        // The body is passed as it stands, so this helper also serves the rows whose text is no
        // JSON.
        server->on("GET", "/api/v4/user", FakeResponse::json(body.toStdString(), status));
        QCOMPARE(errorOf([&] { runTask(service->getUsername()); }), expected);
    }

    // A page with fewer than 100 entries is the last one. After exactly 100 the service cannot
    // know whether more follow, so it asks again and gets an empty page. The third row offers
    // eleven full pages and expects ten requests, which pins the upper limit.
    void pendingReviewsPages_data()
    {
        QTest::addColumn<QList<int>>("pageSizes");
        QTest::addColumn<int>("expectedRequests");
        QTest::newRow("exactly 100 asks for page 2") << QList<int>{100, 0} << 2;
        QTest::newRow("short page ends") << QList<int>{7} << 1;
        QTest::newRow("at most ten pages")
            << QList<int>{100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100} << 10;
    }
    void pendingReviewsPages()
    {
        QFETCH(QList<int>, pageSizes);
        QFETCH(int, expectedRequests);
        answerUser();
        // The list is captured by value because the server keeps the handler and calls it later,
        // while the task runs.
        server->on("GET", "/api/v4/merge_requests", [pageSizes](const RecordedRequest &request) {
            const int page = std::stoi(request.param("page"));
            Json list = Json::array();
            // value() returns 0 for a page beyond the list, which yields an empty page instead of
            // an access out of range. The iids start at page * 1000, so page 1 holds 1000 to 1099
            // and page 2 starts at 2000, with no duplicates. The day runs from 10 to 28 and starts
            // over at i = 19, so the entries arrive unsorted and the order checked at the end must
            // come from the service.
            for (int i = 0; i < pageSizes.value(page - 1); ++i)
                list.push_back(mergeRequest(
                    page * 1000 + i, "2024-04-" + std::to_string(10 + i % 19) + "T08:00:00Z"));
            return FakeResponse::json(list.dump());
        });
        // Ten pages of a hundred take a while under the sanitizers on a busy machine.
        const auto requests = runTask(service->getPendingReviews(), std::chrono::seconds(60));
        const auto sent = server->requestsTo("/api/v4/merge_requests");
        QCOMPARE(int(sent.size()), expectedRequests);
        QCOMPARE(sent[0].param("reviewer_id"), std::string("42"));
        QCOMPARE(sent[0].param("state"), std::string("opened"));
        QCOMPARE(sent[0].param("scope"), std::string("all"));
        QCOMPARE(sent[0].param("per_page"), std::string("100"));
        // Pages count from 1, so the number of the last page asked for equals the number of
        // requests.
        QCOMPARE(sent.back().param("page"), std::to_string(expectedRequests));
        // Oldest first. The comparison allows equal dates because many entries share a day.
        for (qsizetype i = 1; i < requests.size(); ++i)
            QVERIFY(requests[i - 1].createdAt() <= requests[i].createdAt());
    }

    // The server sends number 7 from May before number 3 from April, and the result must be the
    // other way round, so index 0 is number 3. Its creation time also carries fractions of a
    // second and an offset, which must parse.
    void mergeRequestMapping()
    {
        answerUser();
        Json first = mergeRequest(7, "2024-05-01T10:00:00Z");
        // The head SHA here differs from the entry's own "sha7", which shows that diff_refs wins
        // when present. Number 3 has no diff_refs and falls back to "sha3".
        first["diff_refs"] = {{"base_sha", "b1"}, {"head_sha", "h1"}, {"start_sha", "s1"}};
        const Json list = {first, mergeRequest(3, "2024-04-01T10:00:00.123+02:00", "solo")};
        server->on("GET", "/api/v4/merge_requests", FakeResponse::json(list.dump()));
        const auto requests = runTask(service->getPendingReviews());
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].number(), 3);
        QCOMPARE(requests[0].repo(), QStringLiteral("solo"));
        QCOMPARE(requests[0].headSha(), std::optional<QString>(QStringLiteral("sha3")));
        const ReviewRequest &mr = requests[1];
        QCOMPARE(mr.repo(), project);
        QCOMPARE(mr.author(), QStringLiteral("jdoe"));
        QCOMPARE(mr.labels(), QStringList({QStringLiteral("backend"), QStringLiteral("payments")}));
        QCOMPARE(mr.headSha(), std::optional<QString>(QStringLiteral("h1")));
        QCOMPARE(mr.baseSha(), std::optional<QString>(QStringLiteral("b1")));
        QCOMPARE(mr.startSha(), std::optional<QString>(QStringLiteral("s1")));
        QCOMPARE(mr.provider(), ProviderType::gitlab);
        // No approvals answer is registered in this test. The list must still succeed, with a
        // count of zero.
        QCOMPARE(mr.approvalCount(), 0);
        QCOMPARE(mr.key(), QStringLiteral("group/sub/project#7"));
    }

    // The instance's own path prefix must go both into the request paths and out of the project
    // name: from the path "gitlab/team/app" in web_url only "team/app" may remain. The host in
    // web_url differs from the fake server's, so the prefix has to be recognised by its path.
    void instanceUnderAPathPrefix()
    {
        GitLabService prefixed(account(server->baseUrl() + QStringLiteral("/gitlab")));
        server->on("GET", "/gitlab/api/v4/user", FakeResponse::json(R"({"id":1,"username":"u"})"));
        Json mr = mergeRequest(1, "2024-05-01T10:00:00Z");
        mr["web_url"] = "https://acme.dev/gitlab/team/app/-/merge_requests/1";
        server->on("GET", "/gitlab/api/v4/merge_requests",
                   FakeResponse::json(Json::array({mr}).dump()));
        QCOMPARE(runTask(prefixed.getPendingReviews()).at(0).repo(), QStringLiteral("team/app"));
    }

    // One bad entry must not cost the user the whole list. Of the six entries five are dropped:
    // two without a required date, a number, a string and a null. An answer that is no list at all
    // is an error instead.
    void malformedEntriesAreSkippedAndCounted()
    {
        answerUser();
        Json noCreated = mergeRequest(1, "2024-05-01T10:00:00Z");
        noCreated.erase("created_at");
        Json noUpdated = mergeRequest(2, "2024-05-01T10:00:00Z");
        noUpdated.erase("updated_at");
        // Entries that are no objects count as well.
        const Json list = {noCreated, 42,     mergeRequest(3, "2024-05-01T10:00:00Z"),
                           noUpdated, "text", nullptr};
        server->on("GET", "/api/v4/merge_requests", FakeResponse::json(list.dump()));
        const auto requests = runTask(service->getPendingReviews());
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].number(), 3);
        QCOMPARE(service->takeListNotes(),
                 QStringList{QStringLiteral("5 fehlerhafte Einträge übersprungen.")});
        // Reading the notes also clears them, so a second call gives an empty list and an old note
        // cannot show up beside a later result.
        QCOMPARE(service->takeListNotes(), QStringList());

        // Registering the same path again replaces the earlier answer. The status is 200, so it is
        // the shape alone, an object where a list belongs, that makes this fail.
        server->on("GET", "/api/v4/merge_requests", FakeResponse::json(R"({"message":"oops"})"));
        QCOMPARE(errorOf([&] { runTask(service->getPendingReviews()); }),
                 QStringLiteral("Ungültige Antwort von GitLab (/merge_requests): keine Liste"));
        server->on("GET", "/api/v4/merge_requests", FakeResponse::json("{}", 500));
        QCOMPARE(errorOf([&] { runTask(service->getPendingReviews()); }),
                 QStringLiteral("GitLab API Fehler (/merge_requests): 500"));
    }

    // Text from the host is cleaned while it is read: an overlong title is cut and gets an
    // ellipsis, characters that change the writing direction are removed, and a byte that is no
    // UTF-8 becomes the replacement character.
    void hostileTitlesAreReadSafely()
    {
        answerUser();
        Json huge = mergeRequest(1, "2024-05-01T10:00:00Z");
        // Ten mebibytes, far beyond what is kept. The expected title is exactly maxHostTextLength
        // characters plus the ellipsis, so the ellipsis comes on top of the limit.
        huge["title"] = std::string(10 * 1024 * 1024, 'T');
        Json disguised = mergeRequest(2, "2024-05-02T10:00:00Z");
        // U+202E makes the text after it display from right to left, so a name could appear with
        // another ending than it has. The label below is wrapped in U+2067 and U+2069, which
        // isolate a run of such text.
        disguised["title"] = "Update \u202Etxt.exe";
        disguised["labels"] = {"\u2067bug\u2069"};
        // The bad byte is put into the finished text because dump() throws on strings that are not
        // valid UTF-8. Replacing the eight letters of "Refactor" by "Re" and the byte leaves "Re",
        // the byte and " payment flow 3".
        std::string body =
            Json::array({huge, disguised, mergeRequest(3, "2024-05-03T10:00:00Z")}).dump();
        // One byte that is no UTF-8, in the last title.
        body.replace(body.find("Refactor payment flow 3"), 8, "Re\xFF");
        server->on("GET", "/api/v4/merge_requests", FakeResponse::json(body));

        const auto requests = runTask(service->getPendingReviews());
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[0].title(),
                 QString(maxHostTextLength, QLatin1Char('T')) + QStringLiteral("…"));
        QCOMPARE(requests[1].title(), QStringLiteral("Update txt.exe"));
        QCOMPARE(requests[1].labels(), QStringList{QStringLiteral("bug")});
        QCOMPARE(requests[2].title(), QStringLiteral("Re\uFFFD payment flow 3"));
        // Cleaning a text does not make its entry malformed, so nothing is skipped or noted.
        QCOMPARE(service->takeListNotes(), QStringList());
    }

    // Faults of the text fail the whole answer, never count as one malformed entry.
    void brokenAnswerIsAnError_data()
    {
        QTest::addColumn<QByteArray>("body");
        // The entry stops right after "labels":, so each row supplies that value and decides how
        // the text goes on. Up to this point it is a complete, usable merge request.
        const QByteArray entry =
            R"({"iid":1,"title":"d","created_at":"2024-05-01T10:00:00Z",)"
            R"("updated_at":"2024-05-01T10:00:00Z","references":{"full":"g/p!1"},"labels":)";
        QTest::newRow("nested 100,000 deep")
            << "[" + entry + QByteArray(100000, '[') + QByteArray(100000, ']') + "}]";
        // Inside the raw string the backslash reaches the parser unchanged, and \x is no escape
        // that JSON knows. The entry before it is intact, yet the answer must fail as a whole.
        QTest::newRow("bad escape in a title") << "[" + entry + R"([]},{"iid":2,"title":"\x"}])";
        // The first entry is closed properly and then the text ends after the comma. Accepting
        // what had been read so far would present a partial list as complete.
        QTest::newRow("truncated after an entry") << "[" + entry + "[]},";
    }
    void brokenAnswerIsAnError()
    {
        QFETCH(QByteArray, body);
        answerUser();
        server->on("GET", "/api/v4/merge_requests", FakeResponse::json(body.toStdString()));
        QCOMPARE(errorOf([&] { runTask(service->getPendingReviews()); }),
                 QStringLiteral("Ungültige Antwort von GitLab (200): kein JSON"));
        QCOMPARE(service->takeListNotes(), QStringList());
    }

    // A host may ignore page and per_page, so the loop needs other ways to end. When page 2 brings
    // nothing but known entries it stops, with 100 results and no note. An answer of 5,000 is cut
    // to 1,000 after one request, and ten full pages reach the same limit; both add the note that
    // only the first 1,000 are shown.
    void hostIgnoringPagingIsBounded_data()
    {
        QTest::addColumn<int>("perPage");
        QTest::addColumn<bool>("samePageEveryTime");
        QTest::addColumn<int>("expectedRequests");
        QTest::addColumn<int>("expectedCount");
        QTest::addColumn<QStringList>("notes");
        const QStringList cut{QStringLiteral("Nur die ersten 1.000 werden angezeigt.")};
        QTest::newRow("same page again") << 100 << true << 2 << 100 << QStringList();
        QTest::newRow("5,000 per page, repeated") << 5000 << true << 1 << 1000 << cut;
        QTest::newRow("ten full pages") << 100 << false << 10 << 1000 << cut;
    }
    void hostIgnoringPagingIsBounded()
    {
        QFETCH(int, perPage);
        QFETCH(bool, samePageEveryTime);
        QFETCH(int, expectedRequests);
        QFETCH(int, expectedCount);
        QFETCH(QStringList, notes);
        answerUser();
        server->on("GET", "/api/v4/merge_requests", [=](const RecordedRequest &request) {
            // In the repeating rows the requested page is ignored. Otherwise iids start at page *
            // 10000, which leaves room for 5,000 entries per page without overlap.
            const int page = samePageEveryTime ? 1 : std::stoi(request.param("page"));
            Json list = Json::array();
            for (int i = 0; i < perPage; ++i)
                list.push_back(mergeRequest(page * 10000 + i, "2024-04-10T08:00:00Z"));
            return FakeResponse::json(list.dump());
        });
        const auto requests = runTask(service->getPendingReviews(), std::chrono::seconds(60));
        QCOMPARE(int(server->requestsTo("/api/v4/merge_requests").size()), expectedRequests);
        QCOMPARE(requests.size(), expectedCount);
        // Comparing the number of distinct keys with the expected count shows that repeated pages
        // add no duplicates.
        QSet<QString> keys;
        for (const auto &request : requests)
            keys.insert(request.key());
        QCOMPARE(keys.size(), expectedCount);
        QCOMPARE(service->takeListNotes(), notes);
    }

    // Issues come back with the latest update first, the opposite direction to merge requests:
    // number 5, updated on 3 May, precedes number 4 from 1 May. A null title is read as an empty
    // one and does not drop the entry.
    void assignedIssues()
    {
        answerUser();
        const Json issues = {{{"iid", 4},
                              {"title", "Crash on start"},
                              {"updated_at", "2024-05-01T10:00:00Z"},
                              {"web_url", "https://gitlab.example.com/group/app/-/issues/4"}},
                             {{"iid", 5},
                              {"title", nullptr},
                              {"updated_at", "2024-05-03T10:00:00Z"},
                              {"web_url", "https://gitlab.example.com/group/app/-/issues/5"}}};
        server->on("GET", "/api/v4/issues", FakeResponse::json(issues.dump()));
        const auto result = runTask(service->getAssignedIssues());
        QCOMPARE(result.size(), 2);
        QCOMPARE(result[0].number(), 5);
        QCOMPARE(result[0].title(), QString());
        QCOMPARE(result[1].repo(), QStringLiteral("group/app"));
        QCOMPARE(result[1].provider(), ProviderType::gitlab);
        QCOMPARE(server->requestsTo("/api/v4/issues").at(0).param("assignee_id"),
                 std::string("42"));
    }

    // These calls belong to the common service interface but have nothing to report for GitLab, so
    // they return empty lists at once. The last check makes sure that no request is sent for them.
    void boardsAreEmptyWithoutRequests()
    {
        QVERIFY(runTask(service->getProjectItems(1, std::nullopt)).isEmpty());
        QVERIFY(runTask(service->getProjectBoardPRs(1, QStringLiteral("o"), QStringLiteral("s")))
                    .isEmpty());
        QVERIFY(runTask(service->getProjectStatusOptions(1, std::nullopt)).isEmpty());
        QVERIFY(server->requests().empty());
    }

    // Loading the files also remembers the head SHA from the same answer. Asking for it afterwards
    // must return "head7" without a second request; had it come from the entry's own field, it
    // would be "sha7".
    void changesAndTheHeadShaCache()
    {
        Json answer = mergeRequest(7, "2024-05-01T10:00:00Z");
        answer["diff_refs"] = {
            {"base_sha", "base7"}, {"head_sha", "head7"}, {"start_sha", "start7"}};
        // One file for each case: an edit with one line removed and one added, a rename without a
        // diff, and a deletion. The order of the answer is kept in the result, which the indices
        // below rely on.
        answer["changes"] = {
            change("a.go", "a.go", false, false, false,
                   "@@ -1,2 +1,2 @@\n package a\n-var x = 1\n+var x = 2\n"),
            change("old.py", "new.py", false, true, false, ""),
            change("gone.ts", "gone.ts", false, false, true, "@@ -1 +0,0 @@\n-export {}\n")};
        server->on("GET", std::string(mrPath) + "/changes", FakeResponse::json(answer.dump()));
        const auto files = runTask(service->getPrFiles(project, 7));
        QCOMPARE(files.size(), 3);
        QCOMPARE(files[0].additions(), 1);
        QCOMPARE(files[0].deletions(), 1);
        QCOMPARE(files[1].status(), QStringLiteral("renamed"));
        QCOMPARE(files[1].previousFilename(), std::optional<QString>(QStringLiteral("old.py")));
        QCOMPARE(files[2].status(), QStringLiteral("removed"));
        QCOMPARE(server->requests().at(0).rawPath, mrRawPath + "/changes");

        QCOMPARE(runTask(service->resolveHeadSha(project, 7)),
                 std::optional<QString>(QStringLiteral("head7")));
        QCOMPARE(server->requests().size(), size_t(1));
    }

    // Where the changes endpoint answers 404, the service reads the merge request itself and then
    // the paged diffs endpoint. The details provide the head SHA that the changes answer would
    // otherwise have brought, so resolveHeadSha still gives "head7".
    void changesFallBackToDiffs()
    {
        Json details = mergeRequest(7, "2024-05-01T10:00:00Z");
        details["diff_refs"] = {
            {"base_sha", "base7"}, {"head_sha", "head7"}, {"start_sha", "start7"}};
        server->on("GET", std::string(mrPath) + "/changes",
                   FakeResponse::json(R"({"message":"404 Not found"})", 404));
        server->on("GET", mrPath, FakeResponse::json(details.dump()));
        server->on("GET", std::string(mrPath) + "/diffs", [](const RecordedRequest &request) {
            const int page = std::stoi(request.param("page"));
            Json list = Json::array();
            // A full first page of 100 and a second of 20 add up to 120 files in two requests; the
            // short second page ends the loop.
            for (int i = 0; i < (page == 1 ? 100 : 20); ++i)
                list.push_back(change("f" + std::to_string(i), "f" + std::to_string(i), true, false,
                                      false, "@@ -0,0 +1 @@\n+x\n"));
            return FakeResponse::json(list.dump());
        });
        QCOMPARE(runTask(service->getPrFiles(project, 7)).size(), 120);
        QCOMPARE(server->requestsTo(std::string(mrPath) + "/diffs").size(), size_t(2));
        QCOMPARE(runTask(service->resolveHeadSha(project, 7)),
                 std::optional<QString>(QStringLiteral("head7")));
    }

    // In the 404 row the merge request itself has no registered answer either, so the fallback to
    // the diffs finds nothing to build on and the error keeps the 404. The other two statuses are
    // reported as they are.
    void changesFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("server error") << 500 << "Diff-Laden fehlgeschlagen (500)";
        QTest::newRow("forbidden") << 403 << "Diff-Laden fehlgeschlagen (403)";
        QTest::newRow("merge request missing") << 404 << "Diff-Laden fehlgeschlagen (404)";
    }
    void changesFailures()
    {
        QFETCH(int, status);
        QFETCH(QString, expected);
        server->on("GET", std::string(mrPath) + "/changes", FakeResponse::json("{}", status));
        QCOMPARE(errorOf([&] { runTask(service->getPrFiles(project, 7)); }), expected);
    }

    // Nothing has loaded the files before, so the SHA is read from the merge request, and without
    // diff_refs its sha field counts. Number 8 has no answer registered: that gives no value, not
    // an error.
    void headShaWithoutCache()
    {
        Json details = mergeRequest(7, "2024-05-01T10:00:00Z");
        server->on("GET", mrPath, FakeResponse::json(details.dump()));
        QCOMPARE(runTask(service->resolveHeadSha(project, 7)),
                 std::optional<QString>(QStringLiteral("sha7")));
        QCOMPARE(runTask(service->resolveHeadSha(project, 8)), std::nullopt);
    }

    void fileContent()
    {
        // In this raw string the \n is a JSON escape and turns into a real line break in the
        // middle of the Base64 text. The decoder has to skip it, or the content would be cut or
        // damaged.
        server->on(
            "GET", "/api/v4/projects/group/sub/project/repository/files/.*",
            FakeResponse::json(
                R"({"file_name":"main.go","file_path":"cmd/app/main.go","encoding":"base64","content":"cGFja2FnZSBtYWlu\nCg==","ref":"main"})"));
        QCOMPARE(runTask(service->getFileContent(project, QStringLiteral("cmd/app/main.go"),
                                                 QStringLiteral("feat/x+y"))),
                 std::optional<QString>(QStringLiteral("package main\n")));
        // The file path is a single segment like the project, so its slashes are encoded too. In
        // the query the plus sign must become %2B, because a bare plus is commonly read as a space
        // and would name another branch.
        const auto request = server->requests().at(0);
        QCOMPARE(
            request.rawPath,
            std::string(
                "/api/v4/projects/group%2Fsub%2Fproject/repository/files/cmd%2Fapp%2Fmain.go"));
        QCOMPARE(request.rawQuery, std::string("ref=feat%2Fx%2By"));

        // A path that climbs out with ".." is turned down before anything is sent: the result has
        // no value, and the count of requests stays at one.
        QCOMPARE(runTask(service->getFileContent(project, QStringLiteral("../../../../user"),
                                                 QStringLiteral("main"))),
                 std::nullopt);
        QCOMPARE(server->requests().size(), size_t(1));
        server->on("GET", "/api/v4/projects/group/sub/project/repository/files/.*",
                   FakeResponse::json(R"({"message":"404 File Not Found"})", 404));
        QCOMPARE(
            runTask(service->getFileContent(project, QStringLiteral("x"), QStringLiteral("main"))),
            std::nullopt);
    }

    // readFileContent is the strict counterpart of getFileContent: only a 404 means that the file
    // does not exist and gives no value. Other failures throw with the file name and the reason,
    // so a caller cannot mistake a file it may not read for one that is absent.
    void strictReadTellsMissingFromUnreadable()
    {
        // The path and ref stay the same for the three reads, so each difference in the outcome
        // comes from the answer registered just before the call.
        const auto read = [&] {
            return runTask(service->readFileContent(project, QStringLiteral("ci.yml"),
                                                    QStringLiteral("main")));
        };
        server->on("GET", "/api/v4/projects/.*/repository/files/.*",
                   FakeResponse::json(R"({"message":"404 File Not Found"})", 404));
        QCOMPARE(read(), std::nullopt);
        server->on("GET", "/api/v4/projects/.*/repository/files/.*",
                   FakeResponse::json(R"({"message":"403 Forbidden"})", 403));
        QCOMPARE(errorOf([&] { read(); }),
                 QStringLiteral("Datei ci.yml nicht lesbar (403 – Forbidden)"));
        server->on("GET", "/api/v4/projects/.*/repository/files/.*",
                   FakeResponse::json(R"({"message":"500 Internal Server Error"})", 500));
        QCOMPARE(errorOf([&] { read(); }),
                 QStringLiteral("Datei ci.yml nicht lesbar (500 – Internal Server Error)"));
    }

    // The limit covers the whole transfer and not the pause between two pieces. Data keeps
    // arriving here, so a timeout that starts anew with each piece would not end the request.
    void fileContentStopsAfterTenSeconds()
    {
        FakeResponse trickle;
        // Thirty pieces half a second apart take about 15 seconds, longer than the limit of ten.
        // Without that limit the transfer would run past the upper bound of 14 seconds checked
        // below, and the 20 seconds given to runTask leave room for that check to report it.
        trickle.chunks.assign(30, " ");
        trickle.chunkDelay = std::chrono::milliseconds(500);
        server->on("GET", "/api/v4/projects/.*", trickle);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(
            runTask(service->getFileContent(project, QStringLiteral("a"), QStringLiteral("main")),
                    std::chrono::seconds(20)),
            std::nullopt);
        QVERIFY2(clock.elapsed() >= 10000 && clock.elapsed() < 14000,
                 qPrintable(QString::number(clock.elapsed())));
    }

    // Maps GitLab's pipeline statuses to the states shared by the providers. Less obvious choices
    // are skipped, which counts as cancelled, and manual, which counts as pending because the
    // pipeline waits for someone to start it. An empty status is unknown.
    void pipelineStates_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("state");
        QTest::newRow("success") << "success" << int(CiState::success);
        QTest::newRow("failed") << "failed" << int(CiState::failure);
        QTest::newRow("running") << "running" << int(CiState::running);
        for (const char *pending :
             {"pending", "created", "waiting_for_resource", "preparing", "scheduled"})
            QTest::newRow(pending) << pending << int(CiState::pending);
        QTest::newRow("canceled") << "canceled" << int(CiState::cancelled);
        QTest::newRow("skipped") << "skipped" << int(CiState::cancelled);
        QTest::newRow("manual") << "manual" << int(CiState::pending);
        QTest::newRow("missing") << "" << int(CiState::unknown);
    }
    void pipelineStates()
    {
        QFETCH(QString, status);
        QFETCH(int, state);
        // The function is static and needs no request. Both sides are cast to int because the
        // column holds the state as an int.
        QCOMPARE(int(GitLabService::ciStateOf(status)), state);
    }

    // The first pipeline in the list counts: 47 has failed, so the success of the older 46 must
    // not show. The pipeline is treated as a single check, hence one of one, and the label is
    // built from these two numbers. Neither an empty list nor a refused request throws; both give
    // the unknown status.
    void ciStatusOfTheNewestPipeline()
    {
        server->on(
            "GET", std::string(mrPath) + "/pipelines",
            FakeResponse::json(
                Json::array(
                    {{{"id", 47},
                      {"sha", "a"},
                      {"ref", "f"},
                      {"status", "failed"},
                      {"web_url", "https://gitlab.example.com/group/sub/project/-/pipelines/47"}},
                     {{"id", 46}, {"status", "success"}}})
                    .dump()));
        QCOMPARE(runTask(service->getCiStatus(project, 7, QStringLiteral("a"))),
                 CiStatus(CiState::failure, 1, 1,
                          QStringLiteral(
                              "https://gitlab.example.com/group/sub/project/-/pipelines/47")));
        QCOMPARE(runTask(service->getCiStatus(project, 7, QStringLiteral("a"))).label(),
                 QStringLiteral("1/1 fehlgeschlagen"));
        server->on("GET", std::string(mrPath) + "/pipelines", FakeResponse::json("[]"));
        QCOMPARE(runTask(service->getCiStatus(project, 7, QStringLiteral("a"))),
                 CiStatus::unknownStatus());
        server->on("GET", std::string(mrPath) + "/pipelines", FakeResponse::json("{}", 403));
        QCOMPARE(runTask(service->getCiStatus(project, 7, QStringLiteral("a"))),
                 CiStatus::unknownStatus());
    }

    // An approval and its text are two separate requests, and the approval goes first. A review
    // without a text sends no note, so a request for changes with an empty body sends nothing at
    // all.
    void reviews_data()
    {
        QTest::addColumn<int>("event");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("expectedPaths");
        const QString approve = QString::fromLatin1(mrPath) + QStringLiteral("/approve");
        const QString notes = QString::fromLatin1(mrPath) + QStringLiteral("/notes");
        // The event is stored as an int to fit the column type and turned back into a ReviewEvent
        // when the review is submitted.
        QTest::newRow("approve, empty body")
            << int(ReviewEvent::approve) << "" << QStringList{approve};
        QTest::newRow("approve with body")
            << int(ReviewEvent::approve) << "LGTM" << QStringList{approve, notes};
        QTest::newRow("request changes, empty")
            << int(ReviewEvent::requestChanges) << "" << QStringList{};
        QTest::newRow("comment") << int(ReviewEvent::comment) << "Bitte Tests ergänzen"
                                 << QStringList{notes};
    }
    void reviews()
    {
        QFETCH(int, event);
        QFETCH(QString, body);
        QFETCH(QStringList, expectedPaths);
        server->on("POST", std::string(mrPath) + "/approve",
                   FakeResponse::json(R"({"id":5,"approved":true})", 201));
        server->on("POST", std::string(mrPath) + "/notes",
                   FakeResponse::json(R"({"id":301,"body":"x"})", 201));
        runTask(service->submitReview(project, 7, body, ReviewEvent(event)));
        QStringList paths;
        for (const auto &request : server->requests())
            paths.append(QString::fromStdString(request.path));
        // Comparing the complete list of paths fixes the order and also catches an extra request.
        QCOMPARE(paths, expectedPaths);
        // When there is a text the note is the last request, after a possible approval, so back()
        // is the one that carries the body.
        if (!body.isEmpty())
            QCOMPARE_JSON(requestBody(server->requests().back()),
                          Json({{"body", body.toStdString()}}));
    }

    // In the second row the approval has already been accepted when the note fails. The call still
    // reports an error, so success means that both parts arrived.
    void refusedReviewsFail_data()
    {
        QTest::addColumn<int>("approveStatus");
        QTest::addColumn<int>("noteStatus");
        QTest::addColumn<QString>("expected");
        QTest::newRow("approval refused")
            << 401 << 201 << "Review fehlgeschlagen (401 – Unauthorized)";
        // The third row that follows fixes 201 as the one status accepted for an approval, so a
        // 200 is refused. It also shows when the leading number is dropped from the message: "401
        // Unauthorized" stays whole because 401 differs from the actual status 200.
        QTest::newRow("note refused") << 201 << 403 << "Review fehlgeschlagen (403 – Forbidden)";
        QTest::newRow("approval ok but 200")
            << 200 << 201 << "Review fehlgeschlagen (200 – 401 Unauthorized)";
    }
    void refusedReviewsFail()
    {
        QFETCH(int, approveStatus);
        QFETCH(int, noteStatus);
        QFETCH(QString, expected);
        server->on("POST", std::string(mrPath) + "/approve",
                   FakeResponse::json(R"({"message":"401 Unauthorized"})", approveStatus));
        server->on("POST", std::string(mrPath) + "/notes",
                   FakeResponse::json(R"({"message":"403 Forbidden"})", noteStatus));
        QCOMPARE(errorOf([&] {
                     runTask(service->submitReview(project, 7, QStringLiteral("ok"),
                                                   ReviewEvent::approve));
                 }),
                 expected);
    }

    // GitLab words its refusals in several shapes, and each must end as one readable line. An
    // object lists problems by field and gives "note: is too long ...". A string loses a leading
    // number equal to the status. An error with a description is joined by a dash, and an error
    // alone stands by itself.
    void refusalsSayWhy_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        // This row needs the raw string delimiter json because the message contains a closing
        // parenthesis followed by a quote, which would end a plain raw string early.
        QTest::newRow("message per field")
            << 400
            << R"json({"message":{"note":["is too long (maximum is 1000000 characters)"]}})json"
            << "Review fehlgeschlagen (400 – note: is too long (maximum is 1000000 characters))";
        QTest::newRow("message led by the status") << 404 << R"({"message":"404 Not found"})"
                                                   << "Review fehlgeschlagen (404 – Not found)";
        QTest::newRow("error with description")
            << 403
            << R"({"error":"insufficient_scope","error_description":"The request requires higher privileges than provided by the access token.","scope":"api"})"
            << "Review fehlgeschlagen (403 – insufficient_scope – The request requires higher "
               "privileges than provided by the access token.)";
        QTest::newRow("error alone") << 400 << R"({"error":"body is missing"})"
                                     << "Review fehlgeschlagen (400 – body is missing)";
    }
    void refusalsSayWhy()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, expected);
        // Only the notes endpoint is registered: a request for changes is sent as a note with the
        // text, without an approval.
        server->on("POST", std::string(mrPath) + "/notes",
                   FakeResponse::json(body.toStdString(), status));
        QCOMPARE(errorOf([&] {
                     runTask(service->submitReview(project, 7, QStringLiteral("Bitte ändern"),
                                                   ReviewEvent::requestChanges));
                 }),
                 expected);
    }

    void lineCommentPositions_data()
    {
        QTest::addColumn<QString>("patch");
        QTest::addColumn<int>("lineIndex");
        QTest::addColumn<QString>("expectedPosition");
        const QString patch =
            QStringLiteral("@@ -10,3 +10,3 @@ func main() {\n keep\n-old\n+new\n");
        // GitLab requires both paths on every side; the line number is the side's own.
        QTest::newRow("removed line")
            << patch << 2
            << R"({"position_type":"text","base_sha":"base7","start_sha":"start7","head_sha":"head7","old_path":"old/name.go","new_path":"new/name.go","old_line":11})";
        QTest::newRow("added line")
            << patch << 3
            << R"({"position_type":"text","base_sha":"base7","start_sha":"start7","head_sha":"head7","old_path":"old/name.go","new_path":"new/name.go","new_line":11})";
        // An unchanged line exists on both sides, so both numbers are sent. For a removed or added
        // line only that side's number may appear.
        QTest::newRow("context line")
            << patch << 1
            << R"({"position_type":"text","base_sha":"base7","start_sha":"start7","head_sha":"head7","old_path":"old/name.go","new_path":"new/name.go","new_line":10,"old_line":10})";
    }
    void lineCommentPositions()
    {
        QFETCH(QString, patch);
        QFETCH(int, lineIndex);
        QFETCH(QString, expectedPosition);
        Json answer = mergeRequest(7, "2024-05-01T10:00:00Z");
        answer["diff_refs"] = {
            {"base_sha", "base7"}, {"head_sha", "head7"}, {"start_sha", "start7"}};
        answer["changes"] = {
            change("old/name.go", "new/name.go", false, true, false, patch.toStdString())};
        server->on("GET", std::string(mrPath) + "/changes", FakeResponse::json(answer.dump()));
        server->on("POST", std::string(mrPath) + "/discussions",
                   FakeResponse::json(R"({"id":"6a9c1750b37d513a43987b574953fceb50b03ce7"})", 201));

        // Loading the files does more than provide the line to comment on: the service remembers
        // the diff refs from this answer. The comment is submitted without base or start SHA, and
        // the expected position still contains "base7" and "start7".
        const PrFile file = runTask(service->getPrFiles(project, 7)).at(0);
        // The text has spaces around it, and the check below expects them to be trimmed.
        const auto comment =
            LineComment::forLine(file, file.lines().at(lineIndex), QStringLiteral("  Warum?  "));
        // forLine gives an optional, so it must be checked before it is dereferenced in the next
        // call.
        QVERIFY(comment);
        runTask(service->submitLineComment(project, 7, *comment, QStringLiteral("head7"),
                                           std::nullopt, std::nullopt));
        const Json sent = requestBody(server->requests().back());
        QCOMPARE_JSON(sent["body"], Json("Warum?"));
        QCOMPARE_JSON(sent["position"], Json::parse(expectedPosition.toStdString()));
    }

    // Without diff refs from the file list the comment takes them from the merge request,
    // else from its newest diff version, and never makes them up from the head.
    void lineCommentReadsMissingDiffRefs_data()
    {
        QTest::addColumn<bool>("mergeRequestHasRefs");
        QTest::addColumn<bool>("versionsAnswer");
        QTest::addColumn<QString>("expectedBase");
        QTest::addColumn<QString>("expectedStart");
        // The versions endpoint answers 404 in this row, so the refs can come only from the merge
        // request. In the next row it is the reverse, and the expected values are those in the
        // fixture, where base and start are the same commit.
        QTest::newRow("from the merge request") << true << false << "base7"
                                                << "start7";
        QTest::newRow("from the newest version")
            << false << true << "5e6dffa282c5129aa67cd227a0429be21bfdaf80"
            << "5e6dffa282c5129aa67cd227a0429be21bfdaf80";
        QTest::newRow("nowhere") << false << false << QString() << QString();
    }
    void lineCommentReadsMissingDiffRefs()
    {
        QFETCH(bool, mergeRequestHasRefs);
        QFETCH(bool, versionsAnswer);
        QFETCH(QString, expectedBase);
        QFETCH(QString, expectedStart);
        Json details = mergeRequest(7, "2024-05-01T10:00:00Z");
        if (mergeRequestHasRefs)
            details["diff_refs"] = {
                {"base_sha", "base7"}, {"head_sha", "head7"}, {"start_sha", "start7"}};
        server->on("GET", mrPath, FakeResponse::json(details.dump()));
        server->on("GET", std::string(mrPath) + "/versions",
                   versionsAnswer ? FakeResponse::json(docExample("merge_request_versions.json"))
                                  : FakeResponse::json(R"({"message":"404 Not found"})", 404));
        server->on("POST", std::string(mrPath) + "/discussions", FakeResponse::json("{}", 201));
        // The comment is built by hand and no files are loaded before, so the service has no
        // remembered refs and must look them up.
        const LineComment comment(QStringLiteral("a.go"), 3, QStringLiteral("x"), false);
        const QString error = errorOf([&] {
            runTask(service->submitLineComment(project, 7, comment, QStringLiteral("h"),
                                               std::nullopt, std::nullopt));
        });
        const auto posts = server->requestsTo(std::string(mrPath) + "/discussions");
        // An empty expected base marks the row in which neither source names the commits. The
        // comment must then be given up with an explanation before anything is posted.
        if (expectedBase.isEmpty()) {
            QCOMPARE(error, QStringLiteral("Inline-Kommentar nicht möglich: GitLab nennt die "
                                           "Commits des Diffs nicht (diff_refs fehlen)"));
            QVERIFY(posts.empty());
            return;
        }
        QCOMPARE(error, QStringLiteral("<no error>"));
        QCOMPARE(posts.size(), size_t(1));
        const Json position = requestBody(posts[0])["position"];
        QCOMPARE_JSON(position["base_sha"], Json(expectedBase.toStdString()));
        QCOMPARE_JSON(position["start_sha"], Json(expectedStart.toStdString()));
        // The head is the one the caller passed in, even though the merge request names "head7".
        // The comment therefore stays tied to the commit the caller was looking at.
        QCOMPARE_JSON(position["head_sha"], Json("h"));
        // This comment knows a single path, so it is sent for both sides, because GitLab requires
        // the two of them.
        QCOMPARE_JSON(position["old_path"], Json("a.go"));
        QCOMPARE_JSON(position["new_path"], Json("a.go"));
    }

    // The caller supplies base and start here, so no lookup of the merge request is needed, which
    // the last check confirms. The POST to its discussions does not count there, as the pattern
    // covers the whole path.
    void lineCommentRefusalSaysWhy()
    {
        server->on(
            "POST", std::string(mrPath) + "/discussions",
            FakeResponse::json(
                Json{{"message", "400 Bad request - Note {:line_code=>[\"can't be blank\"]}"}}
                    .dump(),
                400));
        QCOMPARE(errorOf([&] {
                     runTask(service->submitLineComment(
                         project, 7,
                         LineComment(QStringLiteral("a.go"), 3, QStringLiteral("x"), false),
                         QStringLiteral("h"), QStringLiteral("b"), QStringLiteral("s")));
                 }),
                 QStringLiteral("Inline-Kommentar fehlgeschlagen (400 – Bad request - Note "
                                "{:line_code=>[\"can't be blank\"]})"));
        QVERIFY(server->requestsTo(mrPath).empty());
    }

    // GitLab's own list, issue and changes examples carry web addresses without "/-/".
    void projectPathFromTheFullReference()
    {
        answerUser();
        server->on("GET", "/api/v4/merge_requests",
                   FakeResponse::json(docExample("merge_requests_list.json")));
        server->on("GET", "/api/v4/issues", FakeResponse::json(docExample("issues_list.json")));
        // The repository name is the part of the full reference before the number, and it must
        // hold for merge requests and issues alike. Taking it from the web address by looking for
        // "/-/" would fail with these examples.
        const auto requests = runTask(service->getPendingReviews());
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].repo(), QStringLiteral("my-group/my-project"));
        QCOMPARE(requests[0].key(), QStringLiteral("my-group/my-project#1"));
        const auto issues = runTask(service->getAssignedIssues());
        QCOMPARE(issues.size(), 1);
        QCOMPARE(issues[0].repo(), QStringLiteral("my-group/my-project"));

        // The request opens and its CI is read under that project.
        server->on("GET", "/api/v4/projects/my-group/my-project/merge_requests/1/changes",
                   FakeResponse::json(docExample("merge_request_changes.json")));
        // The name taken from the list is passed straight back in, so a wrongly derived project
        // would ask for a path without an answer here.
        QCOMPARE(runTask(service->getPrFiles(requests[0].repo(), 1)).size(), 1);
        QCOMPARE(server->requestsTo("/api/v4/projects/my-group/my-project/merge_requests/1/changes")
                     .at(0)
                     .rawPath,
                 std::string("/api/v4/projects/my-group%2Fmy-project/merge_requests/1/changes"));
    }

    // Both usable entries have iid 1, so the key has to include the project to keep them apart.
    // Without a web address or reference the numeric project_id stands in, giving "77#1". An entry
    // with none of these has no project to ask under, so it is skipped and counted, here with the
    // singular wording of the note.
    void requestsOfTwoProjectsStayApart()
    {
        answerUser();
        Json first = mergeRequest(1, "2024-05-01T10:00:00Z");
        first["web_url"] = "http://gitlab.example.com/a/app/merge_requests/1";
        first["references"] = {{"full", "a/app!1"}};
        Json second = mergeRequest(1, "2024-05-02T10:00:00Z");
        second.erase("web_url");
        second["project_id"] = 77;
        Json nameless = mergeRequest(2, "2024-05-03T10:00:00Z");
        nameless.erase("web_url");
        nameless.erase("project_id");
        server->on("GET", "/api/v4/merge_requests",
                   FakeResponse::json(Json::array({first, second, nameless}).dump()));
        const auto requests = runTask(service->getPendingReviews());
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].key(), QStringLiteral("a/app#1"));
        QCOMPARE(requests[1].key(), QStringLiteral("77#1"));
        QCOMPARE(service->takeListNotes(),
                 QStringList{QStringLiteral("1 fehlerhafter Eintrag übersprungen.")});
    }

    // The count and the name come from the same list but follow different rules. An approver whose
    // account is gone still counts, though the name is taken from the first entry that has a user,
    // hence 2 and the second entry's name. If the approvals cannot be read, the merge request
    // stays in the list with zero.
    void approvalsAreRead_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("approvedBy");
        QTest::newRow("documentation example")
            << QByteArray::fromStdString(docExample("merge_request_approvals.json")) << 200 << 1
            << "root";
        QTest::newRow("deleted first approver")
            << QByteArray(R"({"approved_by":[{"user":null},{"user":{"username":"ana"}}]})") << 200
            << 2 << "ana";
        QTest::newRow("none") << QByteArray(R"({"approved":false,"approved_by":[]})") << 200 << 0
                              << QString();
        QTest::newRow("not readable")
            << QByteArray(R"({"message":"403 Forbidden"})") << 403 << 0 << QString();
    }
    void approvalsAreRead()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(int, count);
        QFETCH(QString, approvedBy);
        answerUser();
        server->on(
            "GET", "/api/v4/merge_requests",
            FakeResponse::json(Json::array({mergeRequest(7, "2024-05-01T10:00:00Z")}).dump()));
        server->on("GET", std::string(mrPath) + "/approvals",
                   FakeResponse::json(answer.toStdString(), status));
        const auto requests = runTask(service->getPendingReviews());
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].approvalCount(), count);
        // An empty column stands for no approver, which the service reports as a missing value and
        // not as an empty name.
        QCOMPARE(requests[0].approvedBy(),
                 approvedBy.isEmpty() ? std::nullopt : std::optional<QString>(approvedBy));
        QCOMPARE(server->requestsTo(std::string(mrPath) + "/approvals").at(0).rawPath,
                 mrRawPath + "/approvals");
    }

    // A changes answer cut at GitLab's limits is replaced by the paged list of all files.
    void overflowingChangesReadEveryFile()
    {
        // The changes example holds one file, as the next test confirms with the same fixture.
        // Marked as overflowing, it must be dropped in favour of the diffs example with its two
        // files, so the size of 2 shows which source was used.
        Json answer = Json::parse(docExample("merge_request_changes.json"));
        answer["overflow"] = true;
        server->on("GET", std::string(mrPath) + "/changes", FakeResponse::json(answer.dump()));
        server->on("GET", std::string(mrPath) + "/diffs",
                   FakeResponse::json(docExample("merge_request_diffs.json")));
        const auto files = runTask(service->getPrFiles(project, 7));
        QCOMPARE(files.size(), 2);
        QCOMPARE(files[0].filename(), QStringLiteral("README"));
        QCOMPARE(files[1].additions(), 1);
        QCOMPARE(server->requestsTo(std::string(mrPath) + "/diffs").at(0).param("per_page"),
                 std::string("100"));
    }

    // An empty diff alone could also mean a file without changed lines. The flags tell the
    // difference, and each leads to its own explanation; without a flag there is none.
    void withheldDiffsSayWhy_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("expected");
        QTest::newRow("too large")
            << "too_large"
            << "GitLab hat den Diff dieser Datei nicht gesendet: zu groß für GitLabs "
               "Diff-Grenzen (too_large).";
        QTest::newRow("collapsed")
            << "collapsed"
            << "GitLab hat den Diff dieser Datei nicht gesendet: eingeklappt, weil er GitLabs "
               "Diff-Grenzen überschreitet (collapsed).";
        QTest::newRow("sent") << QString() << QString();
    }
    void withheldDiffsSayWhy()
    {
        QFETCH(QString, flag);
        QFETCH(QString, expected);
        Json answer = Json::parse(docExample("merge_request_changes.json"));
        // This is a reference into the answer, so the changes made through it are part of the text
        // that is dumped below. A copy would leave the registered answer untouched.
        Json &file = answer["changes"][0];
        if (!flag.isEmpty()) {
            file[flag.toStdString()] = true;
            file["diff"] = "";
        }
        server->on("GET", std::string(mrPath) + "/changes", FakeResponse::json(answer.dump()));
        const auto files = runTask(service->getPrFiles(project, 7));
        QCOMPARE(files.size(), 1);
        QCOMPARE(files[0].diffWithheld(),
                 expected.isEmpty() ? std::nullopt : std::optional<QString>(expected));
        // The file has no lines exactly when a flag was set. In the last row the diff of the
        // example remains and must be parsed as usual.
        QCOMPARE(files[0].lines().isEmpty(), !flag.isEmpty());
    }

    // Marking twice leaves one entry, unmarking removes it, and unmarking a file that was never
    // marked adds nothing. Marks are kept per merge request, so c.go of number 8 does not appear
    // for number 7.
    void viewedMarksLiveInTheLocalFile()
    {
        runTask(service->markFileViewed(project, 7, QStringLiteral("a.go"), true));
        runTask(service->markFileViewed(project, 7, QStringLiteral("a.go"), true));
        runTask(service->markFileViewed(project, 7, QStringLiteral("b.go"), true));
        runTask(service->markFileViewed(project, 7, QStringLiteral("b.go"), false));
        runTask(service->markFileViewed(project, 7, QStringLiteral("never.go"), false));
        runTask(service->markFileViewed(project, 8, QStringLiteral("c.go"), true));
        // The parentheses around the expected hash are needed because the macro would otherwise
        // split its arguments at the commas inside the template list and the braces.
        QCOMPARE(runTask(service->getFileViewedStates(project, 7)),
                 (QHash<QString, bool>{{QStringLiteral("a.go"), true}}));

        // The exact bytes are compared: one key per merge request in the form project#number, an
        // indentation of two spaces and no line break at the end. Files that are not marked are
        // left out rather than stored as false.
        QFile file(home->path() + QStringLiteral("/.qel/viewed_files.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("{\n  \"group/sub/project#7\": [\n    \"a.go\"\n  ],\n "
                                            " \"group/sub/project#8\": [\n    \"c.go\"\n  ]\n}"));
        QVERIFY(server->requests().empty());
    }

    void corruptViewedMarksAreKeptAside()
    {
        // The home is new, so the directory does not exist yet, and opening a file for writing
        // does not create it.
        QDir().mkpath(home->path() + QStringLiteral("/.qel"));
        QFile file(ViewedMarksStore::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The list and the object are never closed, as if writing had been cut off. The mark in it
        // must not be read back.
        file.write("{\"group/sub/project#7\": [\"a.go\"");
        // Closing writes out the buffered text, so the service sees it in the file.
        file.close();
        QVERIFY(runTask(service->getFileViewedStates(project, 7)).isEmpty());
        runTask(service->markFileViewed(project, 7, QStringLiteral("b.go"), true));
        QCOMPARE(runTask(service->getFileViewedStates(project, 7)),
                 (QHash<QString, bool>{{QStringLiteral("b.go"), true}}));
        // The damaged content is not overwritten by the new mark but kept under another name.
        // Exactly one such copy may exist after two reads and a write.
        const QStringList aside = QDir(home->path() + QStringLiteral("/.qel"))
                                      .entryList({QStringLiteral("viewed_files.json.corrupt-*")});
        QCOMPARE(aside.size(), 1);
    }

    void viewedMarksOnAFullDiskKeepTheOldFile_data() { addFullDiskRows(); }
    // A write that fails must leave the old file intact, report the failure once and keep the mark
    // in memory. The rows supply the kind of full disk and the number of bytes left on it.
    void viewedMarksOnAFullDiskKeepTheOldFile()
    {
        QFETCH(FullDisk::Kind, kind);
        QFETCH(qint64, freeBytes);
        // The disk is set up for the directory of the marks file, before any mark is written.
        // Where the system does not allow this the test is skipped and does not fail.
        FullDisk disk(kind, QFileInfo(ViewedMarksStore::filePath()).path());
        if (!disk.unavailable().isEmpty())
            QSKIP(qPrintable(disk.unavailable()));
        // Enough paths that the file outgrows what is left.
        for (int i = 0; i < 400; ++i)
            QVERIFY(ViewedMarksStore::setViewed(QStringLiteral("group/sub/project#7"),
                                                QStringLiteral("src/module/file_%1.go").arg(i),
                                                true));
        QFile file(ViewedMarksStore::filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The content before the failing write is the reference for the comparison afterwards,
        // byte for byte.
        const QByteArray before = file.readAll();
        file.close();
        // The spy starts after the 400 successful writes and before the one that fails, so the
        // count of one below belongs to that write alone.
        QSignalSpy failed(&WriteFailures::instance(), &WriteFailures::failed);

        disk.fill(freeBytes);
        // The call must return normally although nothing can be stored. The failure is announced
        // through the signal, whose first argument is the path of the file.
        runTask(service->markFileViewed(project, 8, QStringLiteral("late.go"), true));
        // The space is given back before the checks, so that the later write of next.go can
        // succeed.
        disk.release();

        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        file.close();
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed[0][0].toString(), ViewedMarksStore::filePath());
        // The mark holds in this run and is written with the next one.
        QCOMPARE(runTask(service->getFileViewedStates(project, 8)),
                 (QHash<QString, bool>{{QStringLiteral("late.go"), true}}));
        // The next mark writes the whole set again, so the late one reaches the file together with
        // it. The last path of the loop, file_399.go, stands for the earlier marks that must still
        // be there.
        runTask(service->markFileViewed(project, 9, QStringLiteral("next.go"), true));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        QVERIFY(after.contains("late.go"));
        QVERIFY(after.contains("next.go"));
        QVERIFY(after.contains("file_399.go"));
    }

    // A named pipe in place of the marks file is no regular file. The service must treat it as
    // having no marks, and a new mark must not put a file over it.
    void viewedMarksInAPipeAreNeitherReadNorReplaced()
    {
        QDir().mkpath(home->path() + QStringLiteral("/.qel"));
        // mkfifo takes a C string, so the path is converted to the encoding the file system uses.
        // The array must stay alive while constData() is in use.
        const QByteArray pipe = QFile::encodeName(ViewedMarksStore::filePath());
        QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
        // Reading the pipe would block here until the test times out.
        QVERIFY(runTask(service->getFileViewedStates(project, 7)).isEmpty());
        runTask(service->markFileViewed(project, 7, QStringLiteral("b.go"), true));
        // Existing but not a regular file means that the pipe is still in place after the mark was
        // set.
        QVERIFY(!QFileInfo(ViewedMarksStore::filePath()).isFile());
        QVERIFY(QFileInfo::exists(ViewedMarksStore::filePath()));
    }
};

// Provides a main() without a graphical interface, with the event loop support the tasks and
// signals need. The generated moc file has to be included below because the class with Q_OBJECT is
// declared in this source file and not in a header.
QTEST_GUILESS_MAIN(GitLabServiceTest)
#include "tst_gitlab_service.moc"
