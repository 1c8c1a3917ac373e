/*
 * Keeps the Ollama settings in step with what the chosen server reports, and holds the one
 * analysis run on display. Construction shows an empty run and starts reading the stored settings;
 * if analysis is enabled, an availability check follows, which also fetches the model list when
 * there is none. An accepted settings change ends the running analysis, updates the fields, saves
 * and signals. After a co_await, a QPointer tells whether this object still exists, and
 * m_serverGeneration whether an answer about the server still concerns the current one.
 */
#include "state/ollama_state.h"

#include "models/commit_sha.h"
#include "models/service_error.h"
#include "services/analysis_cache_service.h"
#include "services/config_service.h"
#include "services/ollama_service.h"
#include "services/seen_heads_store.h"
#include "services/start_detached.h"
#include "state/friendly_error.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSignalBlocker>

#include <algorithm>

namespace quillbay {

namespace {

const QString noModelsMessage =
    QStringLiteral("Keine Modelle gefunden. Bitte ein Modell laden:\nollama pull codellama");

// Codes match exactly: "de" passes, while "DE" or "de-AT" does not, and setLanguage() then ignores
// the request.
bool isLanguage(const QString &code)
{
    const auto &all = OllamaState::languages();
    return std::any_of(all.begin(), all.end(), [&](const OllamaState::Language &language) {
        return language.code == code;
    });
}

} // namespace

const QList<OllamaState::Language> &OllamaState::languages()
{
    // Built on the first call and shared from then on, so the returned reference stays valid.
    static const QList<Language> all{{QStringLiteral("de"), QStringLiteral("Deutsch")},
                                     {QStringLiteral("en"), QStringLiteral("English")},
                                     {QStringLiteral("fr"), QStringLiteral("Français")},
                                     {QStringLiteral("es"), QStringLiteral("Español")}};
    return all;
}

OllamaState::OllamaState(QObject *parent)
    : QObject(parent)
    , m_baseUrl(ConfigService::defaultOllamaUrl())
{
    // A run has to exist before anything else happens: the accessors dereference m_run without a
    // check, and init() can reach checkAvailability(), which clears the run's error.
    showRun();
    startDetached(init(), this);
}

OllamaState::~OllamaState()
{
    // Suspended checks hold their own shared pointer to the service, so releasing this one need
    // not destroy it; hence the explicit dispose().
    if (m_service)
        m_service->dispose();
}

const std::optional<QString> &OllamaState::error() const
{
    // A run's failure hides m_error without erasing it, so the older message can reappear once a
    // run without an error is shown.
    return m_run->error() ? m_run->error() : m_error;
}

void OllamaState::showRun(AnalysisRun *run)
{
    if (m_run) {
        // Disconnected first, so late signals of the old run no longer reach the views.
        // deleteLater() keeps the object alive until control is back in the event loop, since
        // callers further up the stack may still be using it.
        disconnect(m_run, nullptr, this, nullptr);
        m_run->deleteLater();
    }
    // The run passed in must not be the one already shown, which was just handed to deleteLater().
    m_run = run ? run : new AnalysisRun(this);
    connect(m_run, &AnalysisRun::changed, this, &OllamaState::changed);
    connect(m_run, &AnalysisRun::textGrew, this, &OllamaState::textGrew);
}

QCoro::Task<void> OllamaState::init()
{
    QPointer self(this);
    // A value of the wrong type keeps its default.
    QString url = m_baseUrl;
    // The answers are collected in locals, so no member is written until self has been checked.
    // Each read has its own try block: one that fails leaves the others unaffected.
    std::optional<QString> model;
    bool enabled = false;
    QString language = m_language;
    try {
        url = co_await ConfigService::getOllamaUrl();
    } catch (const std::exception &) {
    }
    try {
        model = co_await ConfigService::getOllamaModel();
    } catch (const std::exception &) {
    }
    try {
        enabled = co_await ConfigService::getOllamaEnabled();
    } catch (const std::exception &) {
    }
    try {
        language = co_await ConfigService::getOllamaLanguage();
    } catch (const std::exception &) {
    }
    if (!self)
        co_return;
    m_baseUrl = url;
    m_model = model;
    m_enabled = enabled;
    m_language = language;
    // Signalled before the check, so views show the stored settings while the server is still
    // being asked.
    Q_EMIT changed();
    if (m_enabled)
        co_await checkAvailability();
}

std::shared_ptr<OllamaService> OllamaState::service()
{
    // Created on first use from m_baseUrl. setBaseUrl() empties the pointer, so the next call
    // makes a client for the new address.
    if (!m_service)
        m_service = OllamaService::create(m_baseUrl);
    return m_service;
}

// The lambda takes self and the task as parameters, not captures: a coroutine keeps its parameters
// in its own frame, whereas captures would die with the temporary lambda while the write is still
// suspended.
void OllamaState::persist(QCoro::Task<void> write)
{
    // The settings writes finish at once; a failure shows but changes nothing else.
    QCoro::connect(
        [](QPointer<OllamaState> self, QCoro::Task<void> task) -> QCoro::Task<void> {
            try {
                co_await std::move(task);
            } catch (const std::exception &error) {
                if (self) {
                    self->m_error =
                        QStringLiteral("Einstellung nicht gespeichert: ") + failureText(error);
                    Q_EMIT self->changed();
                }
            }
        }(QPointer(this), std::move(write)),
        this, [] {});
}

// The run's signals are blocked during the cancel, so callers must emit changed() themselves once
// their own fields are set. Views then get one update instead of seeing a half-changed state.
void OllamaState::stopRun()
{
    // Its late pieces and errors stay with the run object, which is no longer shown.
    const QSignalBlocker quiet(m_run);
    m_run->cancel();
}

QCoro::Task<void> OllamaState::setEnabled(bool enabled)
{
    // This happens even when the value stays the same: the run ends, the error is cleared and, for
    // true, the server is checked again.
    stopRun();
    m_enabled = enabled;
    showRun();
    m_error.reset();
    persist(ConfigService::setOllamaEnabled(enabled));
    Q_EMIT changed();
    if (enabled)
        co_await checkAvailability();
}

QCoro::Task<void> OllamaState::setBaseUrl(QString url)
{
    static const QRegularExpression trailingSlashes(QStringLiteral("/+$"));
    QString cleaned = url;
    // Trailing spaces go before the slashes, which are matched only at the very end: "host// "
    // becomes "host//" and then "host".
    while (!cleaned.isEmpty() && cleaned.back().isSpace())
        cleaned.chop(1);
    cleaned.remove(trailingSlashes);
    // A refused address returns before stopRun(), so the running analysis, the current server and
    // the stored setting stay as they are.
    if (!OllamaService::isServerAddress(cleaned)) {
        m_error = OllamaService::invalidAddressMessage(cleaned);
        Q_EMIT changed();
        co_return;
    }

    stopRun();
    if (m_service) {
        m_service->dispose();
        m_service.reset();
    }
    ++m_serverGeneration; // checks against the old server no longer count
    // Checks made stale by the new generation return without clearing these flags, so they are
    // cleared here; otherwise they could stay set.
    m_checking = false;
    m_loadingModels = false;
    m_baseUrl = cleaned;
    // The empty list is also what makes checkAvailability() fetch the models of the new server.
    m_models.clear();
    m_available = false;
    // The model stays chosen: the next model list keeps it when the server has it.
    persist(ConfigService::setOllamaUrl(cleaned));
    Q_EMIT changed();
    co_await checkAvailability();
}

QCoro::Task<void> OllamaState::setModel(QString model)
{
    // Choosing the model already chosen changes nothing.
    if (m_model == model)
        co_return;
    stopRun();
    m_model = model;
    showRun();
    m_error.reset();
    persist(ConfigService::setOllamaModel(model));
    Q_EMIT changed();
    co_return;
}

QCoro::Task<void> OllamaState::setLanguage(QString code)
{
    // An unknown code or the current one returns early and leaves a running analysis alone.
    if (!isLanguage(code) || code == m_language)
        co_return;
    stopRun();
    m_language = code;
    showRun();
    persist(ConfigService::setOllamaLanguage(code));
    Q_EMIT changed();
}

QCoro::Task<void> OllamaState::checkAvailability()
{
    QPointer self(this);
    const quint64 generation = m_serverGeneration;
    // The local pointer keeps this client alive during the await, even if setBaseUrl() resets
    // m_service meanwhile.
    const auto client = service();
    m_checking = true;
    m_error.reset();
    m_run->clearError();
    Q_EMIT changed();

    const bool available = co_await client->isAvailable();
    // A check started at generation 3 is dropped once the address change made it 4. It leaves
    // m_checking alone, because by then the flag belongs to the newer check.
    if (!self || generation != m_serverGeneration)
        co_return;
    m_available = available;
    m_checking = false;
    // A list already loaded is kept; only an empty one is fetched.
    if (available && m_models.isEmpty()) {
        co_await loadModels();
        if (self)
            Q_EMIT changed();
        co_return;
    }
    if (!available)
        m_error = QStringLiteral("Ollama nicht erreichbar unter ") +
                  OllamaService::displayAddress(m_baseUrl);
    Q_EMIT changed();
}

QCoro::Task<void> OllamaState::loadModels()
{
    QPointer self(this);
    const quint64 generation = m_serverGeneration;
    const auto client = service();
    m_loadingModels = true;
    Q_EMIT changed();

    QStringList models;
    std::optional<QString> failure;
    try {
        models = co_await client->listModels();
    } catch (const std::exception &error) {
        // Only noted here, because m_error may not be touched before self is checked below.
        failure = failureText(error);
    }
    if (!self || generation != m_serverGeneration)
        co_return;
    if (failure) {
        m_error = QStringLiteral("Modelle konnten nicht geladen werden: ") + *failure;
    } else {
        // With "x" chosen and a server listing "a" and "b", "a" becomes the model and is saved;
        // had "b" been chosen, it would stay.
        m_models = models;
        if (models.isEmpty()) {
            m_error = noModelsMessage;
        } else if (!m_model || !models.contains(*m_model)) {
            m_model = models.first();
            persist(ConfigService::setOllamaModel(*m_model));
        }
    }
    m_loadingModels = false;
    Q_EMIT changed();
}

QCoro::Task<AnalysisOutcome> OllamaState::analyze(ContentFetcher fetcher, QList<PrFile> files,
                                                  ReviewRequest pr, AnalysisOrigin origin)
{
    AnalysisOutcome refused;
    // Filled in before the first check, so the early returns also name the request and its head.
    refused.prKey = pr.key();
    refused.headSha = pr.headSha();
    if (!m_enabled || !m_available || !m_model || analyzing())
        co_return refused;
    QPointer self(this);
    // The run keeps what it started with: this request, these settings.
    const QString model = *m_model;
    // The budget is a placeholder until setBudget() below: the run is shown at once, while the
    // model's context size may still have to be asked for.
    AnalysisRun::Settings settings{model, m_language, ContextBudget()};
    AnalysisRequest request{pr, files, std::move(fetcher), std::nullopt};
    if (origin.sinceHead)
        request.since = AnalysisSince{*origin.sinceHead, previousFindings(pr, origin)};
    auto *run = new AnalysisRun(std::move(request), std::move(settings), this);
    // Another showRun() during the wait for the budget deletes this run. The guard then turns
    // null, and the raw pointer must no longer be used.
    const QPointer<AnalysisRun> started(run);
    showRun(run);
    Q_EMIT changed();

    const ContextBudget budget = co_await budgetFor(model);
    AnalysisOutcome cancelled = refused;
    cancelled.end = AnalysisOutcome::End::cancelled;
    if (!self || !started)
        co_return cancelled;
    run->setBudget(budget);
    auto running = run->run(service());
    const AnalysisOutcome outcome = co_await std::move(running);
    // From here on only locals and parameters are used, since this object may have been deleted
    // during the await.
    const bool whole = outcome.end == AnalysisOutcome::End::finished ||
                       outcome.end == AnalysisOutcome::End::cached;
    // A cancelled or partial analysis leaves the recorded head as it was, so files it did not
    // cover are not taken as analyzed.
    if (whole && !origin.accountId.isEmpty() && hasSha(pr.headSha()) &&
        outcome.coverage.value_or(AnalysisCoverage()).isComplete())
        SeenHeadsStore::setAnalyzedHead(
            SeenHeadsStore::keyOf(origin.accountId, pr.repo(), pr.number()), *pr.headSha());
    co_return outcome;
}

// Needs origin.sinceHead to be set, as analyze() ensures. The result is empty when the cache has
// no entry for either head.
QString OllamaState::previousFindings(const ReviewRequest &pr, const AnalysisOrigin &origin)
{
    // The analysis of the head the changes start from, else the request's last one.
    QStringList heads{*origin.sinceHead};
    if (!origin.accountId.isEmpty())
        if (const auto seen = SeenHeadsStore::get(
                SeenHeadsStore::keyOf(origin.accountId, pr.repo(), pr.number()));
            seen && seen->analyzedHead)
            heads.append(*seen->analyzedHead);
    for (const QString &head : std::as_const(heads))
        if (const auto entry = AnalysisCacheService::latestFor(pr.repo(), pr.number(), head))
            return entry->analysis();
    return {};
}

QCoro::Task<ContextBudget> OllamaState::budgetFor(QString model)
{
    QPointer self(this);
    // contains() tells whether the model was asked about: one without a known context is stored as
    // nullopt and is not asked about again.
    if (!m_modelContexts.contains(model)) {
        const quint64 generation = m_serverGeneration;
        const auto client = service();
        const auto description = co_await client->showModel(model);
        if (!self)
            co_return ContextBudget();
        // An answer from an earlier server is not stored; without an entry, value() below yields
        // nullopt.
        if (generation == m_serverGeneration)
            m_modelContexts.insert(model, description ? description->contextLength : std::nullopt);
    }
    co_return ContextBudget::forModel(m_modelContexts.value(model));
}

void OllamaState::cancelAnalysis()
{
    // Unlike stopRun(), this lets the run's signals through, since nothing is emitted here.
    m_run->cancel();
}

void OllamaState::abortOnCritical()
{
    cancelAnalysis();
}

void OllamaState::dismissCriticalPrompt()
{
    m_run->dismissCriticalPrompt();
}

void OllamaState::clearAnalysis()
{
    // The cancel has to come first: showRun() only replaces the old run and does not stop it.
    stopRun();
    showRun();
    m_error.reset();
    Q_EMIT changed();
}

} // namespace quillbay
