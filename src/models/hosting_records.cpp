/*
 * Turns JSON objects from GitHub and GitLab into records for review requests, issues and board
 * items. The readers walk an object once, gather its members into optionals whatever their order,
 * and build the record after the walk, because a JSON value cannot be read once a later one was. A
 * request or issue that is no object or lacks a required member raises ServiceError, while text
 * that breaks as JSON raises NotJson from the hostjson calls; a board item falls back to defaults
 * instead. The with… methods leave their record alone and return a changed copy.
 */
#include "models/hosting_records.h"

#include "models/commit_sha.h"
#include "models/gitlab_commit_fields.h"
#include "models/host_timestamp.h"
#include "models/service_error.h"

#include <QUrl>

namespace quillbay {

namespace {

using hostjson::Value;

// Being noreturn, it can end a function that has to return a value, as in gitLabProject().
[[noreturn]] void throwMissing(std::string_view key)
{
    throw ServiceError(QStringLiteral("Ungültige Antwort: \"%1\" fehlt oder ist ungültig")
                           .arg(QLatin1String(key.data(), int(key.size()))));
}

// Tests presence, not the value: 0 passes. A member of the wrong type arrives here empty, so it is
// reported just like a missing one.
qint64 required(const std::optional<qint64> &value, std::string_view key)
{
    if (!value)
        throwMissing(key);
    return *value;
}

// An empty text counts as present; only a missing member, or one that is no text, throws.
QString required(const std::optional<QString> &value, std::string_view key)
{
    if (!value)
        throwMissing(key);
    return *value;
}

// A missing text and one that parseHostTimestamp() rejects end in the same error. The time
// returned is in UTC.
QDateTime requiredTime(const std::optional<QString> &text, std::string_view key)
{
    const auto time = text ? parseHostTimestamp(*text) : std::nullopt;
    if (!time)
        throwMissing(key);
    return *time;
}

[[noreturn]] void throwNoObject()
{
    throw ServiceError(QStringLiteral("Ungültige Antwort: Objekt erwartet"));
}

// The approving reviews among "latestReviews" and the author of the first of them.
struct Approvals
{
    // Can be above zero while firstBy is empty, when no approving review had a readable author.
    qint64 count = 0;
    std::optional<QString> firstBy;
};

// Approvals by a null author, then by "ann", and a comment by "bob" give count 2 and firstBy
// "ann". A value that is no object, or has no "nodes" array, gives count 0.
Approvals approvalsOf(Value latestReviews)
{
    Approvals approvals;
    hostjson::forEachMemberElement(latestReviews, "nodes", [&](Value review) {
        std::optional<QString> state;
        std::optional<QString> author;
        hostjson::forEachField(review, [&](std::string_view key, Value value) {
            if (key == "state")
                state = hostjson::optString(value);
            else if (key == "author")
                author = hostjson::memberShownText(value, "login");
        });
        // Decided after the walk, since "author" may come before "state". A review without a state
        // compares unequal too and is not counted.
        if (state != QStringLiteral("APPROVED"))
            return;
        ++approvals.count;
        // A deleted account approves with a null author; the next approver is named.
        if (!approvals.firstBy)
            approvals.firstBy = author;
    });
    return approvals;
}

// The reviewers a request names in "reviewRequests": users by login, teams counted.
void readReviewRequests(Value reviewRequests, GraphQLNodeFacts &facts)
{
    // Adds to what `facts` already holds, so the caller starts with fresh facts. A request whose
    // reviewer is null or missing is passed over, because forObjectMember() calls back for objects
    // only.
    hostjson::forEachMemberElement(reviewRequests, "nodes", [&](Value request) {
        hostjson::forObjectMember(request, "requestedReviewer", [&](Value reviewer) {
            std::optional<QString> type;
            std::optional<QString> login;
            hostjson::forEachField(reviewer, [&](std::string_view key, Value value) {
                if (key == "__typename")
                    type = hostjson::optString(value);
                else if (key == "login")
                    login = hostjson::optShownText(value);
            });
            // The type may follow the login in the text, so the choice waits for the end of the
            // walk. A team is counted even if it carried a login; a reviewer with neither the team
            // type nor a login is dropped.
            if (type == QStringLiteral("Team"))
                ++facts.requestedTeams;
            else if (login)
                facts.requestedUsers.append(*login);
        });
    });
}

// The project path of a GitLab "references" object: its "full" reference without the
// trailing "!iid" (merge request) or "#iid" (issue).
std::optional<QString> gitLabProjectOf(Value references, QChar marker)
{
    const auto full = hostjson::memberString(references, "full");
    if (!full)
        return std::nullopt;
    // The last marker is the one before the number: "group/app!12" has it at index 9, and the
    // first 9 characters are "group/app".
    const int at = full->lastIndexOf(marker);
    // Covers both a missing marker (-1) and a reference such as "!12" with no path before it (0).
    // The caller then tries its next source.
    if (at <= 0)
        return std::nullopt;
    return full->left(at);
}

// Where a GitLab record's project comes from, best first: its full reference, the path
// of its web address, its numeric project id (the API takes either form).
QString gitLabProject(const std::optional<QString> &fromReference, const QString &webUrl,
                      const QString &webPathPrefix, const std::optional<qint64> &projectId)
{
    // The result may therefore be a path such as "group/app" or a bare number such as "42"; code
    // that uses a record's repository must cope with both.
    if (fromReference && !fromReference->isEmpty())
        return *fromReference;
    const QString fromUrl = gitLabRepoFromWebUrl(webUrl, webPathPrefix);
    if (!fromUrl.isEmpty())
        return fromUrl;
    if (projectId)
        return QString::number(*projectId);
    // Reached when all three sources gave nothing; the message names only the preferred one.
    throwMissing("references");
}

QStringList labelNamesOf(Value labels)
{
    QStringList names;
    // Labels without a text for a name are left out, so the list can be shorter than "nodes". The
    // order of the rest is kept.
    hostjson::forEachMemberElement(labels, "nodes", [&](Value label) {
        if (const auto name = hostjson::memberShownText(label, "name"))
            names.append(*name);
    });
    return names;
}

} // namespace

// ---- CiStatus ----

CiStatus::CiStatus()
    : CiStatus(CiState::unknown, 0, 0)
{}

CiStatus::CiStatus(CiState state, qint64 total, qint64 failed, std::optional<QString> webUrl)
    : m_state(state)
    , m_total(total)
    , m_failed(failed)
    , m_webUrl(std::move(webUrl))
{}

// One shared instance, made on the first call and kept until the program ends, so the reference
// may be held.
const CiStatus &CiStatus::unknownStatus()
{
    static const CiStatus unknown;
    return unknown;
}

QString CiStatus::label() const
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a new CiState here. The return after the switch serves values outside the enumeration.
    switch (m_state) {
    case CiState::unknown:
        return QStringLiteral("CI");
    case CiState::pending:
        return QStringLiteral("ausstehend");
    case CiState::running:
        return QStringLiteral("läuft");
    case CiState::success:
        return QStringLiteral("bestanden");
    case CiState::failure:
        // Without a count of failed jobs the bare word is shown, not "0/5"; with 2 failed of 5 the
        // label is "2/5 fehlgeschlagen".
        if (m_failed < 1)
            return QStringLiteral("fehlgeschlagen");
        return QStringLiteral("%1/%2 fehlgeschlagen").arg(m_failed).arg(m_total);
    case CiState::cancelled:
        return QStringLiteral("abgebrochen");
    }
    return QStringLiteral("CI");
}

