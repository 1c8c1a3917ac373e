/*
 * Checks the selected request's changed files against a configured blueprint and publishes the
 * violations or an error text. A change of the review state goes through scheduleAttempt() to
 * triggerCheckIfReady(), which decides whether runCheck() starts; a new configuration reaches the
 * same gate after its save attempt. One check runs at a time, guarded by m_checking. Selection,
 * configuration and this object's lifetime can change while a coroutine waits, so runCheck() tests
 * a QPointer, then its generation and key, before it publishes.
 */
#include "state/blueprint_state.h"

#include "models/service_error.h"
#include "services/config_service.h"
#include "services/provider_service.h"
#include "services/start_detached.h"
#include "state/friendly_error.h"
#include "state/review_state.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace quillbay {

namespace {

const std::string configKey = "blueprint_config";
const QString noAccount = QStringLiteral("Kein Account verfügbar für Blueprint-Fetch");
const QString noHeadSha =
    QStringLiteral("Commit-SHA fehlt für diesen PR — Blueprint-Check nicht möglich. Bitte PR neu "
                   "laden oder Provider prüfen.");
const QString checkFailed = QStringLiteral("Blueprint-Check fehlgeschlagen: ");

} // namespace

BlueprintState::BlueprintState(ReviewState &reviews, QObject *parent)
    : QObject(parent)
    , m_reviews(reviews)
{
    connect(&m_reviews, &ReviewState::changed, this, &BlueprintState::onReviewChanged);
    startDetached(load(), this);
}

BlueprintState::~BlueprintState()
{
    // The QObject base would cut this connection only after the members are gone, so a late signal
    // could reach destroyed state. The ReviewState must still be alive here.
    disconnect(&m_reviews, nullptr, this, nullptr);
}

QString BlueprintState::keyOf(const ReviewRequest &request)
{
    // A new head commit gives a new key and so makes the request due again: team/app#12@abc
    // becomes team/app#12@def. A missing head leaves the part after the @ empty.
    return QStringLiteral("%1#%2@%3")
        .arg(request.repo())
        .arg(request.number())
        .arg(request.headSha().value_or(QString()));
}

QCoro::Task<void> BlueprintState::load()
{
    QPointer self(this);
    std::optional<ConfigService::Json> stored;
    try {
        stored = co_await ConfigService::getObject(QString::fromStdString(configKey));
    } catch (const std::exception &) {
        // A value of the wrong type keeps the default.
    }
    if (!self)
        co_return;
    // updateConfig() may have run during the wait; its newer configuration must not be overwritten
    // by the stored one.
    if (stored && !m_configChanged)
        m_config = BlueprintConfig::fromJson(*stored);
    Q_EMIT changed();
}

std::optional<QString> BlueprintState::accountNotice() const
{
    const auto &id = m_config.blueprintAccountId();
    if (!id)
        return std::nullopt;
    const auto accounts = m_reviews.accounts();
    const bool exists =
        std::any_of(accounts.begin(), accounts.end(),
                    [&](const AccountConfig &account) { return account.id() == *id; });
    if (exists)
        return std::nullopt;
    return QStringLiteral("Der Blueprint-Account existiert nicht mehr — der aktive Account liest "
                          "den Blueprint.");
}

std::optional<BlueprintViolation> BlueprintState::violationFor(const PrFile &file) const
{
    // The current path is compared with the whole list first, so a violation under the old name
    // counts only when none exists under the new one.
    for (const BlueprintViolation &violation : m_violations)
        if (violation.path() == file.filename())
            return violation;
    if (const auto &previous = file.previousFilename())
        for (const BlueprintViolation &violation : m_violations)
            if (violation.path() == *previous)
                return violation;
    return std::nullopt;
}

QCoro::Task<void> BlueprintState::updateConfig(BlueprintConfig config)
{
    QPointer self(this);
    m_configChanged = true;
    m_config = std::move(config);
    m_violations.clear();
    m_error.reset();
    m_lastCheckedKey.reset();
    m_resultKey.reset();
    // A check already running began with the old configuration; the raised number makes it drop
    // its result and schedule a new attempt.
    ++m_generation;
    std::optional<QString> saveError;
    try {
        co_await ConfigService::setValue(QString::fromStdString(configKey), m_config.toJson());
    } catch (const std::exception &error) {
        saveError =
            QStringLiteral("Blueprint-Konfiguration nicht gespeichert: ") + failureText(error);
    }
    if (!self)
        co_return;
    m_saveError = saveError;
    Q_EMIT changed();
    triggerCheckIfReady();
}

void BlueprintState::recheckCurrent()
{
    m_lastCheckedKey.reset();
    triggerCheckIfReady();
}

bool BlueprintState::hasResultForSelection() const
{
    // m_lastCheckedKey survives when onReviewChanged() drops the violations, so m_resultKey must
    // agree before an empty list counts as a result.
    return !m_checking && m_lastCheckedKey && m_lastCheckedKey == selectionKey() &&
           m_resultKey == m_lastCheckedKey;
}

