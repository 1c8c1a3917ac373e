#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace quillbay {

enum class ProviderType { github, gitlab };

QString providerTypeName(ProviderType type);

// One connected hosting account. The token never goes into toJson(): it lives in the
// operating system's credential store.
class AccountConfig
{
public:
    AccountConfig(QString id, QString alias, ProviderType provider, QString token,
                  std::optional<QString> baseUrl = std::nullopt,
                  std::optional<QString> orgLogin = std::nullopt,
                  std::optional<qint64> projectNumber = std::nullopt,
                  std::optional<QString> boardStatusFilter = std::nullopt);

    static QString newId();

    // Throws ServiceError when "id" or "alias" is missing or not a text.
    static AccountConfig fromJson(const nlohmann::ordered_json &object);
    nlohmann::ordered_json toJson() const;

    // Only files written before tokens moved to the credential store carry one.
    static std::optional<QString> legacyTokenOf(const nlohmann::ordered_json &object);

    const QString &id() const { return m_id; }
    const QString &alias() const { return m_alias; }
    ProviderType provider() const { return m_provider; }
    const QString &token() const { return m_token; }
    const std::optional<QString> &baseUrl() const { return m_baseUrl; }
    const std::optional<QString> &orgLogin() const { return m_orgLogin; }
    const std::optional<qint64> &projectNumber() const { return m_projectNumber; }
    const std::optional<QString> &boardStatusFilter() const { return m_boardStatusFilter; }

    QString gitLabApiUrl() const;

    AccountConfig withToken(QString token) const;
    AccountConfig withBoardFilter(std::optional<QString> filter) const;
    AccountConfig withProjectConfig(std::optional<QString> owner,
                                    std::optional<qint64> number) const;

    bool operator==(const AccountConfig &other) const = default;

private:
    QString m_id;
    QString m_alias;
    ProviderType m_provider;
    QString m_token;
    std::optional<QString> m_baseUrl;
    std::optional<QString> m_orgLogin;
    std::optional<qint64> m_projectNumber;
    std::optional<QString> m_boardStatusFilter;
};

} // namespace quillbay
