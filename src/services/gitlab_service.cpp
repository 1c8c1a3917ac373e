/*
 * Serves one account through GitLab's REST API: inbox lists, diffs, comparisons, file contents,
 * pipelines, reviews and line comments. The inbox lists first need the user id that getUsername
 * stores, and they run through getList, as do paged diffs and pipelines. getPrFiles remembers a
 * merge request's diff commits under "repo#number", where resolveHeadSha and submitLineComment
 * look before asking the host. Lists, diffs and writes report failure as ServiceError, while
 * approvals, pipeline state and the head lookup fall back to an empty or unknown result. Viewed
 * marks are kept in ViewedMarksStore, not on the host.
 */
#include "services/gitlab_service.h"

#include "models/commit_sha.h"
#include "models/gitlab_commit_fields.h"
#include "models/service_error.h"
#include "services/file_content_answer.h"
#include "services/list_collector.h"
#include "services/viewed_marks_store.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

namespace quillbay {

namespace {

using Json = nlohmann::ordered_json;
using hostjson::Value;
using namespace std::chrono_literals;

constexpr auto enrichTimeLimit = 10s;
constexpr int pageSize = 100;
// With 100 entries a page, an inbox list ends after 1,000 entries and is then marked as cut.
constexpr int maxListPages = 10;
// Diffs are paged like GitHub's files: enough pages for GitHub's 3,000-file ceiling.
constexpr int maxDiffPages = 30;

const QString peerName = QStringLiteral("GitLab");

QString apiFailure(const QByteArray &path, const HttpResponse &response)
{
    return QStringLiteral("GitLab API Fehler (%1): %2")
        .arg(QString::fromLatin1(path), statusDetail(response));
}

// Takes the path only to have the same signature as apiFailure, so that getList accepts either as
// its failure text. Callers outside getList may therefore pass an empty path.
QString diffFailure(const QByteArray &, const HttpResponse &response)
{
    return QStringLiteral("Diff-Laden fehlgeschlagen (%1)").arg(statusDetail(response));
}

// GitLab takes a project's full path as a single URL segment, so the slashes inside it must be
// escaped: "group/app" becomes "group%2Fapp". An empty name is refused here, since it would
// otherwise yield a path such as "/projects//merge_requests/5".
QByteArray encodedProject(const QString &repo)
{
    const auto encoded = encodePath(repo, "%2F");
    if (!encoded || repo.isEmpty())
        throw ServiceError(QStringLiteral("Ungültiges Projekt: %1").arg(repo));
    return *encoded;
}

// decode(root) over an answer that must be one object.
template<typename Decode>
void decodeObject(const HttpResponse &response, const QByteArray &path, Decode decode)
{
    decodeJsonBody(response, peerName, [&](hostjson::Document &document) {
        if (!document.isObject())
            throw ServiceError(QStringLiteral("Ungültige Antwort von GitLab (%1): kein Objekt")
                                   .arg(QString::fromLatin1(path)));
        // decode runs inside the callback, while the parsed document is at hand. Callers copy what
        // they need into their own variables rather than keep a Value.
        decode(document.root());
    });
}

// The query of a user's open merge requests or issues.
QList<QPair<QString, QString>> openItemsOf(const QString &userKey, qint64 userId)
{
    // Without scope "all", GitLab lists only the items the token's user created, which would hide
    // requests and issues opened by others.
    return {{userKey, QString::number(userId)},
            {QStringLiteral("state"), QStringLiteral("opened")},
            {QStringLiteral("scope"), QStringLiteral("all")}};
}

QByteArray jsonBytes(const Json &value)
{
    // The replace handler turns invalid UTF-8 into replacement characters, where the default
    // handler would throw in the middle of a write. The indent of -1 gives compact output.
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QString webPathPrefixOf(const QString &apiBase)
{
    QString path = QUrl(apiBase).path();
    if (path.endsWith(QStringLiteral("/api/v4")))
        path.chop(7);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

// The prefix is computed from m_apiBase, not from the account, so m_apiBase must stay declared
// before m_webPathPrefix in the class: members are initialised in the order of declaration.
GitLabService::GitLabService(const AccountConfig &account)
    : m_apiBase(account.gitLabApiUrl())
    , m_webPathPrefix(webPathPrefixOf(m_apiBase))
    , m_client({{"PRIVATE-TOKEN", account.token().toUtf8()},
                {"Content-Type", "application/json"},
                {"User-Agent", "Quillbay/" QUILLBAY_VERSION}})
{}

// iid is the number within the project, as shown in web addresses, not GitLab's global id. Throws
// ServiceError for a project name that cannot be encoded, so callers that must not fail call it
// inside their try block.
QByteArray GitLabService::mergeRequestPath(const QString &repo, qint64 iid) const
{
    return "/projects/" + encodedProject(repo) + "/merge_requests/" + QByteArray::number(iid);
}

// Finds the base, start and head commits of a merge request's diff. Only a failure of the first
// request throws; afterwards any of the three may still be unset, and the caller has to check
// those it needs.
QCoro::Task<GitLabService::DiffRefs> GitLabService::getDiffRefs(QString repo, qint64 iid)
{
    const QByteArray path = mergeRequestPath(repo, iid);
    const QUrl url = buildUrl(m_apiBase, path);
    const HttpResponse response = co_await m_client.get(url);
    if (response.status != 200)
        throw ServiceError(apiFailure(path, response));
    GitLabCommitFields commits;
    decodeObject(response, path, [&](Value mergeRequest) {
        hostjson::forEachField(
            mergeRequest, [&](std::string_view key, Value value) { commits.read(key, value); });
    });
    DiffRefs refs{commits.headSha(), shaOrNone(commits.base), shaOrNone(commits.start)};
    // Head is left out of this test on purpose of cost: a missing head alone does not start the
    // second request.
    if (refs.base && refs.start)
        co_return refs;
    // Older instances answer without "diff_refs"; the newest diff version names them.
    const QByteArray versionsPath = path + "/versions";
    const HttpResponse versions = co_await m_client.get(buildUrl(m_apiBase, versionsPath));
    if (versions.status != 200)
        co_return refs;
    decodeJsonBody(versions, peerName, [&](hostjson::Document &document) {
        if (!document.isArray())
            return;
        // GitLab lists diff versions newest first, so only the first entry is read. Its base and
        // start replace a value already found, which keeps the two from the same version, while a
        // head named by the merge request itself is kept.
        bool newest = true;
        hostjson::forEachElement(document.root(), [&](Value version) {
            if (!newest)
                return;
            newest = false;
            hostjson::forEachField(version, [&](std::string_view key, Value value) {
                if (key == "head_commit_sha" && !refs.head)
                    refs.head = shaOrNone(hostjson::optString(value));
                else if (key == "base_commit_sha")
                    refs.base = shaOrNone(hostjson::optString(value));
                else if (key == "start_commit_sha")
                    refs.start = shaOrNone(hostjson::optString(value));
            });
        });
    });
    co_return refs;
}

// Reads a paged list and hands each element to onElement in the host's order. Returns true when
// the list was cut or may go on beyond what was read, and false when its end was reached. A status
// other than 200 on any page throws, even after earlier elements were handed over. The time limit
// is passed to each page's request and does not span the whole list.
QCoro::Task<bool> GitLabService::getList(QByteArray path, QList<QPair<QString, QString>> params,
                                         int maxPages, FailureText failure,
                                         ElementHandler onElement,
                                         std::optional<std::chrono::milliseconds> timeLimit)
{
    // A host that ignores "per_page" or "page" must not fill the memory.
    const qsizetype maxElements = qsizetype(maxPages) * pageSize;
    // Counted across pages. With maxPages 10 the ceiling is 1,000: a host that answers the first
    // request with 5,000 entries has 1,000 handed on, and the result is true.
    qsizetype taken = 0;
    std::optional<size_t> previousPage;
    for (int page = 1; page <= maxPages; ++page) {
        auto query = params;
        query.append({QStringLiteral("per_page"), QString::number(pageSize)});
        query.append({QStringLiteral("page"), QString::number(page)});
        const QUrl url = buildUrl(m_apiBase, path, query);
        const HttpResponse response = co_await m_client.get(url, timeLimit);
        if (response.status != 200)
            throw ServiceError(failure(path, response));
        // The same bytes as the page before: read already.
        const size_t pageHash = qHash(response.body);
        // On the first page previousPage is still empty and cannot match, so an answer is compared
        // only with the one directly before it.
        if (previousPage == pageHash)
            break;
        previousPage = pageHash;
        bool full = false;
        // The result is the number of entries on this page, including those passed over once the
        // ceiling was reached. Dereferencing the inner count relies on the array check above it.
        const qint64 size = decodeJsonBody(response, peerName, [&](hostjson::Document &document) {
            if (!document.isArray())
                throw ServiceError(QStringLiteral("Ungültige Antwort von GitLab (%1): keine Liste")
                                       .arg(QString::fromLatin1(path)));
            // Entries that are no objects go to the handler too, so that the lists of
            // requests and issues count them among the malformed ones.
            return *hostjson::forEachElement(document.root(), [&](Value element) {
                // Set only when an element arrives beyond the ceiling, so exactly 1,000 elements
                // do not set it; the check of the last page below covers that case.
                full = full || taken >= maxElements;
                if (full)
                    return;
                onElement(element);
                ++taken;
            });
        });
        if (full)
            co_return true;
        // A short page is the last one. 250 entries take three requests (100, 100, 50), while
        // exactly 200 also take three, the third answering with an empty list.
        if (size < pageSize)
            break;
        // The last permitted page was full, so whether more entries follow is not known; the list
        // is reported as cut.
        if (page == maxPages)
            co_return true;
    }
    co_return false;
}

// Besides the name, this stores the numeric user id for the inbox queries. Later calls answer from
// the cache without a request.
QCoro::Task<QString> GitLabService::getUsername()
{
    if (m_username) {
        // Returned as a copy: QCoro hands a co_returned member on by moving it away.
        const QString name = *m_username;
        co_return name;
    }
    const QByteArray path = QByteArrayLiteral("/user");
    const QUrl url = buildUrl(m_apiBase, path);
    const HttpResponse response = co_await m_client.get(url);
    if (response.status != 200)
        throw ServiceError(apiFailure(path, response));
    std::optional<qint64> id;
    std::optional<QString> name;
    decodeObject(response, path, [&](Value user) {
        hostjson::forEachField(user, [&](std::string_view key, Value value) {
            if (key == "id")
                id = hostjson::optInt(value);
            else if (key == "username")
                name = hostjson::optString(value);
        });
    });
    // Both values are checked before either member is set, so an incomplete answer leaves the
    // cache empty and the next call asks again.
    if (!id || !name)
        throw ServiceError(QStringLiteral("Ungültige Antwort von GitLab (/user): \"id\" oder "
                                          "\"username\" fehlt"));
    m_userId = *id;
    m_username = *name;
    co_return *name;
}

QCoro::Task<QList<ReviewRequest>> GitLabService::getPendingReviews()
{
    // The returned name is not needed here. The call fills m_userId, which the query below reads,
    // so it has to finish first.
    co_await getUsername();
    const QByteArray path = QByteArrayLiteral("/merge_requests");
    const auto params = openItemsOf(QStringLiteral("reviewer_id"), m_userId);
    ListCollector<ReviewRequest> collector;
    const ElementHandler onElement = [&](Value mergeRequest) {
        collector.add([&] { return ReviewRequest::fromGitLab(mergeRequest, m_webPathPrefix); });
    };
    const bool cut = co_await getList(path, params, maxListPages, apiFailure, onElement);
    if (cut)
        collector.markCut();
    addListNotes(collector.notes());
    QList<ReviewRequest> requests = collector.take();
    // The list carries no approvals: each request's approvals page, all asked at once.
    std::vector<QCoro::Task<std::optional<Approvals>>> reads;
    reads.reserve(size_t(requests.size()));
    // A QCoro task starts running when it is created, so this loop sends the requests and the next
    // one merely collects them. Awaiting them inside this loop would make each wait for the one
    // before.
    for (const ReviewRequest &request : std::as_const(requests))
        reads.push_back(getApprovals(request.repo(), request.number()));
    // reads[i] belongs to requests[i], so the list must not be sorted or filtered before this loop
    // is done. A read without a result leaves its request unchanged.
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const std::optional<Approvals> approvals = co_await std::move(reads[size_t(i)]);
        if (approvals)
            requests[i] = requests[i].withApprovals(approvals->count, approvals->firstBy);
    }
    // Oldest first, so the request that has waited longest leads. Equal times keep GitLab's order.
    std::stable_sort(requests.begin(), requests.end(),
                     [](const auto &a, const auto &b) { return a.createdAt() < b.createdAt(); });
    co_return requests;
}

// Returns nullopt when the approvals could not be read, which differs from an Approvals with no
// entries: that one means the host answered and named nobody. Errors end here, so one failing
// request cannot discard the whole inbox.
QCoro::Task<std::optional<GitLabService::Approvals>> GitLabService::getApprovals(QString repo,
                                                                                 qint64 iid)
{
    try {
        const QUrl url = buildUrl(m_apiBase, mergeRequestPath(repo, iid) + "/approvals");
        const HttpResponse response = co_await m_client.get(url);
        if (response.status != 200)
            co_return std::nullopt;
        Approvals approvals;
        decodeJsonBody(response, peerName, [&](hostjson::Document &document) {
            if (!document.isObject())
                return;
            hostjson::forEachMemberElement(document.root(), "approved_by", [&](Value entry) {
                std::optional<QString> name;
                hostjson::forObjectMember(entry, "user", [&](Value user) {
                    name = hostjson::memberString(user, "username");
                });
                // Each entry counts, with or without a name. A nameless entry followed by one by
                // "alice" gives a count of 2 and "alice" as the first approver.
                ++approvals.count;
                // A deleted account approves without a user; the next one is named.
                if (!approvals.firstBy)
                    approvals.firstBy = name;
            });
        });
        co_return approvals;
    } catch (const std::exception &) {
        // Approvals only enrich the inbox: the request stays, without them.
        co_return std::nullopt;
    }
}

QCoro::Task<QList<AssignedIssue>> GitLabService::getAssignedIssues()
{
    // Needed for m_userId, as in getPendingReviews.
    co_await getUsername();
    const QByteArray path = QByteArrayLiteral("/issues");
    const auto params = openItemsOf(QStringLiteral("assignee_id"), m_userId);
    ListCollector<AssignedIssue> collector;
    const ElementHandler onElement = [&](Value issue) {
        collector.add([&] { return AssignedIssue::fromGitLab(issue, m_webPathPrefix); });
    };
    const bool cut = co_await getList(path, params, maxListPages, apiFailure, onElement);
    if (cut)
        collector.markCut();
    addListNotes(collector.notes());
    QList<AssignedIssue> issues = collector.take();
    // Most recently updated first, the opposite direction to the review list, which goes by
    // creation time.
    std::stable_sort(issues.begin(), issues.end(),
                     [](const auto &a, const auto &b) { return a.updatedAt() > b.updatedAt(); });
    co_return issues;
}

// Answers without a request, as do the two methods after it, so callers get an empty board rather
// than an error.
QCoro::Task<QList<ProjectBoardItem>> GitLabService::getProjectItems(qint64, std::optional<QString>)
{
    co_return {};
}

QCoro::Task<QList<ReviewRequest>> GitLabService::getProjectBoardPRs(qint64, std::optional<QString>,
                                                                    QString)
{
    co_return {};
}

QCoro::Task<QStringList> GitLabService::getProjectStatusOptions(qint64, std::optional<QString>)
{
    co_return {};
}

void GitLabService::rememberDiffRefs(const QString &key, const DiffRefs &refs)
{
    // resolveHeadSha returns a cached head without checking it, so an entry without one would stop
    // it from asking the host. Refs without a head therefore leave the map as it was; with one
    // they replace the earlier entry.
    if (refs.head)
        m_diffRefs.insert(key, refs);
}

// Loads the changed files and, on the way, the diff commits that later line comments need. One
// /changes request normally gives both; the paged list steps in when that endpoint answers 404 or
// reports an overflow.
QCoro::Task<QList<PrFile>> GitLabService::getPrFiles(QString repo, qint64 number)
{
    const QByteArray mergeRequest = mergeRequestPath(repo, number);
    // The key has the form "group/app#12". resolveHeadSha and submitLineComment build the same
    // string by hand, so a change of format has to be made in all of them.
    const QString key = repo + QLatin1Char('#') + QString::number(number);
    const QUrl url = buildUrl(m_apiBase, mergeRequest + "/changes");
    const HttpResponse response = co_await m_client.get(url, HttpClient::fileListTimeLimit());

    if (response.status == 404) {
        // GitLab 15.7 deprecated /changes and later instances drop it: the merge request
        // gives the diff refs, the paged /diffs the files.
        DiffRefs refs;
        try {
            refs = co_await getDiffRefs(repo, number);
        } catch (const ServiceError &) {
            // A merge request that does not exist also answers /changes with 404 and ends up here.
            // The message reports that first answer, not the failure of the follow-up.
            throw ServiceError(diffFailure({}, response));
        }
        rememberDiffRefs(key, refs);
        co_return co_await getDiffPages(mergeRequest);
    }
    if (response.status != 200)
        throw ServiceError(diffFailure({}, response));
    QList<PrFile> files;
    GitLabCommitFields commits;
    bool overflow = false;
    decodeJsonBody(response, peerName, [&](hostjson::Document &document) {
        if (!document.isObject())
            return;
        hostjson::forEachField(document.root(), [&](std::string_view name, Value value) {
            if (name == "changes") {
                // Should the key occur twice in the answer, the later list replaces the earlier
                // one instead of doubling the files.
                files.clear();
                hostjson::forEachElement(
                    value, [&](Value change) { files.append(PrFile::fromGitLabChange(change)); });
            } else if (name == "overflow") {
                overflow = hostjson::optBool(value).value_or(false);
            } else {
                commits.read(name, value);
            }
        });
    });
    // Has to happen before the overflow branch returns, because getDiffPages reads files only and
    // would leave the commits unknown.
    rememberDiffRefs(key, {commits.headSha(), shaOrNone(commits.base), shaOrNone(commits.start)});
    // The answer was cut at GitLab's diff limits: the paged list holds every file.
    if (overflow)
        co_return co_await getDiffPages(mergeRequest);
    co_return files;
}

// Reads up to 3,000 files, 30 pages of 100. Entries that are no objects are skipped here, unlike
// in the inbox lists, which pass them to their collector.
QCoro::Task<QList<PrFile>> GitLabService::getDiffPages(QByteArray mergeRequest)
{
    QList<PrFile> files;
    const ElementHandler onElement = [&](Value diff) {
        if (hostjson::isObject(diff))
            files.append(PrFile::fromGitLabChange(diff));
    };
    co_await getList(mergeRequest + "/diffs", {}, maxDiffPages, diffFailure, onElement,
                     HttpClient::fileListTimeLimit());
    co_return files;
}

// Compares two commits in two steps: the merge base shows whether head still builds on base, and
// only then is the diff requested. A rewritten or vanished base is a normal result with baseGone
// set; other failures throw.
QCoro::Task<CommitComparison> GitLabService::compareCommits(QString repo, QString base,
                                                            QString head)
{
    requireCommitShas(base, head);
    const QByteArray repository = "/projects/" + encodedProject(repo) + "/repository";
    CommitComparison gone;
    gone.baseGone = true;
    // The comparison starts at the merge base: unless that is base itself, head no longer
    // builds on base (a force push rewrote it).
    const QString refs = QStringLiteral("refs[]");
    const QUrl mergeBaseUrl =
        buildUrl(m_apiBase, repository + "/merge_base", {{refs, base}, {refs, head}});
    const HttpResponse mergeBase = co_await m_client.get(mergeBaseUrl);
    // GitLab answers 404 when it no longer finds what was asked for, which is treated like a
    // rewritten history rather than as an error.
    if (mergeBase.status == 404)
        co_return gone;
    if (mergeBase.status != 200)
        throw ServiceError(compareFailure(statusDetail(mergeBase)));
    std::optional<QString> mergeBaseSha;
    decodeObject(mergeBase, repository + "/merge_base",
                 [&](Value commit) { mergeBaseSha = hostjson::memberString(commit, "id"); });
    // With history A-B-C, the merge base of B and C is B and the comparison goes on. After a force
    // push to A-D, the merge base of B and D is A, so B counts as gone. An answer without an "id"
    // ends here too.
    if (mergeBaseSha != base)
        co_return gone;

    const QUrl compareUrl =
        buildUrl(m_apiBase, repository + "/compare",
                 {{QStringLiteral("from"), base}, {QStringLiteral("to"), head}});
    const HttpResponse response =
        co_await m_client.get(compareUrl, HttpClient::fileListTimeLimit());
    if (response.status == 404)
        co_return gone;
    if (response.status != 200)
        throw ServiceError(compareFailure(statusDetail(response)));
    CommitComparison comparison;
    // Kept until the whole answer is decoded, since "compare_timeout" may come before or after
    // "diffs".
    bool timedOut = false;
    decodeObject(response, repository + "/compare", [&](Value answer) {
        hostjson::forEachField(answer, [&](std::string_view key, Value value) {
            // The empty handler makes this a pure count; a value that is no list counts as 0
            // commits.
            if (key == "commits")
                comparison.commitCount = hostjson::forEachElement(value, [](Value) {}).value_or(0);
            else if (key == "diffs")
                hostjson::forEachElement(value, [&](Value diff) {
                    if (hostjson::isObject(diff))
                        comparison.files.append(PrFile::fromGitLabChange(diff));
                });
            else if (key == "compare_timeout")
                timedOut = hostjson::optBool(value).value_or(false);
        });
    });
    // GitLab stopped computing the diff: what it sent is not the whole change.
    if (timedOut)
        throw ServiceError(compareFailure(QStringLiteral("GitLab hat den Vergleich abgebrochen")));
    co_return comparison;
}

// Never throws for a failed lookup, but returns nullopt. A cached head is the one getPrFiles last
// loaded the diff with, so a later push does not show here until the files are loaded again. A
// head looked up here is not stored.
QCoro::Task<std::optional<QString>> GitLabService::resolveHeadSha(QString repo, qint64 number)
{
    const auto cached = m_diffRefs.constFind(repo + QLatin1Char('#') + QString::number(number));
    if (cached != m_diffRefs.constEnd())
        co_return cached->head;
    try {
        const DiffRefs refs = co_await getDiffRefs(repo, number);
        co_return refs.head;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

// Returns nullopt only for a file missing at ref; other failures throw, so callers can tell an
// absent file from an unreadable one.
QCoro::Task<std::optional<QByteArray>> GitLabService::readFileBytes(QString repo, QString path,
                                                                    QString ref)
{
    // The file path is one URL segment as well: "src/main.cpp" becomes "src%2Fmain.cpp".
    const auto encodedPath = encodePath(path, "%2F");
    if (!encodedPath)
        throwInvalidFilePath(path);
    const QUrl url = buildUrl(
        m_apiBase, "/projects/" + encodedProject(repo) + "/repository/files/" + *encodedPath,
        {{QStringLiteral("ref"), ref}});
    const HttpResponse response = co_await m_client.get(url, enrichTimeLimit);
    FileAnswer answer = fileBytesFromAnswer(response, peerName, path);
    if (answer.kind == FileAnswer::Kind::missing)
        co_return std::nullopt;
    // The answer held no content that could be decoded as the file. Throwing keeps this from
    // looking like an empty or missing file.
    if (answer.kind == FileAnswer::Kind::rawOnly)
        throw ServiceError(
            QStringLiteral("Ungültige Antwort von GitLab: Inhalt von %1 fehlt").arg(path));
    // bytes is a member of a local object, which the language does not move implicitly, so
    // std::move is needed to avoid a copy.
    co_return std::move(answer.bytes);
}

// Maps GitLab's pipeline status words, matched exactly and in lower case. A word that is not in
// the table, or an empty one, gives unknown, so a new status on the host does no harm beyond that.
CiState GitLabService::ciStateOf(const QString &status)
{
    static const QHash<QString, CiState> states = {
        {QStringLiteral("success"), CiState::success},
        {QStringLiteral("failed"), CiState::failure},
        {QStringLiteral("running"), CiState::running},
        {QStringLiteral("pending"), CiState::pending},
        {QStringLiteral("created"), CiState::pending},
        {QStringLiteral("waiting_for_resource"), CiState::pending},
        {QStringLiteral("preparing"), CiState::pending},
        {QStringLiteral("scheduled"), CiState::pending},
        // Waits for someone to start it: the nearest state is "pending".
        {QStringLiteral("manual"), CiState::pending},
        {QStringLiteral("canceled"), CiState::cancelled},
        {QStringLiteral("skipped"), CiState::cancelled},
    };
    return states.value(status, CiState::unknown);
}

// Reports the state of the merge request's newest pipeline; the head commit passed by the caller
// is not used. A failed request and a merge request without pipelines both give the unknown
// status.
QCoro::Task<CiStatus> GitLabService::getCiStatus(QString repo, qint64 number, QString)
{
    try {
        const QByteArray pipelinesPath = mergeRequestPath(repo, number) + "/pipelines";
        // Only the newest pipeline counts, and GitLab lists it first: one page suffices.
        std::optional<CiStatus> newest;
        const ElementHandler onElement = [&](Value pipeline) {
            // The first object wins and the rest of the page is passed over. An entry that is no
            // object does not take its place.
            if (newest || !hostjson::isObject(pipeline))
                return;
            std::optional<QString> status;
            std::optional<QString> webUrl;
            hostjson::forEachField(pipeline, [&](std::string_view key, Value value) {
                if (key == "status")
                    status = hostjson::optString(value);
                else if (key == "web_url")
                    webUrl = hostjson::optString(value);
            });
            const CiState state = ciStateOf(status.value_or(QString()));
            // The pipeline counts as one check: "failed" gives the numbers 1 and 1, "running"
            // gives 1 and 0.
            newest = CiStatus(state, 1, state == CiState::failure ? 1 : 0, webUrl);
        };
        // getList returns true when this one page is full; that is ignored, as older pipelines do
        // not matter here.
        co_await getList(pipelinesPath, {}, 1, apiFailure, onElement);
        co_return newest.value_or(CiStatus::unknownStatus());
    } catch (const std::exception &) {
        co_return CiStatus::unknownStatus();
    }
}

// Approval and text are separate requests, approval first, so an error from the note leaves the
// approval in place. Any event other than approve only posts its body, and with an empty body it
// sends nothing.
QCoro::Task<void> GitLabService::submitReview(QString repo, qint64 number, QString body,
                                              ReviewEvent event)
{
    const QByteArray mergeRequest = mergeRequestPath(repo, number);
    if (event == ReviewEvent::approve) {
        const QUrl url = buildUrl(m_apiBase, mergeRequest + "/approve");
        const HttpResponse response = co_await m_client.postWrite(url, {});
        if (response.status != 201)
            throw ServiceError(
                QStringLiteral("Review fehlgeschlagen (%1)").arg(statusDetail(response)));
    }
    if (!body.isEmpty()) {
        const QUrl url = buildUrl(m_apiBase, mergeRequest + "/notes");
        const Json note = {{"body", body.toStdString()}};
        const HttpResponse response = co_await m_client.postWrite(url, jsonBytes(note));
        if (response.status != 201)
            throw ServiceError(
                QStringLiteral("Review fehlgeschlagen (%1)").arg(statusDetail(response)));
    }
}

// Each commit is taken from the first source that has it: the caller's argument, then the refs
// remembered by getPrFiles, then a fresh read. The comment is posted only once all three are
// known.
QCoro::Task<void> GitLabService::submitLineComment(QString repo, qint64 number, LineComment comment,
                                                   QString headSha, std::optional<QString> baseSha,
                                                   std::optional<QString> startSha)
{
    // The list answer may carry no diff refs; getPrFiles remembered them, else the merge
    // request (or its newest version) names them. A guessed base misplaces the comment.
    DiffRefs refs = m_diffRefs.value(repo + QLatin1Char('#') + QString::number(number));
    if (hasSha(baseSha))
        refs.base = baseSha;
    if (hasSha(startSha))
        refs.start = startSha;
    // As in getDiffRefs, a missing head alone does not cause a request. The lines below fill gaps
    // only, so values already chosen above are kept.
    if (!refs.base || !refs.start) {
        const DiffRefs read = co_await getDiffRefs(repo, number);
        refs.base = refs.base ? refs.base : read.base;
        refs.start = refs.start ? refs.start : read.start;
        refs.head = refs.head ? refs.head : read.head;
    }
    // The caller's head wins, and the remembered or freshly read one is just a substitute for an
    // empty string.
    if (headSha.isEmpty())
        headSha = refs.head.value_or(QString());
    if (!refs.base || !refs.start || headSha.isEmpty())
        throw ServiceError(QStringLiteral("Inline-Kommentar nicht möglich: GitLab nennt die "
                                          "Commits des Diffs nicht (diff_refs fehlen)"));

    // GitLab needs both paths (the old one is the previous name of a renamed file) and
    // the number of each side the line is on.
    Json position = {{"position_type", "text"},
                     {"base_sha", refs.base->toStdString()},
                     {"start_sha", refs.start->toStdString()},
                     {"head_sha", headSha.toStdString()},
                     {"old_path", comment.previousPath().value_or(comment.path()).toStdString()},
                     {"new_path", comment.path().toStdString()}};
    // A removed line carries old_line only and an added one new_line only. An unchanged line that
    // is number 10 before and 12 after the change carries both, old_line 10 and new_line 12.
    if (comment.onOldSide()) {
        position["old_line"] = comment.line();
    } else {
        position["new_line"] = comment.line();
        if (comment.oldSideLine())
            position["old_line"] = *comment.oldSideLine();
    }
    // nlohmann turns a braced list of pairs that each start with a string into an object, so this
    // is a "body" and a nested "position", not an array.
    const Json request = {{"body", comment.body().toStdString()}, {"position", position}};
    const QUrl url = buildUrl(m_apiBase, mergeRequestPath(repo, number) + "/discussions");
    const HttpResponse response = co_await m_client.postWrite(url, jsonBytes(request));
    if (response.status != 201)
        throw ServiceError(
            QStringLiteral("Inline-Kommentar fehlgeschlagen (%1)").arg(statusDetail(response)));
}

// The store lists viewed paths only, so each value here is true, and a file not yet viewed is
// absent rather than false. No request is sent.
QCoro::Task<QHash<QString, bool>> GitLabService::getFileViewedStates(QString repo, qint64 number)
{
    QHash<QString, bool> states;
    const auto paths =
        ViewedMarksStore::viewedPaths(repo + QLatin1Char('#') + QString::number(number));
    for (const QString &path : paths)
        states.insert(path, true);
    co_return states;
}

QCoro::Task<void> GitLabService::markFileViewed(QString repo, qint64 number, QString path,
                                                bool viewed)
{
    // A failed write leaves the mark in memory only; it is a convenience, not data.
    ViewedMarksStore::setViewed(repo + QLatin1Char('#') + QString::number(number), path, viewed);
    // Without a co_await in the body, this statement is what makes the function a coroutine and
    // lets it return a finished Task.
    co_return;
}

void GitLabService::dispose()
{
    m_client.close();
}

} // namespace quillbay
