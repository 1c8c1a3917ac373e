#pragma once

#include "models/account_config.h"
#include "models/host_json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillbay {

enum class CiState { unknown, pending, running, success, failure, cancelled };

// Aggregated CI result of one request head.
class CiStatus
{
public:
    // The unknown status.
    CiStatus();
    CiStatus(CiState state, qint64 total, qint64 failed,
             std::optional<QString> webUrl = std::nullopt);

    // The value for missing information: unknown, no checks, no page.
    static const CiStatus &unknownStatus();

    CiState state() const { return m_state; }
    qint64 total() const { return m_total; }
    qint64 failed() const { return m_failed; }
    const std::optional<QString> &webUrl() const { return m_webUrl; }

    // Short German text of the state, the same in every interface language.
    QString label() const;

    bool operator==(const CiStatus &other) const = default;

private:
    CiState m_state;
    qint64 m_total;
    qint64 m_failed;
    std::optional<QString> m_webUrl;
};

// What a GraphQL node says beside a record's fields, read in the same pass: its type, its
// state, and whether it carries a number at all (withheld entries and drafts carry none).
struct GraphQLNodeFacts
{
    std::optional<QString> typeName;
    std::optional<QString> state;
    bool hasNumber = false;
    // Neither an object nor null (which stands for a withheld entry).
    bool malformed = false;
    // Whom the review is requested of ("reviewRequests"): the users' logins, and how many
    // teams.
    QStringList requestedUsers;
    qint64 requestedTeams = 0;
    // Asked of one of the user's teams and not of login in person.
    bool teamRequestOnly(const QString &login) const;
};

// A pull request (GitHub) or merge request (GitLab) waiting in an inbox.
class ReviewRequest
{
public:
    ReviewRequest(qint64 number, QString title, QString repo, QString author, QDateTime createdAt,
                  QDateTime updatedAt, QString url, QStringList labels, bool isDraft,
                  qint64 approvalCount, std::optional<QString> approvedBy, bool fromBoard,
                  ProviderType provider, std::optional<QString> headSha = std::nullopt,
                  std::optional<QString> baseSha = std::nullopt,
                  std::optional<QString> startSha = std::nullopt);

    // From a GraphQL PullRequest node. Throws ServiceError when "number", "createdAt" or
    // "updatedAt" is missing or of the wrong type; facts, when given, are filled first.
    static ReviewRequest fromGraphQL(hostjson::Value node, bool fromBoard = false,
                                     GraphQLNodeFacts *facts = nullptr);
    // From a GitLab merge request object. The project path comes from "references" →
    // "full", else from "web_url" (webPathPrefix is the path of a GitLab instance that
    // lives below the host root, "/gitlab", empty otherwise), else the numeric
    // "project_id". Throws like fromGraphQL for "iid", "created_at" and "updated_at", and
    // when none of the three names the project.
    static ReviewRequest fromGitLab(hostjson::Value mergeRequest,
                                    const QString &webPathPrefix = {});

    ReviewRequest withHeadSha(std::optional<QString> sha) const;
    // A copy with the approvals read apart from the request (GitLab answers them on a
    // page of their own).
    ReviewRequest withApprovals(qint64 count, std::optional<QString> firstApprover) const;
    ReviewRequest withTeamRequestOnly(bool teamOnly) const;

    // Duration from createdAt to now (or to the given instant) in milliseconds.
    qint64 ageMs(const QDateTime &now = QDateTime::currentDateTimeUtc()) const;
    // "3d", "5h" or "40m".
    QString ageLabel(const QDateTime &now = QDateTime::currentDateTimeUtc()) const;
    QString repoShortName() const;
    // "{repo}#{number}": identifies a request across refreshes ("{url}#{number}" when
    // the host named no repository). Made once with the record.
    const QString &key() const { return m_key; }
    // "{repo}#{number}@{headSha}": CI statuses are stored under it.
    const QString &ciKey() const { return m_ciKey; }

