#pragma once

#include "models/team_profile.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quillbay {

// The team profile, stored on every change, and the custom review model built from it
// on the Ollama server.
class TrainingState : public QObject
{
    Q_OBJECT
public:
    // A take-over that would replace what the profile holds, waiting for the user's yes.
    struct TakeOverQuestion
    {
        QString modelName;
        // Lessons of the current profile the model's profile does not hold.
        int droppedLessons = 0;
        // Filled fields of the current profile the model's profile would change.
        int replacedFields = 0;
    };

    explicit TrainingState(QObject *parent = nullptr);

    const TeamProfile &profile() const { return m_profile; }
    bool isLoaded() const { return m_loaded; }
    bool isBuilding() const { return m_building; }
    bool isLoadingModel() const { return m_loadingModel; }
    // Counts take-overs that replaced the profile wholesale: views holding copies of its
    // texts rebuild them when it changes.
    int profileRevision() const { return m_profileRevision; }
    QStringList buildLog() const { return m_buildLog; }
    bool buildSucceeded() const { return m_buildSucceeded; }
    const std::optional<QString> &buildError() const { return m_buildError; }
    bool canBuild() const;
    QString generatedModelfile() const;

    // Whether a model of that name is among the installed ones; the server lists an
    // untagged name as "name:latest".
    static bool isInstalled(const QString &name, const QStringList &installed);

    void updateProfile(const TeamProfile &profile);
    // Keeps the newest lessons up to the limit.
    void addReviewLesson(const ReviewLesson &lesson);
    QCoro::Task<void> buildModel(QString baseUrl);
    // Ignored while a build runs: the build's result would be applied to another model.
    // A model profile that would drop lessons or change filled fields is not applied but
    // asked about (takeOverQuestion); nothing changes until it is confirmed.
    QCoro::Task<void> loadModelFromOllama(QString modelName, QString baseUrl);
    const std::optional<TakeOverQuestion> &takeOverQuestion() const { return m_question; }
    void confirmTakeOver();
    void declineTakeOver();
    void clearLog();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> load();
    void store();
    void takeOverProfile(const TeamProfile &profile);

    TeamProfile m_profile;
    bool m_loaded = false;
    bool m_building = false;
    bool m_loadingModel = false;
    int m_profileRevision = 0;
    QStringList m_buildLog;
    bool m_buildSucceeded = false;
    std::optional<QString> m_buildError;
    // Counts edits, so a build can tell whether the profile changed while it ran.
    quint64 m_edits = 0;
    std::optional<TakeOverQuestion> m_question;
    // The profile a confirmed take-over puts in force.
    std::optional<TeamProfile> m_offered;
};

} // namespace quillbay
