/*
 * Checks how JSON answers from GitHub and GitLab become review requests, issues and board items,
 * and how those records derive their keys, age labels and CI labels. Small helpers push a JSON
 * document through test::decodeHostJson into one factory function and return the record, so a test
 * varies the JSON and reads the getters. Missing optional values must end as empty strings or
 * nullopt, while missing or malformed required ones must raise ServiceError. Timestamp parsing and
 * the project path in a web address are free functions and are checked directly with strings. The
 * tests share no mutable state, so their order doesn't matter.
 */
#include "models/host_timestamp.h"
#include "models/hosting_records.h"
#include "models/service_error.h"
#include "support/host_json_text.h"

#include <QTest>

#include <nlohmann/json.hpp>

using namespace quillbay;
using Json = nlohmann::ordered_json;

namespace {

// JSON texts write "/" as "\/" inside URLs: moc reads "//" in a raw string as a comment.
Json node()
{
    // The lists are uneven on purpose of the checks below: two of the four reviews are approvals,
    // one of them without an author, and one entry is a plain string instead of an object. One of
    // the three labels has a null name. Changing these entries changes the expected approval
    // count, approver and label list in fromGraphQL().
    return Json::parse(R"({
        "number": 42, "title": "Add caching", "url": "https:\/\/github.com/acme/api/pull/42",
        "headRefOid": "h42", "baseRefOid": "b42",
        "repository": {"nameWithOwner": "acme/api"}, "author": {"login": "octocat"},
        "createdAt": "2024-05-01T10:00:00Z", "updatedAt": "2024-05-02T10:00:00Z",
        "isDraft": true,
        "latestReviews": {"nodes": [
            {"state": "COMMENTED", "author": {"login": "carol"}},
            {"state": "APPROVED", "author": {"login": "alice"}},
            "garbage",
            {"state": "APPROVED", "author": null}]},
        "labels": {"nodes": [{"name": "perf"}, {"name": null}, {"name": "backend"}]}})");
}

// The records as the hosts' answers give them.
ReviewRequest graphQL(const Json &node, bool fromBoard = false)
{
    // The record is built inside the callback, from the parsed value handed to it, and only the
    // finished record comes back. fromBoard is passed beside the JSON because the node itself
    // doesn't say where it was found.
    return test::decodeHostJson(
        node, [&](hostjson::Value value) { return ReviewRequest::fromGraphQL(value, fromBoard); });
}

ReviewRequest gitLabRequest(const Json &mergeRequest)
{
    return test::decodeHostJson(
        mergeRequest, [](hostjson::Value value) { return ReviewRequest::fromGitLab(value); });
}

AssignedIssue searchItem(const Json &item)
{
    return test::decodeHostJson(
        item, [](hostjson::Value value) { return AssignedIssue::fromSearchItem(value); });
}

AssignedIssue gitLabIssue(const Json &issue)
{
    return test::decodeHostJson(
        issue, [](hostjson::Value value) { return AssignedIssue::fromGitLab(value); });
}

ReviewRequest createdAt(const QDateTime &created)
{
    // Both times get the same value, since ageLabel() is all that is read from this record. The
    // remaining arguments are fillers.
    return ReviewRequest(1, {}, QStringLiteral("acme/api"), {}, created, created, {}, {}, false, 0,
                         std::nullopt, false, ProviderType::github);
}

} // namespace

