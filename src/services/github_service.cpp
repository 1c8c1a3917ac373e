#include "services/github_service.h"

#include "models/json_util.h"
#include "models/service_error.h"
#include "services/file_content_answer.h"
#include "services/github_queries.h"
#include "services/github_withheld.h"
#include "services/list_collector.h"

#include <algorithm>

namespace quillbay {

namespace {

using Json = GitHubService::Json;
using namespace std::chrono_literals;

constexpr auto enrichTimeLimit = 10s;
constexpr int pageSize = 100;
constexpr int maxSearchPages = 10;
// A board column is read in pages of 100 items, of which only some are open requests.
constexpr int maxBoardPages = 50;
// GitHub lists at most 3,000 files of a pull request.
constexpr int maxFilePages = 30;
// A head commit with more check runs than this is counted by GitHub's total alone.
constexpr int maxCheckRunPages = 10;

const QString peerName = QStringLiteral("GitHub");

std::string utf8(const QString &text)
{
    return text.toStdString();
}

const Json *path(const Json &root, std::initializer_list<std::string_view> keys)
{
    const Json *node = &root;
    for (std::string_view key : keys)
        if (!(node = json::optObject(*node, key)))
            return nullptr;
    return node;
}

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
std::optional<QString> boardStatusOf(const Json &item)
{
    std::optional<QString> status;
    const Json *values = json::optObject(item, "fieldValues");
    const Json *nodes = values ? json::optArray(*values, "nodes") : nullptr;
    if (!nodes)
        return status;
    for (const Json &node : *nodes) {
        const auto name = json::optString(node, "name");
        const Json *field = json::optObject(node, "field");
        if (name && field && json::optString(*field, "name") == QStringLiteral("Status"))
            status = name;
    }
    return status;
}

// Next page's cursor, or nullopt when the list ends (also when the host repeats a
// cursor, which would otherwise loop forever).
std::optional<QString> nextCursor(const Json &connection, const std::optional<QString> &current)
{
    const Json *pageInfo = json::optObject(connection, "pageInfo");
    if (!pageInfo || !json::optBool(*pageInfo, "hasNextPage").value_or(false))
        return std::nullopt;
    const auto cursor = json::optString(*pageInfo, "endCursor");
    if (!cursor || cursor == current)
        return std::nullopt;
    return cursor;
}

// A GraphQL answer with errors fails with the first one's message.
void throwOnGraphQLErrors(const Json &body)
{
    const Json *errors = json::optArray(body, "errors");
    if (errors && !errors->empty())
        throw ServiceError(
            json::stringOr(errors->front(), "message", QStringLiteral("GraphQL Fehler")));
}

void sortByCreated(QList<GitHubPullRequest> &list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const auto &a, const auto &b) { return a.createdAt() < b.createdAt(); });
}

