#include "models/github_models.h"

#include "models/host_timestamp.h"
#include "models/json_util.h"
#include "models/service_error.h"

#include <QUrl>

namespace quillbay {

namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void throwMissing(std::string_view key)
{
    throw ServiceError(QStringLiteral("Ungültige Antwort: \"%1\" fehlt oder ist ungültig")
                           .arg(QLatin1String(key.data(), int(key.size()))));
}

qint64 requiredInt(const Json &object, std::string_view key)
{
    const auto value = json::optInt(object, key);
    if (!value)
        throwMissing(key);
    return *value;
}

QString requiredString(const Json &object, std::string_view key)
{
    const auto value = json::optString(object, key);
    if (!value)
        throwMissing(key);
    return *value;
}

QDateTime requiredTime(const Json &object, std::string_view key)
{
    const auto text = json::optString(object, key);
    const auto time = text ? parseHostTimestamp(*text) : std::nullopt;
    if (!time)
        throwMissing(key);
    return *time;
}

// A text one level down ("author" → "login"); empty when any step is missing.
std::optional<QString> nestedString(const Json &object, std::string_view outer,
                                    std::string_view inner)
{
    const Json *child = json::optObject(object, outer);
    return child ? json::optString(*child, inner) : std::nullopt;
}

std::optional<QString> nonEmpty(std::optional<QString> text)
{
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

void requireObject(const Json &value)
{
    if (!value.is_object())
        throw ServiceError(QStringLiteral("Ungültige Antwort: Objekt erwartet"));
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

const CiStatus &CiStatus::unknownStatus()
{
    static const CiStatus unknown;
    return unknown;
}

QString CiStatus::label() const
{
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
        if (m_failed < 1)
            return QStringLiteral("fehlgeschlagen");
        return QStringLiteral("%1/%2 fehlgeschlagen").arg(m_failed).arg(m_total);
    case CiState::cancelled:
        return QStringLiteral("abgebrochen");
    }
    return QStringLiteral("CI");
}

// ---- GitHubPullRequest ----

GitHubPullRequest::GitHubPullRequest(qint64 number, QString title, QString repo, QString author,
                                     QDateTime createdAt, QDateTime updatedAt, QString url,
                                     QStringList labels, bool isDraft, qint64 approvalCount,
                                     std::optional<QString> approvedBy, bool fromBoard,
                                     ProviderType provider, std::optional<QString> headSha,
                                     std::optional<QString> baseSha,
                                     std::optional<QString> startSha)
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
{}

GitHubPullRequest GitHubPullRequest::fromGraphQL(const Json &node, bool fromBoard)
{
    requireObject(node);
    QList<const Json *> approvals;
    if (const Json *reviews = json::optObject(node, "latestReviews"))
        if (const Json *nodes = json::optArray(*reviews, "nodes"))
            for (const Json &review : *nodes)
                if (json::optString(review, "state") == QStringLiteral("APPROVED"))
                    approvals.append(&review);

    QStringList labels;
    if (const Json *labelObject = json::optObject(node, "labels"))
        if (const Json *nodes = json::optArray(*labelObject, "nodes"))
            for (const Json &label : *nodes)
                if (const auto name = json::optString(label, "name"))
                    labels.append(*name);

    std::optional<QString> approvedBy;
    if (!approvals.isEmpty())
        approvedBy = nestedString(*approvals.first(), "author", "login");

    return GitHubPullRequest(
        requiredInt(node, "number"), json::stringOr(node, "title"),
        nestedString(node, "repository", "nameWithOwner").value_or(QString()),
        nestedString(node, "author", "login").value_or(QString()), requiredTime(node, "createdAt"),
        requiredTime(node, "updatedAt"), json::stringOr(node, "url"), labels,
        json::optBool(node, "isDraft").value_or(false), approvals.size(), approvedBy, fromBoard,
        ProviderType::github, json::optString(node, "headRefOid"),
        json::optString(node, "baseRefOid"));
}

GitHubPullRequest GitHubPullRequest::fromGitLab(const Json &mergeRequest,
                                                const QString &webPathPrefix)
{
    requireObject(mergeRequest);
    QStringList labels;
    if (const Json *list = json::optArray(mergeRequest, "labels"))
        for (const Json &label : *list) {
            if (label.is_string())
                labels.append(json::toQString(label.get_ref<const std::string &>()));
            else if (const auto name = json::optString(label, "name"))
                labels.append(*name);
        }

    const Json *diffRefs = json::optObject(mergeRequest, "diff_refs");
    auto headSha = diffRefs ? nonEmpty(json::optString(*diffRefs, "head_sha")) : std::nullopt;
    if (!headSha)
        headSha = json::optString(mergeRequest, "sha");
    const QString url = json::stringOr(mergeRequest, "web_url");

    return GitHubPullRequest(
        requiredInt(mergeRequest, "iid"), json::stringOr(mergeRequest, "title"),
        gitLabRepoFromWebUrl(url, webPathPrefix),
        nestedString(mergeRequest, "author", "username").value_or(QString()),
        requiredTime(mergeRequest, "created_at"), requiredTime(mergeRequest, "updated_at"), url,
        labels, json::optBool(mergeRequest, "draft").value_or(false), 0, std::nullopt, false,
        ProviderType::gitlab, headSha,
        diffRefs ? json::optString(*diffRefs, "base_sha") : std::nullopt,
        diffRefs ? json::optString(*diffRefs, "start_sha") : std::nullopt);
}

GitHubPullRequest GitHubPullRequest::withHeadSha(std::optional<QString> sha) const
{
    GitHubPullRequest copy = *this;
    copy.m_headSha = std::move(sha);
    return copy;
}

qint64 GitHubPullRequest::ageMs(const QDateTime &now) const
{
    return m_createdAt.msecsTo(now);
}

QString GitHubPullRequest::ageLabel(const QDateTime &now) const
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

QString GitHubPullRequest::repoShortName() const
{
    return repoShortNameOf(m_repo);
}

QString GitHubPullRequest::key() const
{
    return m_repo + QLatin1Char('#') + QString::number(m_number);
}

QString GitHubPullRequest::ciKey() const
{
    return key() + QLatin1Char('@') + m_headSha.value_or(QString());
}

// ---- GitHubIssue ----

GitHubIssue::GitHubIssue(qint64 number, QString title, QString repo, QDateTime updatedAt,
                         QString url, ProviderType provider)
    : m_number(number)
    , m_title(std::move(title))
    , m_repo(std::move(repo))
    , m_updatedAt(std::move(updatedAt))
    , m_url(std::move(url))
    , m_provider(provider)
{}

GitHubIssue GitHubIssue::fromSearchItem(const Json &item, ProviderType provider)
{
    requireObject(item);
    const QString repositoryUrl = json::stringOr(item, "repository_url");
    const int reposAt = repositoryUrl.lastIndexOf(QStringLiteral("/repos/"));
    const QString repo = reposAt < 0 ? QString() : repositoryUrl.mid(reposAt + 7);
    return GitHubIssue(requiredInt(item, "number"), requiredString(item, "title"), repo,
                       requiredTime(item, "updated_at"), requiredString(item, "html_url"),
                       provider);
}

GitHubIssue GitHubIssue::fromGitLab(const Json &issue, const QString &webPathPrefix)
{
    requireObject(issue);
    const QString url = json::stringOr(issue, "web_url");
    return GitHubIssue(requiredInt(issue, "iid"), json::stringOr(issue, "title"),
                       gitLabRepoFromWebUrl(url, webPathPrefix), requiredTime(issue, "updated_at"),
                       url, ProviderType::gitlab);
}

QString GitHubIssue::repoShortName() const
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

ProjectBoardItem ProjectBoardItem::fromContent(const Json &content, std::optional<QString> status)
{
    return ProjectBoardItem(
        json::stringOr(content, "title"),
        nestedString(content, "repository", "nameWithOwner").value_or(QString()),
        json::stringOr(content, "__typename", QStringLiteral("Issue")), std::move(status),
        json::stringOr(content, "url"));
}

QString ProjectBoardItem::repoShortName() const
{
    return repoShortNameOf(m_repo);
}

// ---- helpers ----

QString repoShortNameOf(const QString &repo)
{
    return repo.mid(repo.lastIndexOf(QLatin1Char('/')) + 1);
}

QString gitLabRepoFromWebUrl(const QString &webUrl, const QString &webPathPrefix)
{
    const QUrl url(webUrl, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    QString path = url.path();
    QString prefix = webPathPrefix;
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    if (!prefix.isEmpty() && path.startsWith(prefix + QLatin1Char('/')))
        path = path.mid(prefix.size());
    const int marker = path.indexOf(QStringLiteral("/-/"));
    if (marker <= 1)
        return {};
    return path.mid(1, marker - 1);
}

} // namespace quillbay
