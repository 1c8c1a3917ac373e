/*
 * Holds how a team wants its code reviewed, along with review comments kept as examples. Both
 * classes are values without setters: a profile starts as the default or from fromJson, and a
 * changed one comes from copyWith with the fields to replace. toJson gives the form that fromJson
 * reads. Equality compares every member, so two profiles that differ just in a lesson or in the
 * model version are unequal.
 */
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace quillbay {

// One review comment the user marked as exemplary, with the request it was about.
class ReviewLesson
{
public:
    ReviewLesson(QString prTitle, QString prRepo, QString diffContext, QString reviewText,
                 QDateTime learnedAt);

    // Throws ServiceError when a value has the wrong JSON type.
    static ReviewLesson fromJson(const nlohmann::ordered_json &object);
    // Writes all five keys, empty texts included, and the time as local time with milliseconds and
    // no zone.
    nlohmann::ordered_json toJson() const;

    const QString &prTitle() const { return m_prTitle; }
    const QString &prRepo() const { return m_prRepo; }
    const QString &diffContext() const { return m_diffContext; }
    const QString &reviewText() const { return m_reviewText; }
    const QDateTime &learnedAt() const { return m_learnedAt; }

    // QDateTime compares moments, so the same instant held in UTC and in local time counts as
    // equal.
    bool operator==(const ReviewLesson &other) const = default;

private:
    QString m_prTitle;
    QString m_prRepo;
    QString m_diffContext;
    QString m_reviewText;
    QDateTime m_learnedAt;
};

// How the user's team wants code reviewed; the source of the custom review model.
class TeamProfile
{
public:
    static constexpr int maxLessons = 50;
    // Used both for a profile made by default and by fromJson when the key is missing or null, so
    // the two agree.
    static QString defaultModelName() { return QStringLiteral("tarvel-team"); }

    // The fields a copyWith changes; an unset field keeps its value.
    struct Changes
    {
        std::optional<QString> teamName{};
        // Here and in the other optional texts, unset means "unchanged". A caller who wants to
        // clear such a field sets an empty text, which toJson then leaves out.
        std::optional<QString> description{};
        std::optional<QStringList> languages{};
        std::optional<QString> namingConventions{};
        std::optional<QString> architecturePatterns{};
        std::optional<QStringList> reviewFocusAreas{};
        std::optional<QStringList> codeCommitments{};
        std::optional<QString> forbiddenPatterns{};
        std::optional<QString> additionalContext{};
        std::optional<QString> baseModel{};
        std::optional<QString> customModelName{};
        std::optional<QList<ReviewLesson>> reviewLessons{};
        std::optional<int> modelVersion{};
    };

    TeamProfile() = default;

    // Throws ServiceError when a value has the wrong JSON type.
    static TeamProfile fromJson(const nlohmann::ordered_json &object);
    // A profile holding an empty optional text does not compare equal to its own round trip,
    // because that text comes back as nullopt.
    nlohmann::ordered_json toJson() const;

    TeamProfile copyWith(const Changes &changes) const;

    const QString &teamName() const { return m_teamName; }
    // May hold an empty text as well as nullopt, so readers should check for both.
    const std::optional<QString> &description() const { return m_description; }
    const QStringList &languages() const { return m_languages; }
    const std::optional<QString> &namingConventions() const { return m_namingConventions; }
    const std::optional<QString> &architecturePatterns() const { return m_architecturePatterns; }
    const QStringList &reviewFocusAreas() const { return m_reviewFocusAreas; }
    const QStringList &codeCommitments() const { return m_codeCommitments; }
    const std::optional<QString> &forbiddenPatterns() const { return m_forbiddenPatterns; }
    const std::optional<QString> &additionalContext() const { return m_additionalContext; }
    const QString &baseModel() const { return m_baseModel; }
    const QString &customModelName() const { return m_customModelName; }
    const QList<ReviewLesson> &reviewLessons() const { return m_reviewLessons; }
    int modelVersion() const { return m_modelVersion; }

    bool operator==(const TeamProfile &other) const = default;

private:
    QString m_teamName;
    std::optional<QString> m_description;
    QStringList m_languages;
    std::optional<QString> m_namingConventions;
    std::optional<QString> m_architecturePatterns;
    QStringList m_reviewFocusAreas;
    QStringList m_codeCommitments;
    std::optional<QString> m_forbiddenPatterns;
    std::optional<QString> m_additionalContext;
    QString m_baseModel;
    QString m_customModelName = defaultModelName();
    // Order is kept in both directions between the JSON array and this list.
    QList<ReviewLesson> m_reviewLessons;
    // Stays 0 when the JSON has no version. fromJson admits 0 up to the largest int; copyWith
    // takes the given value unchecked.
    int m_modelVersion = 0;
};

} // namespace quillbay