// ---- ReviewRequest ----

ReviewRequest::ReviewRequest(qint64 number, QString title, QString repo, QString author,
                             QDateTime createdAt, QDateTime updatedAt, QString url,
                             QStringList labels, bool isDraft, qint64 approvalCount,
                             std::optional<QString> approvedBy, bool fromBoard,
                             ProviderType provider, std::optional<QString> headSha,
                             std::optional<QString> baseSha, std::optional<QString> startSha)
    : m_number(number)
    , m_title(std::move(title))
    , m_repo(std::move(repo))
    , m_author(std::move(author))
    , m_createdAt(std::move(createdAt))
    , m_updatedAt(std::move(updatedAt))
    , m_url(std::move(url))
    , m_labels(std::move(labels))
    , m_isDraft(isDraft)
    , m_approvalCount(approvalCount)
    , m_approvedBy(std::move(approvedBy))
    , m_fromBoard(fromBoard)
    , m_provider(provider)
    , m_headSha(std::move(headSha))
    , m_baseSha(std::move(baseSha))
    , m_startSha(std::move(startSha))
{
    // Has to run in the body, when repository, page, number and head commit are all set, since the
    // keys are built from them.
    makeKeys();
}

// Must be called again after a change to any member used here, or the stored keys go on naming the
// old state.
void ReviewRequest::makeKeys()
{
    // Requests whose repository the host left out are told apart by their page.
    const QString &scope = m_repo.isEmpty() ? m_url : m_repo;
    // Number 7 of "octo/app" gets the key "octo/app#7", the same for each head commit.
    m_key = scope + QLatin1Char('#') + QString::number(m_number);
    // Adds the head commit, as in "octo/app#7@abc", so a new push gives a new CI key. Without a
    // known head the key ends in "@".
    m_ciKey = m_key + QLatin1Char('@') + m_headSha.value_or(QString());
}