// Qt Test runs the private slots. A slot whose name ends in _data isn't a test: it fills the rows
// for the slot of the same name, which then runs once per row.
class HostingRecordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromGraphQL()
    {
        const auto pr = graphQL(node());
        QCOMPARE(pr.number(), 42);
        QCOMPARE(pr.repo(), QStringLiteral("acme/api"));
        QCOMPARE(pr.author(), QStringLiteral("octocat"));
        // Alice and the author-less approval both count. Carol only commented, and the string
        // entry is skipped without failing the whole record.
        QCOMPARE(pr.approvalCount(), 2);
        // The first approval that has a login gives the name.
        QCOMPARE(pr.approvedBy(), std::optional<QString>(QStringLiteral("alice")));
        // The label with the null name is dropped, and the other two keep their order.
        QCOMPARE(pr.labels(), QStringList({QStringLiteral("perf"), QStringLiteral("backend")}));
        QVERIFY(pr.isDraft());
        QVERIFY(!pr.fromBoard());
        QCOMPARE(pr.headSha(), std::optional<QString>(QStringLiteral("h42")));
        QCOMPARE(pr.startSha(), std::nullopt);
        // The key is repository, "#" and number; ciKey() appends "@" and the head commit, so a new
        // push leads to a different CI entry.
        QCOMPARE(pr.key(), QStringLiteral("acme/api#42"));
        QCOMPARE(pr.ciKey(), QStringLiteral("acme/api#42@h42"));
        QVERIFY(graphQL(node(), true).fromBoard());
    }

    void fromGraphQLToleratesMissingOptionals()
    {
        // nlohmann turns a brace list into an object when each element is a pair that starts with
        // a string, and into an array otherwise. That is why "nodes" needs one more pair of
        // braces: it has to be an array holding one review object.
        Json minimal = {{"number", 5},
                        {"createdAt", "2024-05-01T10:00:00Z"},
                        {"updatedAt", "2024-05-01T10:00:00Z"},
                        {"author", nullptr},
                        {"latestReviews", {{"nodes", {{{"state", "COMMENTED"}}}}}}};
        const auto pr = graphQL(minimal);
        QCOMPARE(pr.title(), QString());
        QCOMPARE(pr.repo(), QString());
        QCOMPARE(pr.author(), QString());
        QCOMPARE(pr.url(), QString());
        QCOMPARE(pr.approvalCount(), 0);
        QCOMPARE(pr.approvedBy(), std::nullopt);
        // With neither repository nor head commit the separators stay, so the key is still well
        // formed: empty, "#5", "@", empty.
        QCOMPARE(pr.ciKey(), QStringLiteral("#5@"));
        QCOMPARE(pr.repoShortName(), QString());
    }

    // A deleted account approves with a null author; the next approver is named.
    void approvalByADeletedAccount()
    {
        const Json reviews = {{"number", 9},
                              {"createdAt", "2024-05-01T10:00:00Z"},
                              {"updatedAt", "2024-05-01T10:00:00Z"},
                              {"latestReviews",
                               {{"nodes",
                                 {{{"state", "APPROVED"}, {"author", nullptr}},
                                  {{"state", "APPROVED"}, {"author", {{"login", "bob"}}}}}}}}};
        // Counting and naming are separate steps: both approvals count, but the first has no login
        // to show, so the name comes from the second.
        const auto pr = graphQL(reviews);
        QCOMPARE(pr.approvalCount(), 2);
        QCOMPARE(pr.approvedBy(), std::optional<QString>(QStringLiteral("bob")));
    }

    // The GitLab project path: the full reference first, the web address, the project id.
    void gitLabProjectSources_data()
    {
        QTest::addColumn<QString>("extra"); // JSON members beside iid and the times
        QTest::addColumn<QString>("repo");  // empty: the record fails
        // The two sources disagree here, g/sub/p against x/y, which shows that the reference wins.
        // The project is the part before "!7".
        QTest::newRow("full reference") << "\"references\": {\"full\": \"g/sub/p!7\"}, "
                                           "\"web_url\": \"https://h/x/y/merge_requests/7\""
                                        << "g/sub/p";
        // Everything between the host and "/-/" is the project path, so g/p is found and
        // project_id 3 isn't needed.
        QTest::newRow("web address with marker")
            << "\"web_url\": \"https://h/g/p/-/merge_requests/7\", \"project_id\": 3"
            << "g/p";
        // Without "/-/" the end of the project path can't be told from the address, so nothing is
        // guessed from it and the numeric id becomes the text "3".
        QTest::newRow("web address without marker, project id")
            << "\"web_url\": \"http://gitlab.example.com/my-group/my-project/merge_requests/1\", "
               "\"project_id\": 3"
            << "3";
        // No reference, no marker and no id: a request that can't be tied to a project is rejected
        // instead of getting an empty repository.
        QTest::newRow("nothing") << "\"web_url\": \"https://h/g/p/merge_requests/7\""
                                 << "";
    }
    void gitLabProjectSources()
    {
        QFETCH(QString, extra);
        QFETCH(QString, repo);
        // The text ends in a comma, so each row's extra must hold at least one member or the JSON
        // won't parse.
        const QString members =
            QStringLiteral("\"iid\": 7, \"created_at\": \"2024-05-01T10:00:00Z\", "
                           "\"updated_at\": \"2024-05-01T10:00:00Z\", ");
        const Json request = Json::parse(("{" + members + extra + "}").toStdString());
        if (repo.isEmpty()) {
            QVERIFY_EXCEPTION_THROWN(gitLabRequest(request), ServiceError);
            return;
        }
        QCOMPARE(gitLabRequest(request).repo(), repo);
    }

    // Each row spoils one key of an otherwise complete node. The number and both times are
    // required, because the record has no sensible fallback for them.
    void fromGraphQLRequiredKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // JSON; empty removes the key
        QTest::newRow("no createdAt") << "createdAt"
                                      << "";
        QTest::newRow("createdAt not a date") << "createdAt"
                                              << R"("yesterday")";
        QTest::newRow("updatedAt number") << "updatedAt"
                                          << "17";
        QTest::newRow("number null") << "number"
                                     << "null";
        // A fraction must be refused, not cut down to 3, which would point at a different request.
        QTest::newRow("number fraction") << "number"
                                         << "3.7";
    }
    void fromGraphQLRequiredKeys()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        // Starting from the full node makes sure the failure comes from the one key changed here.
        Json broken = node();
        // Empty text stands for removal since it isn't valid JSON; a JSON null has to be written
        // out as "null", as the number row does.
        if (value.isEmpty())
            broken.erase(key.toStdString());
        else
            broken[key.toStdString()] = Json::parse(value.toStdString());
        QVERIFY_EXCEPTION_THROWN(graphQL(broken), ServiceError);
    }

    void withHeadShaKeepsEverythingElse()
    {
        // There is no "references" member, so the repository g/p in the key below comes from the
        // web address.
        const auto original = gitLabRequest(Json::parse(R"({
            "iid": 7, "created_at": "2024-05-01T10:00:00Z", "updated_at": "2024-05-01T10:00:00Z",
            "web_url": "https:\/\/gitlab.com/g/p/-/merge_requests/7",
            "diff_refs": {"base_sha": "b", "head_sha": "h", "start_sha": "s"}})"));
        // withHeadSha() returns a changed record and leaves the original alone, which the
        // comparisons below rely on.
        const auto changed = original.withHeadSha(QStringLiteral("new"));
        QCOMPARE(changed.headSha(), std::optional<QString>(QStringLiteral("new")));
        // CI statuses are looked up under the new head.
        QCOMPARE(changed.ciKey(), QStringLiteral("g/p#7@new"));
        // Putting the old head back must give a record equal to the original, so a field lost on
        // the way shows up here if the comparison covers it.
        QCOMPARE(changed.withHeadSha(QStringLiteral("h")), original);
        QCOMPARE(changed.baseSha(), original.baseSha());
        QCOMPARE(changed.startSha(), std::optional<QString>(QStringLiteral("s")));
        QCOMPARE(changed.provider(), ProviderType::gitlab);
        // Clearing the head with nullopt is allowed too, and must not reset the board flag.
        QVERIFY(graphQL(node(), true).withHeadSha(std::nullopt).fromBoard());
    }

    void ageLabel_data()
    {
        QTest::addColumn<qint64>("ageSeconds");
        QTest::addColumn<QString>("label");
        // Units are cut off, never rounded up: 59 minutes stay "59m", 60 make "1h", and 23 hours
        // 59 minutes are still "23h" until a full 24 hours give "1d".
        QTest::newRow("59 minutes") << qint64(59 * 60) << "59m";
        QTest::newRow("60 minutes") << qint64(60 * 60) << "1h";
        QTest::newRow("23h59m") << qint64(23 * 3600 + 59 * 60) << "23h";
        QTest::newRow("24 hours") << qint64(24 * 3600) << "1d";
        QTest::newRow("just now") << qint64(30) << "0m";
        // Days are the largest unit, so 800 days stay "800d" and don't turn into years.
        QTest::newRow("years") << qint64(800) * 86400 << "800d";
    }
    void ageLabel()
    {
        QFETCH(qint64, ageSeconds);
        QFETCH(QString, label);
        // The same instant serves to build the record and to measure its age. Reading the clock
        // twice could push a row that sits right on a unit boundary over it.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QCOMPARE(createdAt(now.addSecs(-ageSeconds)).ageLabel(now), label);
    }

    void timestamps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("utc"); // empty: invalid
        QTest::newRow("zulu") << "2024-05-01T10:00:00Z"
                              << "2024-05-01T10:00:00.000Z";
        QTest::newRow("offset") << "2024-05-01T12:00:00+02:00"
                                << "2024-05-01T10:00:00.000Z";
        // Hosts may send more than the three fraction digits QDateTime can hold; the rest is
        // dropped and the time stays valid.
        QTest::newRow("nine digits") << "2024-05-01T10:00:00.123456789Z"
                                     << "2024-05-01T10:00:00.123Z";
        // A negative offset is behind UTC, so 1:30 is added: 10:00 becomes 11:30.
        QTest::newRow("micro with offset") << "2024-05-01T10:00:00.123456-01:30"
                                           << "2024-05-01T11:30:00.123Z";
        // The digits are a decimal fraction, not a count of milliseconds: ".5" is 500 ms, not 5.
        QTest::newRow("one digit") << "2024-05-01T10:00:00.5Z"
                                   << "2024-05-01T10:00:00.500Z";
        QTest::newRow("garbage") << "2024-13-45T99:00:00Z"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void timestamps()
    {
        QFETCH(QString, text);
        QFETCH(QString, utc);
        const auto parsed = parseHostTimestamp(text);
        // A failed parse is compared as a null QString. Qt treats null and empty strings as equal,
        // so it matches the empty column.
        QCOMPARE(parsed ? parsed->toString(Qt::ISODateWithMs) : QString(), utc);
    }

    void gitLabRepoFromWebUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("repo");
        QTest::newRow("nested groups") << "https://gitlab.com/group/sub/project/-/merge_requests/7"
                                       << ""
                                       << "group/sub/project";
        QTest::newRow("no marker") << "https://gitlab.com/group/project/merge_requests/7"
                                   << ""
                                   << "";
        // The marker is there but no path comes before it, so there is no project to return.
        QTest::newRow("marker at start") << "https://gitlab.com/-/merge_requests/7"
                                         << ""
                                         << "";
        QTest::newRow("not a url") << "::::"
                                   << ""
                                   << "";
        // An instance served below a path has that path in front of each project.
        // "/gitlab/team/app" loses "/gitlab" and leaves team/app.
        QTest::newRow("instance prefix") << "https://acme.dev/gitlab/team/app/-/issues/3"
                                         << "/gitlab"
                                         << "team/app";
        // A prefix the path doesn't start with is ignored, and the path is used whole.
        QTest::newRow("prefix not matching") << "https://acme.dev/team/app/-/issues/3"
                                             << "/gitlab"
                                             << "team/app";
    }
    void gitLabRepoFromWebUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, prefix);
        QFETCH(QString, repo);
        // The qualification is needed: inside the class the plain name finds this test slot, which
        // hides the free function.
        QCOMPARE(quillbay::gitLabRepoFromWebUrl(url, prefix), repo);
    }

    void issues()
    {
        const auto issue = searchItem(Json::parse(R"({
            "number": 3, "title": "Crash", "html_url": "https:\/\/github.com/acme/api/issues/3",
            "repository_url": "https:\/\/api.github.com/repos/acme/api", "updated_at": "2024-05-01T10:00:00Z"})"));
        // The item has no repository name of its own; acme/api is taken from its addresses, and
        // the short name is the part after the slash.
        QCOMPARE(issue.repo(), QStringLiteral("acme/api"));
        QCOMPARE(issue.repoShortName(), QStringLiteral("api"));
        QCOMPARE(issue.provider(), ProviderType::github);
        // With no address to take a repository from, the item is refused even though number, title
        // and time are present.
        QVERIFY_EXCEPTION_THROWN(
            searchItem(Json::parse(
                R"({"number": 3, "title": "x", "updated_at": "2024-05-01T10:00:00Z"})")),
            ServiceError);
        QVERIFY_EXCEPTION_THROWN(gitLabIssue(Json::parse(R"({"iid": 3})")), ServiceError);
    }

    void boardItems()
    {
        const auto item =
            test::decodeHostJson(QByteArray(R"({"number": 1, "title": "T"})"), [](auto value) {
                // The type is left open both here and in the JSON, so the checks below show the
                // defaults: an issue with an empty repository, not an error.
                return ProjectBoardItem::fromContent(value, std::nullopt);
            });
        QCOMPARE(item.typeName(), QStringLiteral("Issue"));
        QVERIFY(!item.isPr());
        QCOMPARE(item.repo(), QString());
    }

    void ciLabels_data()
    {
        // The enum travels as int, which Qt Test can store without a metatype declaration, and is
        // cast back in ciLabels().
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("label");
        QTest::newRow("unknown") << int(CiState::unknown) << 0 << 0 << "CI";
        QTest::newRow("pending") << int(CiState::pending) << 0 << 2 << "ausstehend";
        QTest::newRow("running") << int(CiState::running) << 0 << 2 << "läuft";
        QTest::newRow("success") << int(CiState::success) << 0 << 2 << "bestanden";
        // Zero failed checks in a failed run means the count isn't known, so the label is the bare
        // word and not "0/10".
        QTest::newRow("failure without count")
            << int(CiState::failure) << 0 << 10 << "fehlgeschlagen";
        QTest::newRow("failure 3 of 10")
            << int(CiState::failure) << 3 << 10 << "3/10 fehlgeschlagen";
        QTest::newRow("cancelled") << int(CiState::cancelled) << 0 << 1 << "abgebrochen";
    }
    void ciLabels()
    {
        QFETCH(int, state);
        QFETCH(int, failed);
        QFETCH(int, total);
        QFETCH(QString, label);
        // The constructor takes the total before the failed count, the reverse of the columns;
        // swapping them would turn 3/10 into 10/3.
        QCOMPARE(CiStatus(CiState(state), total, failed).label(), label);
    }
};

// No window system is needed, so the tests run with a QCoreApplication. The moc output has to be
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(HostingRecordsTest)
#include "tst_hosting_records.moc"
