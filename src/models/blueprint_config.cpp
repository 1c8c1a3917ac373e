#include "models/blueprint_config.h"

#include "models/json_util.h"

namespace quillbay {

BlueprintConfig::BlueprintConfig(QString blueprintRepo, QString blueprintBranch,
                                 std::optional<QString> blueprintAccountId,
                                 QStringList protectedPaths)
    : m_blueprintRepo(std::move(blueprintRepo))
    , m_blueprintBranch(std::move(blueprintBranch))
    , m_blueprintAccountId(std::move(blueprintAccountId))
    , m_protectedPaths(std::move(protectedPaths))
{}

BlueprintConfig BlueprintConfig::fromJson(const Json &object)
{
    BlueprintConfig config;
    config.m_blueprintRepo = json::stringOr(object, "blueprintRepo");
    config.m_blueprintBranch = json::stringOr(object, "blueprintBranch", QStringLiteral("main"));
    config.m_blueprintAccountId = json::optString(object, "blueprintAccountId");
    if (const Json *paths = json::optArray(object, "protectedPaths"))
        for (const Json &path : *paths)
            if (path.is_string())
                config.m_protectedPaths.append(
                    json::toQString(path.get_ref<const std::string &>()));
    return config;
}

BlueprintConfig::Json BlueprintConfig::toJson() const
{
    Json object = Json::object();
    object["blueprintRepo"] = json::toStd(m_blueprintRepo);
    object["blueprintBranch"] = json::toStd(m_blueprintBranch);
    if (m_blueprintAccountId)
        object["blueprintAccountId"] = json::toStd(*m_blueprintAccountId);
    Json paths = Json::array();
    for (const QString &path : m_protectedPaths)
        paths.push_back(json::toStd(path));
    object["protectedPaths"] = std::move(paths);
    return object;
}

bool BlueprintConfig::isConfigured() const
{
    return !m_blueprintRepo.trimmed().isEmpty() && !m_protectedPaths.isEmpty();
}

BlueprintConfig BlueprintConfig::copyWith(std::optional<QString> blueprintRepo,
                                          std::optional<QString> blueprintBranch,
                                          std::optional<QString> blueprintAccountId,
                                          std::optional<QStringList> protectedPaths,
                                          bool clearAccountId) const
{
    BlueprintConfig copy = *this;
    if (blueprintRepo)
        copy.m_blueprintRepo = std::move(*blueprintRepo);
    if (blueprintBranch)
        copy.m_blueprintBranch = std::move(*blueprintBranch);
    if (blueprintAccountId)
        copy.m_blueprintAccountId = std::move(blueprintAccountId);
    if (clearAccountId)
        copy.m_blueprintAccountId.reset();
    if (protectedPaths)
        copy.m_protectedPaths = std::move(*protectedPaths);
    return copy;
}

} // namespace quillbay