ReviewRequest ReviewRequest::fromGraphQL(Value node, bool fromBoard, GraphQLNodeFacts *facts)
{
    // Filled locally even when the caller passes no `facts`, so the walk needs no null checks.
    GraphQLNodeFacts read;
    std::optional<qint64> number;
    std::optional<QString> title, repo, author, createdAt, updatedAt, url, headSha, baseSha;
    std::optional<bool> isDraft;
    Approvals approvals;
    QStringList labels;
    // A null node is not called malformed, though it yields no record either: it still ends in
    // throwNoObject() below.
    read.malformed = !hostjson::isObject(node) && !hostjson::isNull(node);
    const bool isObject = hostjson::forEachField(node, [&](std::string_view key, Value value) {
        if (key == "number") {
            // Notes that a number was sent, whether or not it can be used: "7" as a text sets
            // hasNumber but leaves `number` empty. The null test looks only at the type, so the
            // value can still be read on the next line.
            read.hasNumber = !hostjson::isNull(value);
            number = hostjson::optInt(value);
        } else if (key == "title") {
            title = hostjson::optShownText(value);
        } else if (key == "url") {
            url = hostjson::optString(value);
        } else if (key == "__typename") {
            read.typeName = hostjson::optString(value);
        } else if (key == "state") {
            read.state = hostjson::optString(value);
        } else if (key == "createdAt")
            createdAt = hostjson::optString(value);
        else if (key == "updatedAt")
            updatedAt = hostjson::optString(value);
        else if (key == "isDraft")
            isDraft = hostjson::optBool(value);
        else if (key == "headRefOid")
            headSha = hostjson::optString(value);
        else if (key == "baseRefOid")
            baseSha = hostjson::optString(value);
        else if (key == "repository")
            repo = hostjson::memberString(value, "nameWithOwner");
        else if (key == "author")
            author = hostjson::memberShownText(value, "login");
        else if (key == "latestReviews")
            approvals = approvalsOf(value);
        else if (key == "labels")
            labels = labelNamesOf(value);
        else if (key == "reviewRequests")
            readReviewRequests(value, read);
    });
    // Handed over before anything below throws, so a caller that catches the ServiceError can
    // still see the type, the state and whether the node was malformed. When the walk itself
    // throws NotJson, the caller's facts stay as they were.
    if (facts)
        *facts = read;
    if (!isObject)
        throwNoObject();
    // Number and both times are required; the other members fall back to empty values, to no draft
    // and to no approvals. C++ does not fix the order in which arguments are evaluated, so with
    // several members missing it is open which one the error names.
    return ReviewRequest(required(number, "number"), title.value_or(QString()),
                         repo.value_or(QString()), author.value_or(QString()),
                         requiredTime(createdAt, "createdAt"), requiredTime(updatedAt, "updatedAt"),
                         url.value_or(QString()), labels, isDraft.value_or(false), approvals.count,
                         approvals.firstBy, fromBoard, ProviderType::github, headSha, baseSha);
}

