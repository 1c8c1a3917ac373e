/*
 * Talks to GitHub's REST and GraphQL APIs through one HTTP client and turns the answers into
 * issues, review requests, board items, files and CI states. REST lists go through readRestPages
 * and GraphQL lists through readGraphQLPages; both hand each page to a callback that parses it and
 * tells the reader how to go on. The login is cached once known and goes into the searches.
 * Reading the viewed states also stores the node ids that markFileViewed needs. The lists of
 * issues, requests and files report failure as ServiceError, while CI state, head and viewed
 * states fall back to an unknown or partial answer.
 */
#include "services/github_service.h"

#include "models/service_error.h"
#include "services/file_content_answer.h"
#include "services/github_queries.h"
#include "services/github_withheld.h"
#include "services/graphql_pages.h"
#include "services/list_collector.h"

#include <algorithm>

namespace quillbay {

namespace {

using Json = nlohmann::ordered_json;
using hostjson::Value;
using namespace std::chrono_literals;

// Bounds each request of readFileBytes and resolveHeadSha on its own, so a file that needs the
// second, raw request may take two such spans.
constexpr auto enrichTimeLimit = 10s;
// Answers kept for conditional requests: the inbox's heads (two CI answers each), the
// search pages and the files of the last requests opened.
constexpr qsizetype conditionalEntries = 512;
// The product is 16,777,216 bytes, or 16 MiB.
constexpr qint64 conditionalBytes = 16 * 1024 * 1024;
// Also the mark of a full page: readRestPages takes a page with fewer elements as the last one. A
// value above what the host is willing to send per page would therefore end each list after its
// first page.
constexpr int pageSize = 100;
// Ten REST pages of 100 make 1,000 entries, the most that GitHub's search hands out for one query.
constexpr int maxSearchPages = 10;
// A board column is read in pages of 100 items, of which only some are open requests.
constexpr int maxBoardPages = 50;
// GitHub lists at most 3,000 files of a pull request.
constexpr int maxFilePages = 30;
// A head commit with more check runs than this is counted by GitHub's total alone.
constexpr int maxCheckRunPages = 10;

const QString peerName = QStringLiteral("GitHub");

// The JSON library keeps strings as UTF-8 in std::string, so a QString passes through here on its
// way into a request.
std::string utf8(const QString &text)
{
    return text.toStdString();
}

// Accepts a repository only when encodePath can encode it and it has exactly one slash:
// "owner/name" passes, while "owner" and "a/b/c" throw before any request is sent.
QByteArray encodedRepo(const QString &repo)
{
    const auto encoded = encodePath(repo);
    if (!encoded || repo.count(QLatin1Char('/')) != 1)
        throw ServiceError(QStringLiteral("Ungültiges Repository: %1").arg(repo));
    return *encoded;
}

[[noreturn]] void throwInvalid(const QString &what)
{
    throw ServiceError(QStringLiteral("Ungültige Antwort von GitHub: %1").arg(what));
}

// The value of the board field "Status" among an item's field values; the last wins.
std::optional<QString> boardStatusOf(Value fieldValues)
{
    std::optional<QString> status;
    hostjson::forEachMemberElement(fieldValues, "nodes", [&](Value node) {
        std::optional<QString> name;
        std::optional<QString> field;
        // The name and the field may come in either order, so both are gathered before the node is
        // judged. A node without a name, or one of another field, leaves an earlier status as it
        // is.
        hostjson::forEachField(node, [&](std::string_view key, Value value) {
            if (key == "name")
                name = hostjson::optShownText(value);
            else if (key == "field")
                field = hostjson::memberString(value, "name");
        });
        if (name && field == QStringLiteral("Status"))
            status = name;
    });
    return status;
}

// A query's variables for the page after a cursor ("after" last, none on the first page).
Json pageVariables(Json variables, const std::optional<QString> &after)
{
    // The variables are a copy, so the caller's set stays without a cursor and can serve as the
    // base for each further page.
    if (after)
        variables["after"] = utf8(*after);
    return variables;
}

// A GraphQL answer with errors fails with the first one's message.
void throwOnGraphQLErrors(const QList<GraphQLError> &errors)
{
    if (!errors.isEmpty())
        throw ServiceError(errors.front().message.isEmpty() ? QStringLiteral("GraphQL Fehler")
                                                            : errors.front().message);
}

// Hands the answer's "data" (when an object) to onData; the errors beside it.
template<typename OnData>
QList<GraphQLError> decodeGraphQL(const HttpResponse &response, OnData onData)
{
    QList<GraphQLError> errors;
    decodeJsonBody(response, peerName, [&](hostjson::Document &document) {
        if (!document.isObject())
            throwInvalid(QStringLiteral("GraphQL-Antwort ist kein Objekt"));
        // Fields are visited in the order of the answer, so onData may run before the errors have
        // been read. Callers can judge errors only from the returned list, after onData is
        // through. A "data" of null does not reach onData.
        hostjson::forEachField(document.root(), [&](std::string_view key, Value value) {
            if (key == "data" && hostjson::isObject(value))
                onData(value);
            else if (key == "errors")
                errors = graphQLErrorsOf(value);
        });
    });
    return errors;
}

// One file's entry of the viewed states: its path and whether the user has viewed it.
void readViewedState(Value node, QHash<QString, bool> &states)
{
    std::optional<QString> path;
    std::optional<QString> state;
    hostjson::forEachField(node, [&](std::string_view key, Value value) {
        if (key == "path")
            path = hostjson::optString(value);
        else if (key == "viewerViewedState")
            state = hostjson::optString(value);
    });
    // Any other state, or none, is stored as false. A node without a path stores nothing.
    if (path)
        states.insert(*path, state == QStringLiteral("VIEWED"));
}

// A request read from a GraphQL node, with what the node says beside it; the record's
// fault is kept for when the request turns out to be wanted.
struct NodeRequest
{
    GraphQLNodeFacts facts;
    std::optional<ReviewRequest> request;
    std::optional<ServiceError> fault;

