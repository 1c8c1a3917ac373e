/*
 * Turns a hosting account into its stored JSON form and back, and derives the GitLab API address
 * from it. Reading takes a token along if the object still holds one, while writing leaves it out,
 * so a loaded account may need its token put back through withToken(). Accounts aren't edited in
 * place: the with... methods return a changed copy and leave the original as it was.
 */
#include "models/account_config.h"

#include "models/json_util.h"
#include "models/service_error.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace quillbay {

namespace {
const QString publicGitLab = QStringLiteral("https://gitlab.com");
}

// The names written here are read back by fromJson(), which compares against the same "gitlab"
// text, so both must change together.
QString providerTypeName(ProviderType type)
{
    return type == ProviderType::gitlab ? QStringLiteral("gitlab") : QStringLiteral("github");
}

AccountConfig::AccountConfig(QString id, QString alias, ProviderType provider, QString token,
                             std::optional<QString> baseUrl, std::optional<QString> orgLogin,
                             std::optional<qint64> projectNumber,
                             std::optional<QString> boardStatusFilter)
    : m_id(std::move(id))
    , m_alias(std::move(alias))
    , m_provider(provider)
    , m_token(std::move(token))
    , m_baseUrl(std::move(baseUrl))
    , m_orgLogin(std::move(orgLogin))
    , m_projectNumber(projectNumber)
    , m_boardStatusFilter(std::move(boardStatusFilter))
{}

QString AccountConfig::newId()
{
    // QRandomGenerator::system() draws from the operating system's secure source.
    QString id;
    // Eight draws of 0 to 255, each padded to two hex digits, give an id of exactly 16 characters.
    // Without the padding a draw of 10 would add "a" instead of "0a" and the length would vary.
    for (int i = 0; i < 8; ++i)
        id += QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(256), 2, 16,
                                       QLatin1Char('0'));
    return id;
}

AccountConfig AccountConfig::fromJson(const nlohmann::ordered_json &object)
{
    const auto id = json::optString(object, "id");
    const auto alias = json::optString(object, "alias");
    if (!id || !alias)
        throw ServiceError(QStringLiteral("Account ohne \"id\" oder \"alias\""));
    // A missing or unknown provider is not an error: anything but "gitlab" loads as GitHub.
    const auto provider = json::optString(object, "provider") == QStringLiteral("gitlab")
                              ? ProviderType::gitlab
                              : ProviderType::github;
    // An object without a token yields an account with an empty token, not a failure.
    return AccountConfig(*id, *alias, provider, legacyTokenOf(object).value_or(QString()),
                         json::optString(object, "base_url"), json::optString(object, "org_login"),
                         json::optInt(object, "project_number"),
                         json::optString(object, "board_status_filter"));
}

std::optional<QString> AccountConfig::legacyTokenOf(const nlohmann::ordered_json &object)
{
    return json::optString(object, "token");
}

nlohmann::ordered_json AccountConfig::toJson() const
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["id"] = m_id.toStdString();
    object["alias"] = m_alias.toStdString();
    object["provider"] = providerTypeName(m_provider).toStdString();
    // An empty base URL is left out like an unset one, so it comes back as unset after loading.
    // The other optional fields are written even when empty.
    if (m_baseUrl && !m_baseUrl->isEmpty())
        object["base_url"] = m_baseUrl->toStdString();
    if (m_orgLogin)
        object["org_login"] = m_orgLogin->toStdString();
    if (m_projectNumber)
        object["project_number"] = *m_projectNumber;
    if (m_boardStatusFilter)
        object["board_status_filter"] = m_boardStatusFilter->toStdString();
    return object;
}

QString AccountConfig::gitLabApiUrl() const
{
    // Strips all slashes at the end, so that a base ending in "/git//" becomes "/git/api/v4"
    // without a doubled slash.
    static const QRegularExpression trailingSlashes(QStringLiteral("/+$"));
    QString base = m_baseUrl && !m_baseUrl->isEmpty() ? *m_baseUrl : publicGitLab;
    base.remove(trailingSlashes);
    return base + QStringLiteral("/api/v4");
}

AccountConfig AccountConfig::withToken(QString token) const
{
    AccountConfig copy = *this;
    copy.m_token = std::move(token);
    return copy;
}

AccountConfig AccountConfig::withBoardFilter(std::optional<QString> filter) const
{
    AccountConfig copy = *this;
    copy.m_boardStatusFilter = std::move(filter);
    return copy;
}

AccountConfig AccountConfig::withProjectConfig(std::optional<QString> owner,
                                               std::optional<qint64> number) const
{
    AccountConfig copy = *this;
    copy.m_orgLogin = std::move(owner);
    copy.m_projectNumber = number;
    // The status filter was chosen for the former project's board, so it is dropped, even if owner
    // and number stay the same. To keep a filter, call withBoardFilter() after this method.
    copy.m_boardStatusFilter.reset();
    return copy;
}

} // namespace quillbay