ReviewRequest ReviewRequest::fromGitLab(Value mergeRequest, const QString &webPathPrefix)
{
    std::optional<qint64> iid, projectId;
    std::optional<QString> title, author, createdAt, updatedAt, url, project;
    // Gets the keys that no branch of the walk below takes, and ignores those other than "sha" and
    // "diff_refs".
    GitLabCommitFields commits;
    std::optional<bool> isDraft;
    QStringList labels;
    // Takes labels as plain texts or as objects with a "name", even mixed: "bug" and {"name":
    // "ui"} give "bug" and "ui". Clearing first makes a repeated "labels" replace the earlier list
    // instead of adding to it.
    const auto readLabels = [&](Value list) {
        labels.clear();
        hostjson::forEachElement(list, [&](Value label) {
            if (hostjson::isObject(label)) {
                if (const auto name = hostjson::memberShownText(label, "name"))
                    labels.append(*name);
            } else if (const auto name = hostjson::optShownText(label)) {
                labels.append(*name);
            }
        });
    };
    // The project is not settled during the walk: its three possible sources are separate members,
    // and the best one may come last.
    const bool isObject =
        hostjson::forEachField(mergeRequest, [&](std::string_view key, Value value) {
            if (key == "iid")
                iid = hostjson::optInt(value);
            else if (key == "title")
                title = hostjson::optShownText(value);
            else if (key == "web_url")
                url = hostjson::optString(value);
            else if (key == "created_at")
                createdAt = hostjson::optString(value);
            else if (key == "updated_at")
                updatedAt = hostjson::optString(value);
            else if (key == "draft")
                isDraft = hostjson::optBool(value);
            else if (key == "author")
                author = hostjson::memberShownText(value, "username");
            else if (key == "labels")
                readLabels(value);
            else if (key == "references")
                project = gitLabProjectOf(value, QLatin1Char('!'));
            else if (key == "project_id")
                projectId = hostjson::optInt(value);
            else
                commits.read(key, value);
        });
    if (!isObject)
        throwNoObject();
    const QString webUrl = url.value_or(QString());
    // No approvals are read from this object, so the record starts with count 0 and no approver;
    // withApprovals() can set them on a copy.
    return ReviewRequest(
        required(iid, "iid"), title.value_or(QString()),
        gitLabProject(project, webUrl, webPathPrefix, projectId), author.value_or(QString()),
        requiredTime(createdAt, "created_at"), requiredTime(updatedAt, "updated_at"), webUrl,
        labels, isDraft.value_or(false), 0, std::nullopt, false, ProviderType::gitlab,
        hasSha(commits.head) ? commits.head : commits.sha, commits.base, commits.start);
}

// The keys are made anew because the CI key holds the head commit: "octo/app#7@abc" becomes
// "octo/app#7@def", while the plain key stays "octo/app#7".
ReviewRequest ReviewRequest::withHeadSha(std::optional<QString> sha) const
{
    ReviewRequest copy = *this;
    copy.m_headSha = std::move(sha);
    copy.makeKeys();
    return copy;
}

// True when at least one team was asked and this user was not asked by name. With one team and the
// user "Ann", the login "ann" gives false, since case is ignored, and "bob" gives true. Without a
// team the answer is false, even if nobody was asked at all.
bool GraphQLNodeFacts::teamRequestOnly(const QString &login) const
{
    return requestedTeams > 0 && !requestedUsers.contains(login, Qt::CaseInsensitive);
}

// The flag is no part of the keys, so the copy keeps them unchanged.
ReviewRequest ReviewRequest::withTeamRequestOnly(bool teamOnly) const
{
    ReviewRequest copy = *this;
    copy.m_teamRequestOnly = teamOnly;
    return copy;
}