    // Turns a ServiceError from parsing into a kept value, so that a node the caller is going to
    // filter out cannot fail the whole list.
    static NodeRequest read(Value node, bool fromBoard)
    {
        NodeRequest read;
        try {
            read.request = ReviewRequest::fromGraphQL(node, fromBoard, &read.facts);
        } catch (const ServiceError &error) {
            read.fault = error;
        }
        return read;
    }
    // Called inside the callback given to the collector's add, so a kept fault surfaces there, as
    // if the record were parsed only at that point.
    ReviewRequest take() const
    {
        if (fault)
            throw *fault;
        return *request;
    }
};

// Oldest first. The stable sort leaves requests with the same creation time in the order they had
// in the list.
void sortByCreated(QList<ReviewRequest> &list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const auto &a, const auto &b) { return a.createdAt() < b.createdAt(); });
}

QString eventName(ReviewEvent event)
{
    // Without a default label the compiler can warn when a new enumerator is not handled. A
    // comment leaves the switch and takes the return below it, which also gives the function a
    // value on every path.
    switch (event) {
    case ReviewEvent::approve:
        return QStringLiteral("APPROVE");
    case ReviewEvent::requestChanges:
        return QStringLiteral("REQUEST_CHANGES");
    case ReviewEvent::comment:
        break;
    }
    return QStringLiteral("COMMENT");
}