QString eventName(ReviewEvent event)
{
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

GitHubService::GitHubService(QString token, QString apiBase, QString webBase)
    : m_apiBase(std::move(apiBase))
    , m_webBase(std::move(webBase))
    , m_client({{"Authorization", "Bearer " + token.toUtf8()},
                {"Accept", "application/vnd.github+json"},
                {"X-GitHub-Api-Version", "2022-11-28"},
                {"User-Agent", "Quillbay/" QUILLBAY_VERSION}})
{
    while (m_webBase.endsWith(QLatin1Char('/')))
        m_webBase.chop(1);
}

QString GitHubService::primeUsername(QString login)
{
    if (!m_login)
        m_login = std::move(login);
    return *m_login;
}

QUrl GitHubService::restUrl(const QString &repo, const QByteArray &encodedRest,
                            const QList<QPair<QString, QString>> &query) const
{
    return buildUrl(m_apiBase, "/repos/" + encodedRepo(repo) + encodedRest, query);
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
    const auto login = json::optString(jsonBody(response, peerName), "login");
    if (!login)
        throwInvalid(QStringLiteral("\"login\" fehlt"));
    m_login = *login;
    co_return *login;
}

QCoro::Task<QList<GitHubIssue>> GitHubService::getAssignedIssues()
{
    const QString login = co_await getUsername();
    const QString query = QStringLiteral("is:issue is:open assignee:%1").arg(login);
    ListCollector<GitHubIssue> collector;
    std::optional<size_t> previousPage;
    bool incomplete = false;
    for (int page = 1; page <= maxSearchPages; ++page) {
        // Sorted by the host, so that the pages read are the most recently updated.
        const QUrl url = buildUrl(m_apiBase, QByteArrayLiteral("/search/issues"),
                                  {{QStringLiteral("q"), query},
                                   {QStringLiteral("sort"), QStringLiteral("updated")},
                                   {QStringLiteral("order"), QStringLiteral("desc")},
                                   {QStringLiteral("per_page"), QString::number(pageSize)},
                                   {QStringLiteral("page"), QString::number(page)}});
        const HttpResponse response = co_await m_client.get(url);
        if (response.status != 200)
            throw ServiceError(
                QStringLiteral("Suche fehlgeschlagen (%1)").arg(statusDetail(response)));
        const Json body = jsonBody(response, peerName);
        const Json *items = json::optArray(body, "items");
        if (!items)
            throwInvalid(QStringLiteral("\"items\" fehlt"));
        // A host that ignores "page" sends the same page again.
        const size_t pageHash = qHash(response.body);
        if (previousPage == pageHash)
            break;
        previousPage = pageHash;
        for (const Json &item : *items)
            collector.add([&] { return GitHubIssue::fromSearchItem(item); });
        // The search ran out of time on GitHub's side: matches may be missing.
        incomplete = incomplete || json::optBool(body, "incomplete_results").value_or(false);
        if (items->size() < size_t(pageSize))
            break;
        if (page == maxSearchPages || collector.isFull())
            collector.markCut();
        if (collector.isFull())
            break;
    }
    addListNotes(collector.notes());
    QList<GitHubIssue> issues = collector.take();
    std::stable_sort(issues.begin(), issues.end(),
                     [](const auto &a, const auto &b) { return a.updatedAt() > b.updatedAt(); });
    if (incomplete)
        addListNotes({QStringLiteral("⚠ Issue-Suche unvollständig: GitHub hat die Suche nicht "
                                     "beendet, es können Issues fehlen.")});
    co_return issues;
}

QCoro::Task<Json> GitHubService::graphQL(QString document, Json variables)
{
    Json request = {{"query", utf8(document)}, {"variables", std::move(variables)}};
    const QUrl url = buildUrl(m_apiBase, QByteArrayLiteral("/graphql"));
    const HttpResponse response = co_await m_client.post(url, jsonBytes(request));
    if (response.status != 200)
        throw ServiceError(QStringLiteral("GraphQL Fehler (%1)").arg(statusDetail(response)));
    Json body = jsonBody(response, peerName);
    if (!body.is_object())
        throwInvalid(QStringLiteral("GraphQL-Antwort ist kein Objekt"));
    co_return body;
}

QCoro::Task<QList<GitHubPullRequest>> GitHubService::getPendingReviews()
{
    const QString login = co_await getUsername();
    const QString document = gitHubQuery(QStringLiteral("pending_reviews"));
    ListCollector<GitHubPullRequest> collector;
    GitHubWithheld withheld;
    std::optional<QString> cursor;
    for (int page = 1;; ++page) {
        Json variables = {
            {"query", utf8(QStringLiteral("is:pr is:open review-requested:%1").arg(login))}};
        if (cursor)
            variables["after"] = utf8(*cursor);
        const Json body = co_await graphQL(document, std::move(variables));
        const Json *search = path(body, {"data", "search"});
        // Errors beside data withhold single entries (such as those of organisations whose
        // single sign-on the token has not passed); the rest of the answer is good.
        if (!search)
            throwOnGraphQLErrors(body);
        else if (const Json *errors = json::optArray(body, "errors"))
            withheld.add(*errors);
        if (!search)
            break;
        if (const Json *nodes = json::optArray(*search, "nodes"))
            for (const Json &node : *nodes)
                if (node.is_object() && node.contains("number") && !node["number"].is_null())
                    collector.add([&] { return GitHubPullRequest::fromGraphQL(node); });
        cursor = nextCursor(*search, cursor);
        if (!cursor)
            break;
        if (page == maxSearchPages || collector.isFull()) {
            collector.markCut();
            break;
        }
    }
    addListNotes(collector.notes());
    addListNotes(withheld.notices(QStringLiteral("Pull Request"), QStringLiteral("Pull Requests")));
    QList<GitHubPullRequest> result = collector.take();
    sortByCreated(result);
    co_return result;
}

QCoro::Task<Json> GitHubService::projectQuery(QString document, qint64 projectNumber,
                                              std::optional<QString> owner, Json extraVariables,
                                              bool failOnErrors)
{
    const bool named = owner && !owner->trimmed().isEmpty();
    Json variables = {{"number", projectNumber},
                      {"login", named ? utf8(owner->trimmed()) : std::string()},
                      {"viewer", !named},
                      {"organization", named},
                      {"user", false}};
    variables.update(extraVariables);
    Json body = co_await graphQL(document, variables);
    std::string_view ownerKey = named ? "organization" : "viewer";

    // A login that names no organisation may name a user: boards belong to either.
    if (named && !path(body, {"data", "organization"})) {
        const Json *errors = json::optArray(body, "errors");
        const bool notFound =
            !errors || errors->empty() ||
            json::optString(errors->front(), "type") == QStringLiteral("NOT_FOUND");
        if (notFound) {
            variables["organization"] = false;
            variables["user"] = true;
            body = co_await graphQL(document, variables);
            ownerKey = "user";
        }
    }
    if (failOnErrors)
        throwOnGraphQLErrors(body);
    const Json *project = path(body, {"data", ownerKey, "projectV2"});
    co_return project ? *project : Json();
}

QCoro::Task<QList<ProjectBoardItem>> GitHubService::getProjectItems(qint64 projectNumber,
                                                                    std::optional<QString> owner)
{
    const Json project = co_await projectQuery(gitHubQuery(QStringLiteral("project_items")),
                                               projectNumber, owner, Json::object(), true);
    QList<ProjectBoardItem> items;
    const Json *itemsObject = json::optObject(project, "items");
    const Json *nodes = itemsObject ? json::optArray(*itemsObject, "nodes") : nullptr;
    if (!nodes)
        co_return items;
    for (const Json &node : *nodes) {
        const Json *content = json::optObject(node, "content");
        // Draft items have no number.
        if (!content || !content->contains("number"))
            continue;
        items.append(ProjectBoardItem::fromContent(*content, boardStatusOf(node)));
    }
    co_return items;
}

QCoro::Task<QStringList> GitHubService::getProjectStatusOptions(qint64 projectNumber,
                                                                std::optional<QString> owner)
{
    const Json project =
        co_await projectQuery(gitHubQuery(QStringLiteral("project_status_options")), projectNumber,
                              owner, Json::object(), false);
    QStringList options;
    const Json *field = json::optObject(project, "field");
    const Json *list = field ? json::optArray(*field, "options") : nullptr;
    if (list)
        for (const Json &option : *list)
            if (const auto name = json::optString(option, "name"))
                options.append(*name);
    co_return options;
}

QCoro::Task<QList<GitHubPullRequest>>
GitHubService::getProjectBoardPRs(qint64 projectNumber, std::optional<QString> owner,
                                  QString status)
{
    const QString document = gitHubQuery(QStringLiteral("project_board_prs"));
    ListCollector<GitHubPullRequest> collector;
    std::optional<QString> cursor;
    for (int page = 1;; ++page) {
        Json extra = Json::object();
        if (cursor)
            extra["after"] = utf8(*cursor);
        const Json project =
            co_await projectQuery(document, projectNumber, owner, std::move(extra), false);
        const Json *items = json::optObject(project, "items");
        if (!items)
            break;
        if (const Json *nodes = json::optArray(*items, "nodes"))
            for (const Json &node : *nodes) {
                const Json *content = json::optObject(node, "content");
                if (content &&
                    json::optString(*content, "__typename") == QStringLiteral("PullRequest") &&
                    json::optString(*content, "state") == QStringLiteral("OPEN") &&
                    boardStatusOf(node) == status)
                    collector.add([&] { return GitHubPullRequest::fromGraphQL(*content, true); });
            }
        cursor = nextCursor(*items, cursor);
        if (!cursor)
            break;
        if (page == maxBoardPages || collector.isFull()) {
            collector.markCut();
            break;
        }
    }
    addListNotes(collector.notes());
    QList<GitHubPullRequest> result = collector.take();
    sortByCreated(result);
    co_return result;
}

QCoro::Task<QList<PrFile>> GitHubService::getPrFiles(QString repo, qint64 number)
{
    QList<PrFile> files;
    std::optional<size_t> previousPage;
    for (int page = 1; page <= maxFilePages; ++page) {
        const QUrl url = restUrl(repo, "/pulls/" + QByteArray::number(number) + "/files",
                                 {{QStringLiteral("per_page"), QString::number(pageSize)},
                                  {QStringLiteral("page"), QString::number(page)}});
        const HttpResponse response = co_await m_client.get(url, HttpClient::fileListTimeLimit());
        if (response.status != 200)
            throw ServiceError(
                QStringLiteral("Diff-Laden fehlgeschlagen (%1)").arg(statusDetail(response)));
        const Json body = jsonBody(response, peerName);
        if (!body.is_array())
            throwInvalid(QStringLiteral("Dateiliste ist keine Liste"));
        const size_t pageHash = qHash(response.body);
        if (previousPage == pageHash)
            break;
        previousPage = pageHash;
        for (const Json &file : body)
            files.append(PrFile::fromGitHubJson(file));
        if (body.size() < size_t(pageSize))
            break;
    }
    co_return files;
}

QCoro::Task<std::optional<QString>> GitHubService::readFileContent(QString repo, QString path,
                                                                   QString ref)
{
    const auto encodedPath = encodePath(path);
    if (!encodedPath)
        throwInvalidFilePath(path);
    const QUrl url = restUrl(repo, "/contents/" + *encodedPath, {{QStringLiteral("ref"), ref}});
    const HttpResponse response = co_await m_client.get(url, enrichTimeLimit);
    co_return fileContentFromAnswer(response, peerName, path);
}

QCoro::Task<std::optional<QString>> GitHubService::resolveHeadSha(QString repo, qint64 number)
{
    try {
        const QUrl url = restUrl(repo, "/pulls/" + QByteArray::number(number));
        const HttpResponse response = co_await m_client.get(url, enrichTimeLimit);
        if (response.status != 200)
            co_return std::nullopt;
        const Json body = jsonBody(response, peerName);
        const Json *head = json::optObject(body, "head");
        auto sha = head ? json::optString(*head, "sha") : std::nullopt;
        co_return sha && !sha->isEmpty() ? sha : std::nullopt;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<GitHubService::CountedChecks>>
GitHubService::checkRunsOf(QString repo, QByteArray commitPath)
{
    CountedChecks counted;
    qint64 read = 0;
    try {
        for (int page = 1; page <= maxCheckRunPages; ++page) {
            const QUrl url = restUrl(repo, commitPath + "/check-runs",
                                     {{QStringLiteral("per_page"), QString::number(pageSize)},
                                      {QStringLiteral("page"), QString::number(page)}});
            const HttpResponse response = co_await m_client.get(url);
            if (response.status != 200)
                co_return std::nullopt;
            const Json body = jsonBody(response, peerName);
            const Json *runs = json::optArray(body, "check_runs");
            if (!runs)
                co_return std::nullopt;
            for (const Json &run : *runs)
                counted.tally.addCheckRun(run);
            read += qint64(runs->size());
            counted.total = std::max(read, json::intOr(body, "total_count"));
            if (runs->size() < size_t(pageSize) || read >= counted.total)
                break;
        }
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    co_return counted;
}

QCoro::Task<CiStatus> GitHubService::getCiStatus(QString repo, qint64 number, QString headSha)
{
    try {
        const auto sha = encodePath(headSha);
        if (!sha || headSha.isEmpty())
            co_return CiStatus::unknownStatus();
        const QByteArray commitPath = "/commits/" + *sha;
        const QUrl statusUrl = restUrl(repo, commitPath + "/status",
                                       {{QStringLiteral("per_page"), QString::number(pageSize)}});
        // CI reports through check runs, commit statuses or both; both are asked at once.
        QCoro::Task<std::optional<CountedChecks>> runsTask = checkRunsOf(repo, commitPath);
        std::optional<HttpResponse> combined;
        try {
            combined = co_await m_client.get(statusUrl);
        } catch (const std::exception &) {
            // Unknown, once the check runs have ended too.
        }
        std::optional<CountedChecks> checks = co_await runsTask;
        if (!checks || !combined || combined->status != 200)
            co_return CiStatus::unknownStatus();
        const Json body = jsonBody(*combined, peerName);
        qint64 statusCount = 0;
        if (const Json *statuses = json::optArray(body, "statuses"))
            for (const Json &status : *statuses) {
                checks->tally.addCommitStatus(status);
                ++statusCount;
            }
        statusCount = std::max(statusCount, json::intOr(body, "total_count"));
        // The checks tab lists check runs only; commit statuses show on the request's page.
        const QString page =
            QStringLiteral("%1/%2/pull/%3").arg(m_webBase, repo, QString::number(number));
        co_return checks->tally.status(checks->total + statusCount,
                                       checks->total > 0 ? page + QStringLiteral("/checks") : page);
    } catch (const std::exception &) {
        co_return CiStatus::unknownStatus();
    }
}

QCoro::Task<void> GitHubService::submitReview(QString repo, qint64 number, QString body,
                                              ReviewEvent event)
{
    const Json request = {{"body", utf8(body)}, {"event", utf8(eventName(event))}};
    const QUrl url = restUrl(repo, "/pulls/" + QByteArray::number(number) + "/reviews");
    const HttpResponse response = co_await m_client.post(url, jsonBytes(request));
    if (response.status != 200)
        throw ServiceError(
            QStringLiteral("Review fehlgeschlagen (%1)").arg(statusDetail(response)));
}

QCoro::Task<void> GitHubService::submitLineComment(QString repo, qint64 number, LineComment comment,
                                                   QString headSha, std::optional<QString>,
                                                   std::optional<QString>)
{
    const Json request = {{"body", utf8(comment.body())},
                          {"commit_id", utf8(headSha)},
                          {"path", utf8(comment.path())},
                          {"line", comment.line()},
                          {"side", comment.onOldSide() ? "LEFT" : "RIGHT"}};
    const QUrl url = restUrl(repo, "/pulls/" + QByteArray::number(number) + "/comments");
    const HttpResponse response = co_await m_client.post(url, jsonBytes(request));
    if (response.status != 201)
        throw ServiceError(
            QStringLiteral("Inline-Kommentar fehlgeschlagen (%1)").arg(statusDetail(response)));
}

QCoro::Task<QHash<QString, bool>> GitHubService::getFileViewedStates(QString repo, qint64 number)
{
    QHash<QString, bool> states;
    const QStringList parts = repo.split(QLatin1Char('/'));
    if (parts.size() != 2)
        co_return states;
    try {
        const QString document = gitHubQuery(QStringLiteral("file_viewed_states"));
        Json variables = {{"owner", utf8(parts[0])}, {"repo", utf8(parts[1])}, {"number", number}};
        const Json body = co_await graphQL(document, std::move(variables));
        const Json *pullRequest = path(body, {"data", "repository", "pullRequest"});
        if (!pullRequest)
            co_return states;
        if (const auto id = json::optString(*pullRequest, "id"))
            m_prNodeIds.insert(repo + QLatin1Char('#') + QString::number(number), *id);
        const Json *files = json::optObject(*pullRequest, "files");
        const Json *nodes = files ? json::optArray(*files, "nodes") : nullptr;
        if (nodes)
            for (const Json &node : *nodes)
                if (const auto filePath = json::optString(node, "path"))
                    states.insert(*filePath, json::optString(node, "viewerViewedState") ==
                                                 QStringLiteral("VIEWED"));
    } catch (const std::exception &) {
        states.clear();
    }
    co_return states;
}

QCoro::Task<void> GitHubService::markFileViewed(QString repo, qint64 number, QString path,
                                                bool viewed)
{
    const QString key = repo + QLatin1Char('#') + QString::number(number);
    try {
        if (!m_prNodeIds.contains(key))
            co_await getFileViewedStates(repo, number);
        const auto id = m_prNodeIds.constFind(key);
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

void GitHubService::dispose()
{
    m_client.close();
}

} // namespace quillbay