std::optional<QString> BlueprintState::selectionKey() const
{
    const auto &selected = m_reviews.selectedPr();
    return selected ? std::optional<QString>(keyOf(*selected)) : std::nullopt;
}

void BlueprintState::onReviewChanged()
{
    // What was found for another request (or head) never shows under this one.
    if (!m_checking && m_resultKey && m_resultKey != selectionKey()) {
        m_resultKey.reset();
        if (!m_violations.isEmpty() || m_error) {
            m_violations.clear();
            m_error.reset();
            Q_EMIT changed();
        }
    }
    scheduleAttempt();
}

void BlueprintState::scheduleAttempt()
{
    if (m_attemptScheduled)
        return;
    m_attemptScheduled = true;
    // Several notifications in one pass of the event loop lead to a single attempt, run after the
    // code that emitted them has returned. With this as context, the timer dies with the object.
    QTimer::singleShot(0, this, [this] {
        m_attemptScheduled = false;
        triggerCheckIfReady();
    });
}

void BlueprintState::triggerCheckIfReady()
{
    const auto &selected = m_reviews.selectedPr();
    if (!m_config.isConfigured() || m_checking || !selected || m_reviews.prFiles().isEmpty())
        return;
    const QString key = keyOf(*selected);
    // Only a successful check sets m_lastCheckedKey, so a failed one is tried again at the next
    // review change.
    if (key == m_lastCheckedKey)
        return;
    if (const auto patternError = PathRules(m_config.protectedPaths()).error()) {
        // Nothing to fetch: say so once instead of failing on every notification.
        const QString message = checkFailed + ServiceError(*patternError).text();
        // The key is compared too, because the same message for another request must still move
        // m_resultKey to it.
        if (m_error != message || m_resultKey != key) {
            m_violations.clear();
            m_error = message;
            m_resultKey = key;
            Q_EMIT changed();
        }
        return;
    }
    startDetached(runCheck(*selected, m_reviews.prFiles()), this);
}

std::shared_ptr<ProviderService> BlueprintState::blueprintReader() const
{
    const auto &id = m_config.blueprintAccountId();
    if (id && !accountNotice())
        return m_reviews.serviceForAccount(*id);
    return m_reviews.activeService();
}

bool BlueprintState::isStale(quint64 generation, const QString &key) const
{
    // A check begun at generation 4 is stale once updateConfig() has raised it to 5, even if the
    // selection is the same. With nothing selected, the key differs as well.
    return generation != m_generation || selectionKey() != key;
}

void BlueprintState::fail(const QString &message)
{
    m_error = message;
    m_checking = false;
    Q_EMIT changed();
}

QCoro::Task<void> BlueprintState::runCheck(ReviewRequest request, QList<PrFile> files)
{
    QPointer self(this);
    const QString key = keyOf(request);
    const quint64 generation = m_generation;
    m_checking = true;
    m_violations.clear();
    m_error.reset();
    m_resultKey = key;
    Q_EMIT changed();

    const std::shared_ptr<ProviderService> blueprintClient = blueprintReader();
    const std::shared_ptr<ProviderService> requestClient = m_reviews.selectionService();
    if (!blueprintClient || !requestClient) {
        fail(noAccount);
        co_return;
    }
    const auto headSha = request.headSha();
    if (!headSha || headSha->isEmpty()) {
        fail(noHeadSha);
        co_return;
    }

    const BlueprintConfig config = m_config;
    const QString blueprintRepo = config.blueprintRepo().trimmed();
    const QString branch = config.blueprintBranch();
    const QString repo = request.repo();
    const QString sha = *headSha;
    BlueprintService::FileReader fetchBlueprint = [blueprintClient, blueprintRepo,
                                                   branch](QString path) {
        return blueprintClient->readFileBytes(blueprintRepo, std::move(path), branch);
    };
    // Files are read at the head commit that is part of the key, not at a branch, so a push during
    // the check cannot mix two versions.
    BlueprintService::FileReader fetchPr = [requestClient, repo, sha](QString path) {
        return requestClient->readFileBytes(repo, std::move(path), sha);
    };

    std::optional<QList<BlueprintViolation>> found;
    std::optional<QString> failure;
    try {
        found = co_await m_service.check(std::move(files), config, std::move(fetchBlueprint),
                                         std::move(fetchPr));
    } catch (const std::exception &error) {
        // Kept in a local because the object may be gone by now; members are written only after
        // the test of self.
        failure = checkFailed + failureText(error);
    }
    if (!self)
        co_return;
    m_checking = false;
    if (isStale(generation, key)) {
        // The violations were already cleared at the start. Attempts made during the run returned
        // early at m_checking, so a new one is scheduled now that the flag is down.
        m_resultKey.reset();
        Q_EMIT changed();
        scheduleAttempt();
        co_return;
    }
    if (found) {
        m_violations = std::move(*found);
        m_lastCheckedKey = key;
    }
    m_error = failure;
    Q_EMIT changed();
}

} // namespace quillbay
