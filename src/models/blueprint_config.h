#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace quillbay {

// Which repository and branch hold the approved versions of the protected files, which
// account reads them (none: the account active at check time) and the protected paths
// as glob patterns in the user's order.
class BlueprintConfig
{
public:
    using Json = nlohmann::ordered_json;

    BlueprintConfig() = default;
    BlueprintConfig(QString blueprintRepo, QString blueprintBranch,
                    std::optional<QString> blueprintAccountId, QStringList protectedPaths);

    // Missing keys or values of another type keep their defaults.
    static BlueprintConfig fromJson(const Json &object);
    Json toJson() const;

    const QString &blueprintRepo() const { return m_blueprintRepo; }
    const QString &blueprintBranch() const { return m_blueprintBranch; }
    const std::optional<QString> &blueprintAccountId() const { return m_blueprintAccountId; }
    const QStringList &protectedPaths() const { return m_protectedPaths; }

    bool isConfigured() const;

    // Omitted values keep the old ones; clearAccountId drops the account id whatever
    // blueprintAccountId says.
    BlueprintConfig copyWith(std::optional<QString> blueprintRepo = std::nullopt,
                             std::optional<QString> blueprintBranch = std::nullopt,
                             std::optional<QString> blueprintAccountId = std::nullopt,
                             std::optional<QStringList> protectedPaths = std::nullopt,
                             bool clearAccountId = false) const;

    bool operator==(const BlueprintConfig &other) const = default;

private:
    QString m_blueprintRepo;
    QString m_blueprintBranch = QStringLiteral("main");
    std::optional<QString> m_blueprintAccountId;
    QStringList m_protectedPaths;
};

} // namespace quillbay
