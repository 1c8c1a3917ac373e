/*
 * Keeps one profile in memory that is in force at once, while writing it to the configuration runs
 * detached. Edits, builds and take-overs of a model's profile all change that one object, so an
 * edit counter tells suspended work whether the profile moved on meanwhile. Building and loading a
 * model exclude each other. The member coroutines check after their wait that the object still
 * exists before they touch it.
 */
#include "state/training_state.h"

#include "models/json_util.h"
#include "models/service_error.h"
#include "services/config_service.h"
#include "services/modelfile_service.h"
#include "services/ollama_service.h"
#include "services/start_detached.h"
#include "state/friendly_error.h"

#include <QPointer>

#include <algorithm>

namespace quillbay {

namespace {

const QString profileKey = QStringLiteral("team_profile");

// The tag is what follows the last ":" of the last path segment; without one the server
// means "latest".
QString withTag(const QString &name)
{
    // Searching behind the last slash keeps a port from passing for a tag: "host:5000/team/model"
    // becomes "host:5000/team/model:latest". Without a slash the index is -1, so the search starts
    // at 0.
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    return name.indexOf(QLatin1Char(':'), slash + 1) < 0 ? name + QStringLiteral(":latest") : name;
}

// The server keeps a license as one text or as a list of texts.
QCoro::Task<void> storeProfile(nlohmann::ordered_json profile)
{
    try {
        co_await ConfigService::setValue(profileKey, std::move(profile));
    } catch (const std::exception &) {
        // Not reported: the profile stays in force for this run.
    }
}

// Filled fields of the current profile that the offered one would change. The model name is
// the one the user picked; the version follows the model.
int replacedFields(const TeamProfile &current, const TeamProfile &offered)
{
    const auto textChanged = [](const std::optional<QString> &now,
                                const std::optional<QString> &then) {
        // Filling an empty field is no loss and does not count; a filled field that the offered
        // profile lacks does, because a set value differs from an absent one.
        return !now.value_or(QString()).isEmpty() && now != then;
    };
    const auto listChanged = [](const QStringList &now, const QStringList &then) {
        return !now.isEmpty() && now != then;
    };
    return int(textChanged(current.teamName(), offered.teamName())) +
           int(textChanged(current.description(), offered.description())) +
           int(listChanged(current.languages(), offered.languages())) +
           int(textChanged(current.namingConventions(), offered.namingConventions())) +
           int(textChanged(current.architecturePatterns(), offered.architecturePatterns())) +
           int(listChanged(current.reviewFocusAreas(), offered.reviewFocusAreas())) +
           int(listChanged(current.codeCommitments(), offered.codeCommitments())) +
           int(textChanged(current.forbiddenPatterns(), offered.forbiddenPatterns())) +
           int(textChanged(current.additionalContext(), offered.additionalContext())) +
           int(textChanged(current.baseModel(), offered.baseModel()));
}

int droppedLessons(const TeamProfile &current, const TeamProfile &offered)
{
    // Lessons are compared as whole values, so one that differs in any compared part counts as
    // dropped, while a changed order does not.
    return int(std::count_if(
        current.reviewLessons().begin(), current.reviewLessons().end(),
        [&](const ReviewLesson &lesson) { return !offered.reviewLessons().contains(lesson); }));
}

} // namespace

TrainingState::TrainingState(QObject *parent)
    : QObject(parent)
{
    startDetached(load(), this);
}

QCoro::Task<void> TrainingState::load()
{
    QPointer self(this);
    std::optional<TeamProfile> stored;
    try {
        if (const auto object = co_await ConfigService::getObject(profileKey))
            stored = TeamProfile::fromJson(*object);
    } catch (const std::exception &) {
        // An unreadable profile leaves the default in force.
    }
    if (!self)
        co_return;
    // An edit made before the file was read is newer than what it holds.
    if (stored && m_edits == 0)
        m_profile = *stored;
    // Set after a failed read or an absent profile too, so loaded means the attempt is over, not
    // that something was found.
    m_loaded = true;
    Q_EMIT changed();
}

void TrainingState::store()
{
    // The JSON is made here and handed over by value, so the detached write holds a snapshot that
    // later edits can't alter.
    startDetached(storeProfile(m_profile.toJson()), this);
}

bool TrainingState::canBuild() const
{
    return !m_profile.baseModel().isEmpty() && !m_profile.customModelName().isEmpty() &&
           !m_building && !m_loadingModel;
}

QString TrainingState::generatedModelfile() const
{
    return ModelfileService::generate(m_profile);
}

bool TrainingState::isInstalled(const QString &name, const QStringList &installed)
{
    if (name.isEmpty())
        return false;
    const QString wanted = withTag(name);
    return std::any_of(installed.begin(), installed.end(),
                       [&](const QString &model) { return withTag(model) == wanted; });
}

void TrainingState::updateProfile(const TeamProfile &profile)
{
    // An open question was about the profile before this edit.
    if (profile != m_profile) {
        m_question.reset();
        m_offered.reset();
    }
    m_profile = profile;
    ++m_edits;
    m_buildSucceeded = false;
    Q_EMIT changed();
    store();
}

void TrainingState::addReviewLesson(const ReviewLesson &lesson)
{
    // Works on a copy and drops from the front, where the oldest lessons are; updateProfile() then
    // does the counting, storing and signalling.
    QList<ReviewLesson> lessons = m_profile.reviewLessons();
    lessons.append(lesson);
    while (lessons.size() > TeamProfile::maxLessons)
        lessons.removeFirst();
    updateProfile(m_profile.copyWith({.reviewLessons = lessons}));
}

QCoro::Task<void> TrainingState::buildModel(QString baseUrl)
{
    if (!canBuild())
        co_return;
    QPointer self(this);
    // The raised version lives only in this copy until the server has accepted the model: with
    // version 3 in force, 4 is built, and a failed build leaves 3.
    const TeamProfile next = m_profile.copyWith({.modelVersion = m_profile.modelVersion() + 1});
    const quint64 editsAtStart = m_edits;
    // Set before the first wait, so canBuild() turns a second call away while this one is
    // suspended.
    m_building = true;
    m_buildLog.clear();
    m_buildSucceeded = false;
    m_buildError.reset();
    Q_EMIT changed();

    const auto service = OllamaService::create(baseUrl);
    // Holds the guarded pointer rather than this, since a progress line may arrive after the
    // object is gone.
    const OllamaService::StatusHandler onStatus = [self](const QString &line) {
        if (!self)
            return;
        self->m_buildLog.append(line);
        Q_EMIT self->changed();
    };
    const QString system = ModelfileService::generateSystemPrompt(next);
    const QString license = ModelfileService::profileBlock(next);
    std::optional<QString> failure;
    try {
        co_await service->createModel(next.baseModel(), next.customModelName(), system, onStatus,
                                      license);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    // Comes before the check of self so that the client is released even when the object was
    // destroyed during the build.
    service->dispose();
    if (!self)
        co_return;

    if (failure) {
        m_buildError = QStringLiteral("Build fehlgeschlagen: ") + *failure;
    } else {
        // Edits made during the build stay; the model on the server matches the profile
        // only when there were none.
        m_profile = m_profile.copyWith({.modelVersion = next.modelVersion()});
        // If the counter was 7 at the start and is 8 now, the new version is still recorded, but
        // success is not shown for a profile the model was not built from.
        m_buildSucceeded = m_edits == editsAtStart;
        store();
    }
    m_building = false;
    Q_EMIT changed();
}

QCoro::Task<void> TrainingState::loadModelFromOllama(QString modelName, QString baseUrl)
{
    if (m_building || m_loadingModel)
        co_return;
    QPointer self(this);
    m_loadingModel = true;
    Q_EMIT changed();

    const auto service = OllamaService::create(baseUrl);
    std::optional<OllamaService::ModelDescription> shown;
    try {
        shown = co_await service->showModel(modelName);
    } catch (const std::exception &) {
        // As if the model had no profile: only its name is taken over.
    }
    service->dispose();
    if (!self)
        co_return;

    std::optional<TeamProfile> read;
    // Stays empty when the request failed or the model holds no readable profile; both take the
    // name-only path below.
    if (shown)
        read = ModelfileService::extractProfile(shown->system, shown->license);
    m_loadingModel = false;
    // The answer to this load replaces a question still open from an earlier one.
    m_question.reset();
    m_offered.reset();
    if (!read) {
        // Only the model's name is taken over.
        m_profile = m_profile.copyWith({.customModelName = modelName});
        // Counted like an edit, so that a stored profile read later by load() does not overwrite
        // the name, and raised without a new profile revision, since the texts stay.
        ++m_edits;
        store();
        Q_EMIT changed();
        co_return;
    }
    // The name the user picked wins over the one written in the model's profile, which may have
    // been copied from another model.
    const TeamProfile offered = read->copyWith({.customModelName = modelName});
    // Measured against the profile as it is after the wait, so edits made while the model was
    // loading are protected too.
    const TakeOverQuestion question{modelName, droppedLessons(m_profile, offered),
                                    replacedFields(m_profile, offered)};
    if (question.droppedLessons > 0 || question.replacedFields > 0) {
        m_question = question;
        m_offered = offered;
        Q_EMIT changed();
        co_return;
    }
    takeOverProfile(offered);
}

void TrainingState::takeOverProfile(const TeamProfile &profile)
{
    m_profile = profile;
    // Tells views to rebuild their copies; ordinary edits through updateProfile() leave it alone,
    // as they must not reset a text being typed.
    ++m_profileRevision;
    ++m_edits;
    store();
    Q_EMIT changed();
}

void TrainingState::confirmTakeOver()
{
    if (!m_offered)
        return;
    // Copied first, because the reset below destroys the held value.
    const TeamProfile offered = *m_offered;
    m_question.reset();
    m_offered.reset();
    takeOverProfile(offered);
}

void TrainingState::declineTakeOver()
{
    if (!m_question)
        return;
    m_question.reset();
    m_offered.reset();
    Q_EMIT changed();
}

void TrainingState::clearLog()
{
    m_buildLog.clear();
    m_buildSucceeded = false;
    m_buildError.reset();
    Q_EMIT changed();
}

} // namespace quillbay
