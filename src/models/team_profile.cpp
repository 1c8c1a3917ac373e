/*
 * Reads and writes a team's review profile and its lessons as JSON and builds changed copies of a
 * profile. Both fromJson functions go through the small read helpers, which treat a missing or
 * null key as absent and turn a wrong type into a ServiceError that names the key. The toJson
 * functions write the same keys back, leaving out some that are empty. copyWith works on a copy,
 * so the profile it is called on stays as it was.
 */
#include "models/team_profile.h"

#include "models/json_util.h"
#include "models/service_error.h"

#include <QRegularExpression>

#include <limits>

namespace quillbay {

namespace {

using Json = nlohmann::ordered_json;

// Being noreturn, it lets the readers go on after the check as if the type were right, without an
// else branch.
[[noreturn]] void throwWrongType(const char *key)
{
    throw ServiceError(
        QStringLiteral("Ungültiger Wert für \"%1\" im Team-Profil").arg(QLatin1String(key)));
}

// The value under key, or nullptr when it is missing or null.
const Json *present(const Json &object, const char *key)
{
    // The returned pointer leads into object, so it must not outlive it or a change to it.
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// An empty text comes back as an empty QString, not as nullopt; only a missing or null key gives
// nullopt.
std::optional<QString> readText(const Json &object, const char *key)
{
    const Json *value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throwWrongType(key);
    return json::toQString(value->get_ref<const std::string &>());
}

// A null in place of the list gives an empty list, but a null inside it is no string and throws.
// One bad entry rejects the whole list.
QStringList readTexts(const Json &object, const char *key)
{
    const Json *value = present(object, key);
    if (!value)
        return {};
    if (!value->is_array())
        throwWrongType(key);
    QStringList texts;
    for (const Json &entry : *value) {
        if (!entry.is_string())
            throwWrongType(key);
        texts.append(json::toQString(entry.get_ref<const std::string &>()));
    }
    return texts;
}

// Starts from Json::array() so that an empty list is written as [] and not as null, the value of a
// default-made Json.
Json textArray(const QStringList &texts)
{
    Json array = Json::array();
    for (const QString &text : texts)
        array.push_back(text.toStdString());
    return array;
}

// Treats nullopt and an empty text alike: neither gets a key, so an empty text is read back as
// nullopt.
void putIfNotEmpty(Json &object, const char *key, const std::optional<QString> &text)
{
    if (text && !text->isEmpty())
        object[key] = text->toStdString();
}

// Local time as written by toJson; longer fractions are cut to milliseconds, and a zone
// designator written by another program is honoured.
std::optional<QDateTime> parseLocalTime(QString text)
{
    // Keeps the point and three digits and drops the rest: "10:15:30.123456Z" becomes
    // "10:15:30.123Z". This cuts and does not round, and the zone designator after the digits
    // survives.
    static const QRegularExpression longFraction(QStringLiteral(R"((\.\d{3})\d+)"));
    text.replace(longFraction, QStringLiteral("\\1"));
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

// For plain fields. With an optional field T would be deduced in two different ways, so the
// overload below takes those calls.
template<typename T> void assign(T &field, const std::optional<T> &change)
{
    if (change)
        field = *change;
}

// An unset change means "keep", so this can fill or replace an optional field but not set it back
// to nullopt.
template<typename T> void assign(std::optional<T> &field, const std::optional<T> &change)
{
    if (change)
        field = *change;
}

} // namespace

ReviewLesson::ReviewLesson(QString prTitle, QString prRepo, QString diffContext, QString reviewText,
                           QDateTime learnedAt)
    : m_prTitle(std::move(prTitle))
    , m_prRepo(std::move(prRepo))
    , m_diffContext(std::move(diffContext))
    , m_reviewText(std::move(reviewText))
    , m_learnedAt(std::move(learnedAt))
{}

ReviewLesson ReviewLesson::fromJson(const Json &object)
{
    if (!object.is_object())
        throwWrongType("review_lessons");
    // A learned_at that is no string throws, while a string that is no valid time falls back to
    // the current time like a missing one. Such a lesson gets a new time on each load until it is
    // saved.
    const auto learnedAt = readText(object, "learned_at");
    return ReviewLesson(readText(object, "pr_title").value_or(QString()),
                        readText(object, "pr_repo").value_or(QString()),
                        readText(object, "diff_context").value_or(QString()),
                        readText(object, "review_text").value_or(QString()),
                        (learnedAt ? parseLocalTime(*learnedAt) : std::nullopt)
                            .value_or(QDateTime::currentDateTime()));
}

Json ReviewLesson::toJson() const
{
    Json object = Json::object();
    object["pr_title"] = m_prTitle.toStdString();
    object["pr_repo"] = m_prRepo.toStdString();
    object["diff_context"] = m_diffContext.toStdString();
    object["review_text"] = m_reviewText.toStdString();
    // Converted to local time first, because the pattern writes no zone and parseLocalTime takes a
    // text without one as local. Without the conversion a time held in UTC would come back shifted
    // by the local offset.
    object["learned_at"] =
        m_learnedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString();
    return object;
}

TeamProfile TeamProfile::fromJson(const Json &object)
{
    if (!object.is_object())
        throwWrongType("team_profile");
    TeamProfile profile;
    // Missing texts become an empty string for the plain fields and nullopt for the optional ones;
    // the model name falls back to its default instead.
    profile.m_teamName = readText(object, "team_name").value_or(QString());
    profile.m_description = readText(object, "description");
    profile.m_languages = readTexts(object, "languages");
    profile.m_namingConventions = readText(object, "naming_conventions");
    profile.m_architecturePatterns = readText(object, "architecture_patterns");
    profile.m_reviewFocusAreas = readTexts(object, "review_focus_areas");
    profile.m_codeCommitments = readTexts(object, "code_commitments");
    profile.m_forbiddenPatterns = readText(object, "forbidden_patterns");
    profile.m_additionalContext = readText(object, "additional_context");
    profile.m_baseModel = readText(object, "base_model").value_or(QString());
    profile.m_customModelName = readText(object, "custom_model_name").value_or(defaultModelName());
    if (const Json *lessons = present(object, "review_lessons")) {
        if (!lessons->is_array())
            throwWrongType("review_lessons");
        // One lesson of the wrong type makes the whole profile fail to load, since the exception
        // passes through here.
        for (const Json &lesson : *lessons)
            profile.m_reviewLessons.append(ReviewLesson::fromJson(lesson));
    }
    if (const Json *version = present(object, "model_version")) {
        if (!version->is_number_integer())
            throwWrongType("model_version");
        // Read as 64 bits so the range can be checked before narrowing to int: 2147483648 is
        // refused instead of wrapping to a negative version. An unsigned value too large for
        // qint64 turns negative here and is caught by the same check. A number written as 3.0 has
        // already failed the integer test.
        const qint64 value = version->get<qint64>();
        if (value < 0 || value > std::numeric_limits<int>::max())
            throwWrongType("model_version");
        profile.m_modelVersion = int(value);
    }
    return profile;
}

Json TeamProfile::toJson() const
{
    // ordered_json keeps keys in the order they are added, so the order of these statements is the
    // order in the written object.
    Json object = Json::object();
    object["team_name"] = m_teamName.toStdString();
    putIfNotEmpty(object, "description", m_description);
    object["languages"] = textArray(m_languages);
    putIfNotEmpty(object, "naming_conventions", m_namingConventions);
    putIfNotEmpty(object, "architecture_patterns", m_architecturePatterns);
    object["review_focus_areas"] = textArray(m_reviewFocusAreas);
    // Left out when empty, as are the lessons below, whereas languages and review_focus_areas are
    // written even as []. readTexts gives an empty list for both forms.
    if (!m_codeCommitments.isEmpty())
        object["code_commitments"] = textArray(m_codeCommitments);
    putIfNotEmpty(object, "forbidden_patterns", m_forbiddenPatterns);
    putIfNotEmpty(object, "additional_context", m_additionalContext);
    object["base_model"] = m_baseModel.toStdString();
    object["custom_model_name"] = m_customModelName.toStdString();
    if (!m_reviewLessons.isEmpty()) {
        Json lessons = Json::array();
        for (const ReviewLesson &lesson : m_reviewLessons)
            lessons.push_back(lesson.toJson());
        object["review_lessons"] = std::move(lessons);
    }
    object["model_version"] = m_modelVersion;
    return object;
}

TeamProfile TeamProfile::copyWith(const Changes &changes) const
{
    // Each field of Changes needs its own line below; one added to the struct but not here would
    // be ignored silently.
    TeamProfile copy = *this;
    assign(copy.m_teamName, changes.teamName);
    assign(copy.m_description, changes.description);
    assign(copy.m_languages, changes.languages);
    assign(copy.m_namingConventions, changes.namingConventions);
    assign(copy.m_architecturePatterns, changes.architecturePatterns);
    assign(copy.m_reviewFocusAreas, changes.reviewFocusAreas);
    assign(copy.m_codeCommitments, changes.codeCommitments);
    assign(copy.m_forbiddenPatterns, changes.forbiddenPatterns);
    assign(copy.m_additionalContext, changes.additionalContext);
    assign(copy.m_baseModel, changes.baseModel);
    assign(copy.m_customModelName, changes.customModelName);
    assign(copy.m_reviewLessons, changes.reviewLessons);
    assign(copy.m_modelVersion, changes.modelVersion);
    return copy;
}

} // namespace quillbay