QByteArray jsonBytes(const Json &value)
{
    // An indent of -1 writes the JSON on one line. The replace handler puts U+FFFD in place of
    // invalid UTF-8, where the default handler would throw.
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace

QString GitHubService::defaultApiBase()
{
    return QStringLiteral("https://api.github.com");
}

QString GitHubService::defaultWebBase()
{
    return QStringLiteral("https://github.com");
}

// Builds the REST base, the web base and the GraphQL address, in that order, for a self-hosted
// server. Trailing slashes go first so that the joined paths have a single one: "host//" gives
// "host/api/v3", "host" and "host/api/graphql".
GitHubService::Endpoints GitHubService::enterpriseEndpoints(const QString &instance)
{
    QString base = instance.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return {base + QStringLiteral("/api/v3"), base, base + QStringLiteral("/api/graphql")};
}

// The token goes into the headers the client is created with, so the request methods do not handle
// it again. An empty graphQLUrl is allowed: graphQL() then posts to "/graphql" below apiBase.
GitHubService::GitHubService(QString token, QString apiBase, QString webBase, QString graphQLUrl)
    : m_apiBase(std::move(apiBase))
    , m_webBase(std::move(webBase))
    , m_graphQLUrl(std::move(graphQLUrl))
    , m_client({{"Authorization", "Bearer " + token.toUtf8()},
                {"Accept", "application/vnd.github+json"},
                {"X-GitHub-Api-Version", "2022-11-28"},
                {"User-Agent", "Quillbay/" QUILLBAY_VERSION}})
{
    // Web addresses are put together as base, slash, repository, so a slash left at the end would
    // be doubled.
    while (m_webBase.endsWith(QLatin1Char('/')))
        m_webBase.chop(1);
    // Answers GitHub sends with an ETag are asked for again conditionally: a 304 does not
    // count against the rate limit. Bounded like the other per-account caches.
    m_client.enableConditionalGets(conditionalEntries, conditionalBytes);
}

// Fills the login cache only while it is empty, so a login learnt earlier wins over the argument.
// The return value is the login in force, and getUsername answers with it from then on without a
// request.
QString GitHubService::primeUsername(QString login)
{
    if (!m_login)
        m_login = std::move(login);
    return *m_login;
}

// Only the repository is encoded here; encodedRest is joined as it is, so the caller must have
// encoded it. An invalid repository throws ServiceError.
QUrl GitHubService::restUrl(const QString &repo, const QByteArray &encodedRest,
                            const QList<QPair<QString, QString>> &query) const
{
    return buildUrl(m_apiBase, "/repos/" + encodedRepo(repo) + encodedRest, query);
}

// Fetches pages 1 to maxPages one after another and hands each to onPage, which returns the number
// of elements, or nullopt to stop. The result is true only when the page limit ended the reading,
// which means that more may follow. With 250 elements, page 3 brings 50 and the result is false;
// with maxPages at 2, page 2 is still full and the result is true. Exceptions from onPage or the
// client pass through to the caller.
QCoro::Task<bool> GitHubService::readRestPages(QByteArray encodedPath,
                                               QList<QPair<QString, QString>> query, int maxPages,
                                               RestPageReader onPage,
                                               std::optional<std::chrono::milliseconds> timeLimit)
{
    query.append({QStringLiteral("per_page"), QString::number(pageSize)});
    QByteArray previousBody;
    for (int page = 1; page <= maxPages; ++page) {
        // The page number goes into a fresh copy each round; appended to query itself, the numbers
        // of earlier pages would pile up in the address.
        QList<QPair<QString, QString>> pageQuery = query;
        pageQuery.append({QStringLiteral("page"), QString::number(page)});
        const HttpResponse response =
            co_await m_client.get(buildUrl(m_apiBase, encodedPath, pageQuery), timeLimit);
        // A host that ignores "page" sends the same page again (read already). Compared,
        // not hashed: pages of another length differ at once, others within their first
        // element, so a large page is not walked twice.
        if (page > 1 && response.body == previousBody)
            co_return false;
        previousBody = response.body;
        // A list that fills its last page exactly costs one more request: after 200 elements page
        // 3 comes back with 0, which is below the page size and ends the loop.
        const std::optional<qint64> count = onPage(response);
        if (!count || *count < pageSize)
            co_return false;
    }
    co_return true;
}

QCoro::Task<QString> GitHubService::getUsername()
{
    if (m_login) {
        // Returned as a copy: QCoro hands a co_returned member on by moving it away.
        const QString login = *m_login;
        co_return login;
    }
    const QUrl url = buildUrl(m_apiBase, QByteArrayLiteral("/user"));
    const HttpResponse response = co_await m_client.get(url);
    if (response.status != 200)
        throw ServiceError(QStringLiteral("Auth fehlgeschlagen (%1)").arg(statusDetail(response)));
    // A body that is no object and an object without a login string both become nullopt, and so
    // the same error below.
    const auto login = decodeJsonBody(response, peerName, [](hostjson::Document &document) {
        return document.isObject() ? hostjson::memberString(document.root(), "login")
                                   : std::nullopt;
    });
    if (!login)
        throwInvalid(QStringLiteral("\"login\" fehlt"));
    // Stored only after a successful read, so a failed attempt leaves the cache empty and the next
    // call asks GitHub again.
    m_login = *login;
    co_return *login;
}

// Reads the open issues assigned to the login through the REST search and returns them with the
// latest update first. A page with a bad HTTP status or without "items" fails the whole call; a
// list that was cut or that GitHub left incomplete is returned together with a note.
QCoro::Task<QList<AssignedIssue>> GitHubService::getAssignedIssues()
{
    const QString login = co_await getUsername();
    const QString query = QStringLiteral("is:issue is:open assignee:%1").arg(login);
    ListCollector<AssignedIssue> collector;
    bool incomplete = false;
    // Sorted by the host, so that the pages read are the most recently updated.
    const QList<QPair<QString, QString>> search = {
        {QStringLiteral("q"), query},
        {QStringLiteral("sort"), QStringLiteral("updated")},
        {QStringLiteral("order"), QStringLiteral("desc")}};
    const bool cut = co_await readRestPages(
        QByteArray("/search/issues"), search, maxSearchPages,
        [&](const HttpResponse &response) -> std::optional<qint64> {
            if (response.status != 200)
                throw ServiceError(
                    QStringLiteral("Suche fehlgeschlagen (%1)").arg(statusDetail(response)));
            std::optional<qint64> itemCount;
            decodeJsonBody(response, peerName, [&](hostjson::Document &document) {
                if (!document.isObject())
                    return;
                // The incomplete flag is only ever raised here, so one unfinished page marks the
                // whole list even when later pages are complete.
                hostjson::forEachField(document.root(), [&](std::string_view key, Value value) {
                    if (key == "items")
                        itemCount = hostjson::forEachElement(value, [&](Value item) {
                            collector.add([&] { return AssignedIssue::fromSearchItem(item); });
                        });
                    // The search ran out of time on GitHub's side: matches may be missing.
                    else if (key == "incomplete_results")
                        incomplete = hostjson::optBool(value).value_or(false) || incomplete;
                });
            });
            // A missing list leaves the count unset and is an error, whereas an empty list counts
            // 0 and simply ends the paging.
            if (!itemCount)
                throwInvalid(QStringLiteral("\"items\" fehlt"));
            // A full collector counts as a cut only when this page was full too, since otherwise
            // nothing follows it. The mark has to be set here, because readRestPages returns false
            // when its callback stops it; the check after the loop covers only the page limit.
            if (*itemCount >= pageSize && collector.isFull()) {
                collector.markCut();
                return std::nullopt;
            }
            return itemCount;
        });
    if (cut)
        collector.markCut();
    addListNotes(collector.notes());
    QList<AssignedIssue> issues = collector.take();
    // The pages are fetched one after another, so an issue updated in between can upset the host's
    // order. Sorting by the values actually read restores it.
    std::stable_sort(issues.begin(), issues.end(),
                     [](const auto &a, const auto &b) { return a.updatedAt() > b.updatedAt(); });
    if (incomplete)
        addListNotes({QStringLiteral("⚠ Issue-Suche unvollständig: GitHub hat die Suche nicht "
                                     "beendet, es können Issues fehlen.")});
    co_return issues;
}

// Posts one document with its variables and returns the raw answer once the HTTP status is 200.
// GraphQL reports its own errors inside a 200 answer, so the caller still has to look at the list
// that decodeGraphQL returns. The parameters are values because a coroutine can outlive the
// arguments of its caller.
QCoro::Task<HttpResponse> GitHubService::graphQL(QString document, Json variables)
{
    Json request = {{"query", utf8(document)}, {"variables", std::move(variables)}};
    const QUrl url = m_graphQLUrl.isEmpty() ? buildUrl(m_apiBase, QByteArrayLiteral("/graphql"))
                                            : buildUrl(m_graphQLUrl, QByteArray());
    HttpResponse response = co_await m_client.post(url, jsonBytes(request));
    if (response.status != 200)
        throw ServiceError(QStringLiteral("GraphQL Fehler (%1)").arg(statusDetail(response)));
    co_return response;
}

// Searches the open pull requests that ask the login for a review and returns them oldest first.
// The collector gathers the requests over all pages, and withheld gathers the errors that came
// beside usable data; both end up as notes for the user.
QCoro::Task<QList<ReviewRequest>> GitHubService::getPendingReviews()
{
    const QString login = co_await getUsername();
    const QString document = gitHubQuery(QStringLiteral("pending_reviews"));
    ListCollector<ReviewRequest> collector;
    GitHubWithheld withheld;
    const Json variables = {
        {"query", utf8(QStringLiteral("is:pr is:open review-requested:%1").arg(login))}};
    // The callbacks refer to document, variables and the collector by reference. These live in
    // this coroutine's frame, which stays alive until the awaited reading has ended.
    const bool cut = co_await readGraphQLPages<HttpResponse>(
        maxSearchPages,
        [this, &document, &variables](std::optional<QString> after) {
            return graphQL(document, pageVariables(variables, after));
        },
        [&](const HttpResponse &response) {
            bool hasSearch = false;
            GraphQLPageInfo pageInfo;
            const QList<GraphQLError> errors = decodeGraphQL(response, [&](Value data) {
                hasSearch = hostjson::forObjectMember(data, "search", [&](Value search) {
                    pageInfo = readGraphQLConnection(search, [&](Value node) {
                        const NodeRequest read = NodeRequest::read(node, false);
                        // Nodes with neither a number nor the malformed mark are passed over in
                        // silence. Malformed ones still go to the collector, where take() throws
                        // the fault kept for them, so they do not vanish unnoticed.
                        if (read.facts.hasNumber || read.facts.malformed)
                            collector.add([&] {
                                return read.take().withTeamRequestOnly(
                                    read.facts.teamRequestOnly(login));
                            });
                    });
                });
            });
            // Errors beside data withhold single entries (such as those of organisations
            // whose single sign-on the token has not passed); the rest of the answer is good.
            if (!hasSearch)
                throwOnGraphQLErrors(errors);
            withheld.add(errors);
            return pageInfo;
        },
        [&] { return collector.isFull(); });
    if (cut)
        collector.markCut();
    addListNotes(collector.notes());
    addListNotes(withheld.notices(QStringLiteral("Pull Request"), QStringLiteral("Pull Requests")));
    QList<ReviewRequest> result = collector.take();
    sortByCreated(result);
    co_return result;
}

// Asks for one page of a board. An owner that is absent or blank means the viewer's own board; a
// named one is tried as an organisation and then as a user. In each request exactly one of the
// flags "viewer", "organization" and "user" is true, and ownerKey tells the caller under which
// member of "data" to look. The search for the owner starts anew with each call, so a named user's
// board can take two requests per page.
QCoro::Task<GitHubService::ProjectAnswer> GitHubService::projectQuery(QString document,
                                                                      qint64 projectNumber,
                                                                      std::optional<QString> owner,
                                                                      std::optional<QString> after)
{
    const bool named = owner && !owner->trimmed().isEmpty();
    Json variables = {{"number", projectNumber},
                      {"login", named ? utf8(owner->trimmed()) : std::string()},
                      {"viewer", !named},
                      {"organization", named},
                      {"user", false}};
    variables = pageVariables(std::move(variables), after);
    HttpResponse response = co_await graphQL(document, variables);
    // Refers to a string literal, which lives as long as the program, so the key stays valid in
    // the answer after this coroutine has ended.
    std::string_view ownerKey = named ? "organization" : "viewer";
    // Servers older than Projects v2 reject the field itself.
    const QList<GraphQLError> schemaErrors = decodeGraphQL(response, [](Value) {});
    if (std::any_of(schemaErrors.begin(), schemaErrors.end(), [](const GraphQLError &error) {
            return error.message.contains(QStringLiteral("'projectV2' doesn't exist"));
        })) {
        // Set before the throw, so that the finding outlasts the failed call.
        m_lacksProjectBoards = true;
        throw ServiceError(QStringLiteral("Projekt-Boards (Projects v2) gibt es auf diesem "
                                          "GitHub-Server nicht"));
    }

    // A login that names no organisation may name a user: boards belong to either.
    if (named) {
        bool hasOrganization = false;
        const QList<GraphQLError> errors = decodeGraphQL(response, [&](Value data) {
            hasOrganization = hostjson::forObjectMember(data, "organization", [](Value) {});
        });
        // Only the first error decides. With NOT_FOUND, or with no error at all, a missing
        // organisation leads to the second attempt as a user; with another type, such as
        // FORBIDDEN, the first answer is kept for the caller to judge.
        const bool notFound =
            errors.isEmpty() || errors.front().type == QStringLiteral("NOT_FOUND");
        if (!hasOrganization && notFound) {
            // Only the two flags change. A cursor set in "after" stays, so the second request asks
            // for the same page of the board.
            variables["organization"] = false;
            variables["user"] = true;
            response = co_await graphQL(document, variables);
            ownerKey = "user";
        }
    }
    ProjectAnswer answer;
    answer.response = std::move(response);
    answer.ownerKey = ownerKey;
    co_return answer;
}

namespace {

// Hands the board of a project answer to onProject; with failOnErrors, errors beside its
// data fail the answer.
template<typename OnProject>
void decodeProject(const HttpResponse &response, std::string_view ownerKey, bool failOnErrors,
                   OnProject onProject)
{
    // When the owner or its "projectV2" is no object, onProject is not called and the caller's
    // result stays as it was. The errors are judged after onProject has run; a throw then discards
    // what it has collected.
    const QList<GraphQLError> errors = decodeGraphQL(response, [&](Value data) {
        hostjson::forObjectMember(data, ownerKey, [&](Value owner) {
            hostjson::forObjectMember(owner, "projectV2", onProject);
        });
    });
    if (failOnErrors)
        throwOnGraphQLErrors(errors);
}

} // namespace

// Asks once, without a cursor, so the result holds the items of a single page. An error beside the
// data fails the call, unlike in the other two board readers.
QCoro::Task<QList<ProjectBoardItem>> GitHubService::getProjectItems(qint64 projectNumber,
                                                                    std::optional<QString> owner)
{
    const ProjectAnswer answer = co_await projectQuery(gitHubQuery(QStringLiteral("project_items")),
                                                       projectNumber, owner, std::nullopt);
    QList<ProjectBoardItem> items;
    decodeProject(answer.response, answer.ownerKey, true, [&](Value project) {
        hostjson::forObjectMember(project, "items", [&](Value connection) {
            hostjson::forEachMemberElement(connection, "nodes", [&](Value node) {
                std::optional<ProjectBoardItem> item;
                GraphQLNodeFacts facts;
                std::optional<QString> status;
                // The content and the field values may come in either order, so the status is
                // attached only when the whole node has been read.
                hostjson::forEachField(node, [&](std::string_view key, Value value) {
                    if (key == "content" && hostjson::isObject(value))
                        item = ProjectBoardItem::fromContent(value, std::nullopt, &facts);
                    else if (key == "fieldValues")
                        status = boardStatusOf(value);
                });
                // Draft items have no number.
                if (item && facts.hasNumber)
                    items.append(item->withStatus(status));
            });
        });
    });
    co_return items;
}

QCoro::Task<QStringList> GitHubService::getProjectStatusOptions(qint64 projectNumber,
                                                                std::optional<QString> owner)
{
    const ProjectAnswer answer = co_await projectQuery(
        gitHubQuery(QStringLiteral("project_status_options")), projectNumber, owner, std::nullopt);
    QStringList options;
    // Errors beside the data do not fail the call here: a board or field that is not in the answer
    // gives an empty list. Failed requests and servers without boards have already thrown in
    // projectQuery.
    decodeProject(answer.response, answer.ownerKey, false, [&](Value project) {
        hostjson::forObjectMember(project, "field", [&](Value field) {
            hostjson::forEachMemberElement(field, "options", [&](Value option) {
                if (const auto name = hostjson::memberShownText(option, "name"))
                    options.append(*name);
            });
        });
    });
    co_return options;
}

// Walks the board's items and keeps the open pull requests in the column named by status, oldest
// first. The column is picked here and not by the query, so the page limit counts items of all
// columns.
QCoro::Task<QList<ReviewRequest>> GitHubService::getProjectBoardPRs(qint64 projectNumber,
                                                                    std::optional<QString> owner,
                                                                    QString status)
{
    const QString document = gitHubQuery(QStringLiteral("project_board_prs"));
    ListCollector<ReviewRequest> collector;
    const bool cut = co_await readGraphQLPages<ProjectAnswer>(
        maxBoardPages,
        [this, &document, projectNumber, &owner](std::optional<QString> after) {
            return projectQuery(document, projectNumber, owner, std::move(after));
        },
        [&](const ProjectAnswer &answer) {
            GraphQLPageInfo pageInfo;
            decodeProject(answer.response, answer.ownerKey, false, [&](Value project) {
                hostjson::forObjectMember(project, "items", [&](Value items) {
                    pageInfo = readGraphQLConnection(items, [&](Value node) {
                        std::optional<NodeRequest> content;
                        std::optional<QString> itemStatus;
                        hostjson::forEachField(node, [&](std::string_view name, Value member) {
                            if (name == "content")
                                content = NodeRequest::read(member, true);
                            else if (name == "fieldValues")
                                itemStatus = boardStatusOf(member);
                        });
                        // The filter looks at the facts before take() is called, so a faulty
                        // record that is closed or in another column raises nothing. The status
                        // must match exactly, including case: "In review" is not "In Review". An
                        // item without a status matches no column, not even one given as an empty
                        // string.
                        if (content && content->facts.typeName == QStringLiteral("PullRequest") &&
                            content->facts.state == QStringLiteral("OPEN") && itemStatus == status)
                            collector.add([&] { return content->take(); });
                    });
                });
            });
            return pageInfo;
        },
        [&] { return collector.isFull(); });
    if (cut)
        collector.markCut();
    addListNotes(collector.notes());
    QList<ReviewRequest> result = collector.take();
    sortByCreated(result);
    co_return result;
}

// Returns the changed files in the order of the host, at most 30 * 100 = 3,000. Since that equals
// GitHub's own limit, the cut reported by readRestPages is not looked at. A bad page throws, so
// the files read before it are not passed off as the full list.
QCoro::Task<QList<PrFile>> GitHubService::getPrFiles(QString repo, qint64 number)
{
    QList<PrFile> files;
    co_await readRestPages(
        "/repos/" + encodedRepo(repo) + "/pulls/" + QByteArray::number(number) + "/files", {},
        maxFilePages,
        [&](const HttpResponse &response) -> std::optional<qint64> {
            if (response.status != 200)
                throw ServiceError(
                    QStringLiteral("Diff-Laden fehlgeschlagen (%1)").arg(statusDetail(response)));
            return decodeJsonBody(
                response, peerName,
                [&](hostjson::Document &document) {
                    if (!document.isArray())
                        throwInvalid(QStringLiteral("Dateiliste ist keine Liste"));
                    // The dereference relies on the array check just above it, because
                    // forEachElement returns an optional count.
                    const qint64 read = *hostjson::forEachElement(document.root(), [&](Value file) {
                        files.append(PrFile::fromGitHubJson(file));
                    });
                    // Goes with Check::whileReading below: the document is finished after its last
                    // element and before the count goes back to the paging.
                    document.finish();
                    return read;
                },
                hostjson::Document::Check::whileReading);
        },
        HttpClient::fileListTimeLimit());
    co_return files;
}

// Returns the content of the file at ref, or nullopt when it does not exist there. The normal JSON
// answer is tried first; when it reports neither bytes nor a missing file, the same address is
// asked again for the raw form. A path that cannot be encoded throws before any request.
QCoro::Task<std::optional<QByteArray>> GitHubService::readFileBytes(QString repo, QString path,
                                                                    QString ref)
{
    const auto encodedPath = encodePath(path);
    if (!encodedPath)
        throwInvalidFilePath(path);
    const QUrl url = restUrl(repo, "/contents/" + *encodedPath, {{QStringLiteral("ref"), ref}});
    const HttpResponse response = co_await m_client.get(url, enrichTimeLimit);
    FileAnswer answer = fileBytesFromAnswer(response, peerName, path);
    if (answer.kind == FileAnswer::Kind::missing)
        co_return std::nullopt;
    if (answer.kind == FileAnswer::Kind::bytes)
        co_return std::move(answer.bytes);
    // Over 1 MB GitHub sends the content only in the raw form of the same endpoint.
    const HttpClient::Headers raw = {{"Accept", "application/vnd.github.raw+json"}};
    const HttpResponse rawResponse = co_await m_client.get(url, enrichTimeLimit, raw);
    // Checked again because ref may be a branch: it can move between the two requests, and the
    // file can be gone by the second.
    if (rawResponse.status == 404)
        co_return std::nullopt;
    if (rawResponse.status != 200)
        throw ServiceError(
            QStringLiteral("Datei %1 nicht lesbar (%2)").arg(path, statusDetail(rawResponse)));
    co_return rawResponse.body;
}

// Returns the commits and files that head adds to base. baseGone tells the caller that base no
// longer serves as a starting point; it then comes with no files and a commit count of 0, so the
// two cases cannot be mixed up.
QCoro::Task<CommitComparison> GitHubService::compareCommits(QString repo, QString base,
                                                            QString head)
{
    // Both values go into the path below without encoding, so they have to be checked before the
    // address is built.
    requireCommitShas(base, head);
    // Three dots: the changes on head since the merge base, which is base itself while
    // base is an ancestor of head.
    const QUrl url = restUrl(repo, "/compare/" + base.toLatin1() + "..." + head.toLatin1());
    const HttpResponse response = co_await m_client.get(url, HttpClient::fileListTimeLimit());
    CommitComparison comparison;
    // A 404 is a result here and not an error: after a force push the old base may be gone from
    // the host.
    if (response.status == 404) {
        comparison.baseGone = true;
        co_return comparison;
    }
    if (response.status != 200)
        throw ServiceError(compareFailure(statusDetail(response)));
    std::optional<QString> status;
    qint64 behindBy = 0;
    decodeJsonBody(response, peerName, [&](hostjson::Document &document) {
        if (!document.isObject())
            throwInvalid(QStringLiteral("Vergleich ist kein Objekt"));
        // The files may come before "status" and "behind_by", so they are collected first and
        // dropped afterwards if the comparison does not build on base.
        hostjson::forEachField(document.root(), [&](std::string_view key, Value value) {
            if (key == "status")
                status = hostjson::optString(value);
            else if (key == "behind_by")
                behindBy = hostjson::optInt(value).value_or(0);
            else if (key == "total_commits")
                comparison.commitCount = std::max<qint64>(0, hostjson::optInt(value).value_or(0));
            else if (key == "files")
                hostjson::forEachElement(value, [&](Value file) {
                    comparison.files.append(PrFile::fromGitHubJson(file));
                });
        });
    });
    // "diverged" or "behind": head no longer builds on base, a force push rewrote it.
    const bool buildsOnBase =
        behindBy == 0 && (status == QLatin1String("ahead") || status == QLatin1String("identical"));
    // A status of "diverged" with behind_by 2 ends here, and so does an answer without any status.
    // "ahead" with behind_by 0 keeps its files and its count.
    if (!buildsOnBase) {
        comparison.baseGone = true;
        comparison.commitCount = 0;
        comparison.files.clear();
    }
    co_return comparison;
}

// Looks up the commit the pull request points to now. A bad HTTP status, a missing or empty sha
// and any standard exception, including the one for an invalid repository, all give nullopt, so
// the caller has a single failure case to handle.
QCoro::Task<std::optional<QString>> GitHubService::resolveHeadSha(QString repo, qint64 number)
{
    try {
        const QUrl url = restUrl(repo, "/pulls/" + QByteArray::number(number));
        const HttpResponse response = co_await m_client.get(url, enrichTimeLimit);
        if (response.status != 200)
            co_return std::nullopt;
        std::optional<QString> sha;
        decodeJsonBody(response, peerName, [&](hostjson::Document &document) {
            if (!document.isObject())
                return;
            hostjson::forObjectMember(document.root(), "head", [&](Value head) {
                sha = hostjson::memberString(head, "sha");
            });
        });
        co_return sha && !sha->isEmpty() ? sha : std::nullopt;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

// Tallies the check runs of a commit page by page. nullopt means that the runs could not be read,
// which differs from a commit without runs: that one gives an empty tally with a total of 0.
// Standard exceptions are caught here, so getCiStatus sees a failure only as a missing value.
QCoro::Task<std::optional<GitHubService::CountedChecks>>
GitHubService::checkRunsOf(QString repo, QByteArray commitPath)
{
    CountedChecks counted;
    qint64 read = 0;
    bool readable = true;
    try {
        co_await readRestPages(
            "/repos/" + encodedRepo(repo) + commitPath + "/check-runs", {}, maxCheckRunPages,
            [&](const HttpResponse &response) -> std::optional<qint64> {
                std::optional<qint64> runs;
                qint64 totalCount = 0;
                if (response.status == 200)
                    decodeJsonBody(response, peerName, [&](hostjson::Document &document) {
                        if (!document.isObject())
                            return;
                        hostjson::forEachField(
                            document.root(), [&](std::string_view key, Value value) {
                                if (key == "check_runs")
                                    runs = hostjson::forEachElement(
                                        value, [&](Value run) { counted.tally.addCheckRun(run); });
                                else if (key == "total_count")
                                    totalCount = hostjson::optInt(value).value_or(0);
                            });
                    });
                if (!runs) {
                    // The callback can only stop the paging, and nullopt also stands for a normal
                    // end, so the failure needs a flag of its own. It discards the pages already
                    // tallied, since a part of the runs could look like a success while a failed
                    // one is left out.
                    readable = false;
                    return std::nullopt;
                }
                read += *runs;
                // With a total_count of 150, page 1 gives read 100 and total 150, so the reading
                // goes on; page 2 gives 150 for both and ends it without another request. If
                // total_count is missing it counts as 0, the total equals the runs read, and the
                // reading ends after that page.
                counted.total = std::max(read, totalCount);
                if (read >= counted.total)
                    return std::nullopt;
                return runs;
            });
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    if (!readable)
        co_return std::nullopt;
    co_return counted;
}

// Merges the check runs and commit statuses of headSha into one state. Both sources must be
// readable, or the answer is unknown: a success judged from one alone could hide a failure in the
// other. Standard exceptions end as unknown too, so a CI problem does not fail the caller.
QCoro::Task<CiStatus> GitHubService::getCiStatus(QString repo, qint64 number, QString headSha)
{
    try {
        const auto sha = encodePath(headSha);
        // An empty sha would leave a gap in the path and ask for something other than a commit, so
        // it is turned away before any request.
        if (!sha || headSha.isEmpty())
            co_return CiStatus::unknownStatus();
        const QByteArray commitPath = "/commits/" + *sha;
        const QUrl statusUrl = restUrl(repo, commitPath + "/status",
                                       {{QStringLiteral("per_page"), QString::number(pageSize)}});
        // CI reports through check runs, commit statuses or both; both are asked at once.
        QCoro::Task<std::optional<CountedChecks>> runsTask = checkRunsOf(repo, commitPath);
        // QCoro tasks start running when they are called, so the check runs are already under way
        // when this request goes out. If it throws, combined stays empty and runsTask is still
        // awaited below instead of being abandoned in the middle of its request.
        std::optional<HttpResponse> combined;
        try {
            combined = co_await m_client.get(statusUrl);
        } catch (const std::exception &) {
            // Unknown, once the check runs have ended too.
        }
        std::optional<CountedChecks> checks = co_await runsTask;
        if (!checks || !combined || combined->status != 200)
            co_return CiStatus::unknownStatus();
        qint64 statusCount = 0;
        qint64 totalCount = 0;
        decodeJsonBody(*combined, peerName, [&](hostjson::Document &document) {
            if (!document.isObject())
                return;
            // The statuses are added to the tally that already holds the check runs, so one failed
            // status turns the state to failure even when the runs all passed.
            hostjson::forEachField(document.root(), [&](std::string_view key, Value value) {
                if (key == "statuses")
                    statusCount = hostjson::forEachElement(value, [&](Value status) {
                                      checks->tally.addCommitStatus(status);
                                  }).value_or(0);
                else if (key == "total_count")
                    totalCount = hostjson::optInt(value).value_or(0);
            });
        });
        // Only one page of statuses is read. With 130 reported and 100 read, 130 goes into the
        // total, while the state is judged from the 100.
        statusCount = std::max(statusCount, totalCount);
        // The checks tab lists check runs only; commit statuses show on the request's page.
        const QString page =
            QStringLiteral("%1/%2/pull/%3").arg(m_webBase, repo, QString::number(number));
        // Three check runs and two statuses give a total of 5 and the link to the checks tab. No
        // run and two statuses give 2 and the plain page. With neither, the total is 0 and
        // status() answers unknown.
        co_return checks->tally.status(checks->total + statusCount,
                                       checks->total > 0 ? page + QStringLiteral("/checks") : page);
    } catch (const std::exception &) {
        co_return CiStatus::unknownStatus();
    }
}

// Sends the text and the verdict in a single request, so neither can arrive without the other.
// Unlike the viewed marks, a failure is thrown to the caller.
QCoro::Task<void> GitHubService::submitReview(QString repo, qint64 number, QString body,
                                              ReviewEvent event)
{
    const Json request = {{"body", utf8(body)}, {"event", utf8(eventName(event))}};
    const QUrl url = restUrl(repo, "/pulls/" + QByteArray::number(number) + "/reviews");
    const HttpResponse response = co_await m_client.postWrite(url, jsonBytes(request));
    if (response.status != 200)
        throw ServiceError(
            QStringLiteral("Review fehlgeschlagen (%1)").arg(statusDetail(response)));
}

// The last two parameters are unnamed because GitHub places a comment by commit, path, line and
// side alone.
QCoro::Task<void> GitHubService::submitLineComment(QString repo, qint64 number, LineComment comment,
                                                   QString headSha, std::optional<QString>,
                                                   std::optional<QString>)
{
    // The side says which version the line number belongs to: LEFT counts in the file before the
    // change, RIGHT in the file after it.
    const Json request = {{"body", utf8(comment.body())},
                          {"commit_id", utf8(headSha)},
                          {"path", utf8(comment.path())},
                          {"line", comment.line()},
                          {"side", comment.onOldSide() ? "LEFT" : "RIGHT"}};
    const QUrl url = restUrl(repo, "/pulls/" + QByteArray::number(number) + "/comments");
    const HttpResponse response = co_await m_client.postWrite(url, jsonBytes(request));
    // Creating a comment is answered with 201, whereas a submitted review is answered with 200.
    if (response.status != 201)
        throw ServiceError(
            QStringLiteral("Inline-Kommentar fehlgeschlagen (%1)").arg(statusDetail(response)));
}

// Returns for each path whether the user has viewed the file, and along the way remembers the
// request's node id for markFileViewed. A repository that does not split into exactly two parts
// gives an empty result without a request. After a failure the result may be partial, so a path
// that is absent means "not known as viewed".
QCoro::Task<QHash<QString, bool>> GitHubService::getFileViewedStates(QString repo, qint64 number)
{
    QHash<QString, bool> states;
    const QStringList parts = repo.split(QLatin1Char('/'));
    if (parts.size() != 2)
        co_return states;
    const QString document = gitHubQuery(QStringLiteral("file_viewed_states"));
    const Json variables = {
        {"owner", utf8(parts[0])}, {"repo", utf8(parts[1])}, {"number", number}};
    try {
        // As many pages as the request's files are read.
        co_await readGraphQLPages<HttpResponse>(
            maxFilePages,
            [this, &document, &variables](std::optional<QString> after) {
                return graphQL(document, pageVariables(variables, after));
            },
            [&](const HttpResponse &response) {
                std::optional<QString> id;
                GraphQLPageInfo pageInfo;
                decodeGraphQL(response, [&](Value data) {
                    hostjson::forObjectMember(data, "repository", [&](Value repository) {
                        hostjson::forObjectMember(repository, "pullRequest", [&](Value request) {
                            hostjson::forEachField(request, [&](std::string_view key, Value value) {
                                if (key == "id")
                                    id = hostjson::optString(value);
                                else if (key == "files")
                                    pageInfo = readGraphQLConnection(
                                        value, [&](Value node) { readViewedState(node, states); });
                            });
                        });
                    });
                });
                // Stored with the page that carries it and not after the loop, so a failure on a
                // later page still leaves markFileViewed its id.
                if (id)
                    m_prNodeIds.insert(repo + QLatin1Char('#') + QString::number(number), *id);
                return pageInfo;
            });
    } catch (const std::exception &) {
        // The pages read so far stand; the rest reads as not viewed.
    }
    co_return states;
}

// Sets or clears the viewed mark on GitHub. The mutation names the pull request by its node id, so
// the id is looked up first and fetched if needed. Standard exceptions are swallowed, which means
// that the caller cannot tell from the return whether GitHub took the mark.
QCoro::Task<void> GitHubService::markFileViewed(QString repo, qint64 number, QString path,
                                                bool viewed)
{
    // Must be built as in getFileViewedStates, for example "owner/name#12"; with another form the
    // lookup would miss each time.
    const QString key = repo + QLatin1Char('#') + QString::number(number);
    try {
        // Called only for its side effect of storing the id; the states it returns are dropped.
        if (!m_prNodeIds.contains(key))
            co_await getFileViewedStates(repo, number);
        // The iterator is used up before the next co_await. Held across it, it could become
        // invalid when another call inserts into the hash in the meantime.
        const auto id = m_prNodeIds.constFind(key);
        // Still absent when the reading failed or brought no id. Without one there is no request
        // to address, so the call ends quietly.
        if (id == m_prNodeIds.constEnd())
            co_return;
        const QString document = gitHubQuery(viewed ? QStringLiteral("mark_file_viewed")
                                                    : QStringLiteral("unmark_file_viewed"));
        Json variables = {{"pullRequestId", utf8(*id)}, {"path", utf8(path)}};
        co_await graphQL(document, std::move(variables));
    } catch (const std::exception &) {
        // A viewed mark is a convenience: the local mark stays either way.
    }
}

// The requests of this service all go through m_client, so closing it belongs at the end of the
// service's use.
void GitHubService::dispose()
{
    m_client.close();
}

} // namespace quillbay