// An approver is kept only along with a count above zero, so a record with count 0 names nobody,
// whatever was passed in.
ReviewRequest ReviewRequest::withApprovals(qint64 count, std::optional<QString> firstApprover) const
{
    ReviewRequest copy = *this;
    copy.m_approvalCount = count;
    copy.m_approvedBy = count > 0 ? std::move(firstApprover) : std::nullopt;
    return copy;
}

// Negative when `now` lies before the creation time.
qint64 ReviewRequest::ageMs(const QDateTime &now) const
{
    return m_createdAt.msecsTo(now);
}

// Shows the largest unit that fits, with the remainder dropped: 26 hours give "1d", 90 minutes
// "1h", 59 minutes "59m". Less than a minute gives "0m".
QString ReviewRequest::ageLabel(const QDateTime &now) const
{
    const qint64 age = ageMs(now);
    const qint64 days = age / (24 * 3600 * 1000LL);
    if (days > 0)
        return QStringLiteral("%1d").arg(days);
    const qint64 hours = age / (3600 * 1000LL);
    if (hours < 1)
        return QStringLiteral("%1m").arg(age / (60 * 1000LL));
    return QStringLiteral("%1h").arg(hours);
}

QString ReviewRequest::repoShortName() const
{
    return repoShortNameOf(m_repo);
}

// ---- AssignedIssue ----

AssignedIssue::AssignedIssue(qint64 number, QString title, QString repo, QDateTime updatedAt,
                             QString url, ProviderType provider)
    : m_number(number)
    , m_title(std::move(title))
    , m_repo(std::move(repo))
    , m_updatedAt(std::move(updatedAt))
    , m_url(std::move(url))
    , m_provider(provider)
{}

// Unlike the other readers here, this one insists on a title and a page address; both may be empty
// texts but must be there.
AssignedIssue AssignedIssue::fromSearchItem(Value item, ProviderType provider)
{
    std::optional<qint64> number;
    std::optional<QString> title, updatedAt, htmlUrl, repositoryUrl;
    const bool isObject = hostjson::forEachField(item, [&](std::string_view key, Value value) {
        if (key == "number")
            number = hostjson::optInt(value);
        else if (key == "title")
            title = hostjson::optShownText(value);
        else if (key == "updated_at")
            updatedAt = hostjson::optString(value);
        else if (key == "html_url")
            htmlUrl = hostjson::optString(value);
        else if (key == "repository_url")
            repositoryUrl = hostjson::optString(value);
    });
    if (!isObject)
        throwNoObject();
    const QString apiUrl = repositoryUrl.value_or(QString());
    // The repository is what follows the last "/repos/", so the same segment earlier in the
    // address does no harm.
    const int reposAt = apiUrl.lastIndexOf(QStringLiteral("/repos/"));
    // 7 is the length of "/repos/": "…/repos/octo/app" gives "octo/app". Without that segment the
    // repository stays empty, which is no error.
    const QString repo = reposAt < 0 ? QString() : apiUrl.mid(reposAt + 7);
    return AssignedIssue(required(number, "number"), required(title, "title"), repo,
                         requiredTime(updatedAt, "updated_at"), required(htmlUrl, "html_url"),
                         provider);
}

// Works like the merge request reader, but issue references use "#" as in "group/app#12", so that
// marker is passed on. A missing title becomes an empty one; number, update time and some source
// for the project are required.
AssignedIssue AssignedIssue::fromGitLab(Value issue, const QString &webPathPrefix)
{
    std::optional<qint64> iid, projectId;
    std::optional<QString> title, updatedAt, url, project;
    const bool isObject = hostjson::forEachField(issue, [&](std::string_view key, Value value) {
        if (key == "iid")
            iid = hostjson::optInt(value);
        else if (key == "references")
            project = gitLabProjectOf(value, QLatin1Char('#'));
        else if (key == "project_id")
            projectId = hostjson::optInt(value);
        else if (key == "title")
            title = hostjson::optShownText(value);
        else if (key == "updated_at")
            updatedAt = hostjson::optString(value);
        else if (key == "web_url")
            url = hostjson::optString(value);
    });
    if (!isObject)
        throwNoObject();
    const QString webUrl = url.value_or(QString());
    return AssignedIssue(required(iid, "iid"), title.value_or(QString()),
                         gitLabProject(project, webUrl, webPathPrefix, projectId),
                         requiredTime(updatedAt, "updated_at"), webUrl, ProviderType::gitlab);
}