    qint64 number() const { return m_number; }
    const QString &title() const { return m_title; }
    const QString &repo() const { return m_repo; }
    const QString &author() const { return m_author; }
    const QDateTime &createdAt() const { return m_createdAt; }
    const QDateTime &updatedAt() const { return m_updatedAt; }
    const QString &url() const { return m_url; }
    const QStringList &labels() const { return m_labels; }
    bool isDraft() const { return m_isDraft; }
    qint64 approvalCount() const { return m_approvalCount; }
    const std::optional<QString> &approvedBy() const { return m_approvedBy; }
    bool fromBoard() const { return m_fromBoard; }
    ProviderType provider() const { return m_provider; }
    const std::optional<QString> &headSha() const { return m_headSha; }
    const std::optional<QString> &baseSha() const { return m_baseSha; }
    const std::optional<QString> &startSha() const { return m_startSha; }
    // The review was asked of a team the user is in, not of the user in person.
    bool teamRequestOnly() const { return m_teamRequestOnly; }

    bool operator==(const ReviewRequest &other) const = default;

private:
    qint64 m_number;
    QString m_title;
    QString m_repo;
    QString m_author;
    QDateTime m_createdAt;
    QDateTime m_updatedAt;
    QString m_url;
    QStringList m_labels;
    bool m_isDraft;
    qint64 m_approvalCount;
    std::optional<QString> m_approvedBy;
    bool m_fromBoard;
    ProviderType m_provider;
    std::optional<QString> m_headSha;
    std::optional<QString> m_baseSha;
    std::optional<QString> m_startSha;
    bool m_teamRequestOnly = false;
    QString m_key;
    QString m_ciKey;

    void makeKeys();
};

// An issue assigned to the user.
class AssignedIssue
{
public:
    AssignedIssue(qint64 number, QString title, QString repo, QDateTime updatedAt, QString url,
                  ProviderType provider);

    // From a GitHub search result item. Throws ServiceError when "number", "title",
    // "updated_at" or "html_url" is missing or of the wrong type.
    static AssignedIssue fromSearchItem(hostjson::Value item,
                                        ProviderType provider = ProviderType::github);
    // From a GitLab issue object, its project found as for merge requests; throws for a
    // missing "iid" or "updated_at" and when nothing names the project.
    static AssignedIssue fromGitLab(hostjson::Value issue, const QString &webPathPrefix = {});

    QString repoShortName() const;

    qint64 number() const { return m_number; }
    const QString &title() const { return m_title; }
    const QString &repo() const { return m_repo; }
    const QDateTime &updatedAt() const { return m_updatedAt; }
    const QString &url() const { return m_url; }
    ProviderType provider() const { return m_provider; }

    bool operator==(const AssignedIssue &other) const = default;

private:
    qint64 m_number;
    QString m_title;
    QString m_repo;
    QDateTime m_updatedAt;
    QString m_url;
    ProviderType m_provider;
};

// One item of a GitHub project board.
class ProjectBoardItem
{
public:
    ProjectBoardItem(QString title, QString repo, QString typename_, std::optional<QString> status,
                     QString url);

    // From the item's "content" object and the status found in its field values.
    static ProjectBoardItem fromContent(hostjson::Value content, std::optional<QString> status,
                                        GraphQLNodeFacts *facts = nullptr);
    ProjectBoardItem withStatus(std::optional<QString> status) const;

    bool isPr() const { return m_typename == QLatin1String("PullRequest"); }
    QString repoShortName() const;

    const QString &title() const { return m_title; }
    const QString &repo() const { return m_repo; }
    const QString &typeName() const { return m_typename; }
    const std::optional<QString> &status() const { return m_status; }
    const QString &url() const { return m_url; }

    bool operator==(const ProjectBoardItem &other) const = default;

private:
    QString m_title;
    QString m_repo;
    QString m_typename;
    std::optional<QString> m_status;
    QString m_url;
};

// The last "/"-separated segment of a repository name.
QString repoShortNameOf(const QString &repo);

// The project path of a GitLab web URL: the part of its path between the leading slash
// (after the instance's own path prefix) and the first "/-/"; empty when there is none.
QString gitLabRepoFromWebUrl(const QString &webUrl, const QString &webPathPrefix = {});

} // namespace quillbay