QString AssignedIssue::repoShortName() const
{
    return repoShortNameOf(m_repo);
}

// ---- ProjectBoardItem ----

ProjectBoardItem::ProjectBoardItem(QString title, QString repo, QString typename_,
                                   std::optional<QString> status, QString url)
    : m_title(std::move(title))
    , m_repo(std::move(repo))
    , m_typename(std::move(typename_))
    , m_status(std::move(status))
    , m_url(std::move(url))
{}

// Does not throw for missing members or for content that is no object: null content gives an item
// with empty texts, the type "Issue" and the given status.
ProjectBoardItem ProjectBoardItem::fromContent(Value content, std::optional<QString> status,
                                               GraphQLNodeFacts *facts)
{
    GraphQLNodeFacts read;
    std::optional<QString> title, repo, url;
    hostjson::forEachField(content, [&](std::string_view key, Value value) {
        if (key == "number")
            read.hasNumber = !hostjson::isNull(value);
        else if (key == "title")
            title = hostjson::optShownText(value);
        else if (key == "url")
            url = hostjson::optString(value);
        else if (key == "__typename")
            read.typeName = hostjson::optString(value);
        else if (key == "state")
            read.state = hostjson::optString(value);
        else if (key == "repository")
            repo = hostjson::memberString(value, "nameWithOwner");
    });
    // Only the number's presence, the type and the state are gathered here; the remaining facts
    // keep their initial values. The caller sees a missing type as missing, since the fallback
    // "Issue" goes into the item alone.
    if (facts)
        *facts = read;
    return ProjectBoardItem(title.value_or(QString()), repo.value_or(QString()),
                            read.typeName.value_or(QStringLiteral("Issue")), std::move(status),
                            url.value_or(QString()));
}

// Passing nullopt takes the status away.
ProjectBoardItem ProjectBoardItem::withStatus(std::optional<QString> status) const
{
    ProjectBoardItem copy = *this;
    copy.m_status = std::move(status);
    return copy;
}

QString ProjectBoardItem::repoShortName() const
{
    return repoShortNameOf(m_repo);
}

// ---- helpers ----

QString repoShortNameOf(const QString &repo)
{
    // "group/sub/app" gives "app". Without a slash lastIndexOf() returns -1, so the cut starts at
    // 0 and the whole text is kept, as for a bare project id.
    return repo.mid(repo.lastIndexOf(QLatin1Char('/')) + 1);
}

// With the prefix "/gitlab/", the path "/gitlab/group/app/-/issues/3" is first cut to
// "/group/app/-/issues/3"; the marker is then at 10, and the 9 characters after the leading slash
// are "group/app". An empty result means no project was found, and gitLabProject() goes on to the
// numeric id.
QString gitLabRepoFromWebUrl(const QString &webUrl, const QString &webPathPrefix)
{
    const QUrl url(webUrl, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    QString path = url.path();
    QString prefix = webPathPrefix;
    // Lets "/gitlab" and "/gitlab/" act alike; a prefix of "/" alone becomes empty and nothing is
    // cut.
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    // The slash added for the comparison keeps "/gitlab" from matching "/gitlab-tools/app". Only
    // the prefix itself is removed, so the path still starts with the slash that the last step
    // skips.
    if (!prefix.isEmpty() && path.startsWith(prefix + QLatin1Char('/')))
        path = path.mid(prefix.size());
    const int marker = path.indexOf(QStringLiteral("/-/"));
    // Rejects a missing marker (-1) and the positions 0 and 1, where no character of a project
    // path would be left between the leading slash and the marker.
    if (marker <= 1)
        return {};
    return path.mid(1, marker - 1);
}

} // namespace quillbay
