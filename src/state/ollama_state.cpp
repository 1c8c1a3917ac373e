#include "state/ollama_state.h"

#include "models/service_error.h"
#include "services/analysis_cache_service.h"
#include "services/config_service.h"
#include "services/ollama_service.h"
#include "state/analysis_prompt.h"
#include "state/friendly_error.h"

#include <QPointer>
#include <QRegularExpression>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace quillbay {

using namespace std::chrono_literals;

namespace {

const QString criticalMark = QStringLiteral("🔴");
const QString limitNote = QStringLiteral("\n\n*[Analyse bei Zeichenlimit gestoppt]*");
const QString repetitionNote = QStringLiteral("\n\n*[Wiederholung erkannt — Analyse abgebrochen]*");
const QString noModelsMessage =
    QStringLiteral("Keine Modelle gefunden. Bitte ein Modell laden:\nollama pull codellama");

constexpr qsizetype answerLimit = 6000;
constexpr qsizetype repetitionCheckFrom = 800;
constexpr qsizetype repeatedTail = 200;
constexpr qsizetype repeatLookBack = 700;
constexpr qsizetype minimalTail = 100;
// Hosts limit concurrent requests per token.
constexpr int maxParallelFetches = 8;
constexpr auto promptPause = 80ms;

bool isLanguage(const QString &code)
{
    const auto &all = OllamaState::languages();
    return std::any_of(all.begin(), all.end(), [&](const OllamaState::Language &language) {
        return language.code == code;
    });
}

// The last 200 characters, without leading white space, already occur in the 700 before.
bool repeatsItself(QStringView text)
{
    const qsizetype n = text.size();
    QStringView tail = text.mid(n - repeatedTail);
    while (!tail.isEmpty() && tail.front().isSpace())
        tail = tail.mid(1);
    if (tail.size() < minimalTail)
        return false;
    const qsizetype from = std::max<qsizetype>(0, n - repeatedTail - repeatLookBack);
    return text.mid(from, n - repeatedTail - from).indexOf(tail) >= 0;
}

} // namespace

struct OllamaState::FetchJob
{
    QStringList paths;
    int next = 0;
    QHash<QString, QString> contents;
    std::optional<QString> failure;
};

const QList<OllamaState::Language> &OllamaState::languages()
{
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
    QCoro::connect(init(), this, [] {});
}

OllamaState::~OllamaState()
{
    ++m_run;
    if (m_service)
        m_service->dispose();
}

QCoro::Task<void> OllamaState::init()
{
    QPointer self(this);
    // A value of the wrong type keeps its default.
    QString url = m_baseUrl;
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
    Q_EMIT changed();
    if (m_enabled)
        co_await checkAvailability();
}

std::shared_ptr<OllamaService> OllamaState::service()
{
    if (!m_service)
        m_service = OllamaService::create(m_baseUrl);
    return m_service;
}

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

void OllamaState::stopRun()
{
    if (!m_analyzing)
        return;
    ++m_run; // the run's late pieces and errors are dropped from now on
    m_cancelled = true;
    if (m_service)
        m_service->cancelStream();
    m_analyzing = false;
    m_phase = AnalysisPhase::idle;
    m_showCriticalPrompt = false;
}

QCoro::Task<void> OllamaState::setEnabled(bool enabled)
{
    stopRun();
    m_enabled = enabled;
    m_analysisText.clear();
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
    while (!cleaned.isEmpty() && cleaned.back().isSpace())
        cleaned.chop(1);
    cleaned.remove(trailingSlashes);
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
    m_checking = false;
    m_loadingModels = false;
    m_baseUrl = cleaned;
    m_models.clear();
    m_available = false;
    // The model stays chosen: the next model list keeps it when the server has it.
    persist(ConfigService::setOllamaUrl(cleaned));
    Q_EMIT changed();
    co_await checkAvailability();
}

QCoro::Task<void> OllamaState::setModel(QString model)
{
    stopRun();
    m_model = model;
    m_analysisText.clear();
    m_error.reset();
    persist(ConfigService::setOllamaModel(model));
    Q_EMIT changed();
    co_return;
}

QCoro::Task<void> OllamaState::setLanguage(QString code)
{
    if (!isLanguage(code))
        co_return;
    stopRun();
    m_language = code;
    m_analysisText.clear();
    persist(ConfigService::setOllamaLanguage(code));
    Q_EMIT changed();
}

QCoro::Task<void> OllamaState::checkAvailability()
{
    QPointer self(this);
    const quint64 generation = m_serverGeneration;
    const auto client = service();
    m_checking = true;
    m_error.reset();
    Q_EMIT changed();

    const bool available = co_await client->isAvailable();
    if (!self || generation != m_serverGeneration)
        co_return;
    m_available = available;
    m_checking = false;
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
        failure = failureText(error);
    }
    if (!self || generation != m_serverGeneration)
        co_return;
    if (failure) {
        m_error = QStringLiteral("Modelle konnten nicht geladen werden: ") + *failure;
    } else {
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
                                                  GitHubPullRequest pr)
{
    AnalysisOutcome ended;
    ended.prKey = pr.key();
    ended.headSha = pr.headSha();
    if (!m_enabled || !m_available || !m_model || m_analyzing)
        co_return ended;
    ended.end = AnalysisOutcome::End::cancelled;
    QPointer self(this);
    // The run keeps what it started with; changing a setting cancels it.
    const QString model = *m_model;
    const QString language = m_language;
    const quint64 run = ++m_run;
    const QString sha = pr.headSha().value_or(QString());

    if (!sha.isEmpty()) {
        const auto cached =
            co_await AnalysisCacheService::get(sha, language, model, pr.number(), pr.repo());
        if (!self || run != m_run || m_analyzing)
            co_return ended;
        if (cached) {
            m_analysisText = cached->analysis();
            m_verdict = cached->verdict();
            m_analyzedPrKey = pr.key();
            m_error.reset();
            m_criticalFound = m_analysisText.contains(criticalMark);
            m_showCriticalPrompt = false;
            m_fromCache = true;
            ended.end = AnalysisOutcome::End::cached;
            ended.text = m_analysisText;
            ended.verdict = m_verdict;
            Q_EMIT changed();
            co_return ended;
        }
    }

    m_analyzing = true;
    m_cancelled = false;
    m_analysisText.clear();
    m_verdict = AnalysisVerdict::none;
    m_analyzedPrKey = pr.key();
    m_error.reset();
    m_criticalFound = false;
    m_showCriticalPrompt = false;
    m_fromCache = false;
    m_phase = AnalysisPhase::loadingContext;
    m_filesLoaded = 0;
    m_filesTotal = 0;
    m_currentFile.clear();
    Q_EMIT changed();

    std::optional<QString> failure;
    QHash<QString, QString> contents;
    if (fetcher) {
        const auto job = std::make_shared<FetchJob>();
        for (const PrFile &file : files)
            if (file.status() != QLatin1String("removed"))
                job->paths.append(file.filename());
        if (!job->paths.isEmpty()) {
            m_filesTotal = int(job->paths.size());
            Q_EMIT changed();
            std::vector<QCoro::Task<void>> workers;
            for (int i = 0; i < std::min(maxParallelFetches, m_filesTotal); ++i)
                workers.push_back(fetchWorker(run, fetcher, job));
            for (QCoro::Task<void> &worker : workers)
                co_await std::move(worker);
            if (!self || run != m_run)
                co_return ended;
            contents = job->contents;
            failure = job->failure;
        }
    }

    if (!failure) {
        m_phase = AnalysisPhase::building;
        m_currentFile.clear();
        Q_EMIT changed();
        co_await QCoro::sleepFor(promptPause);
        if (!self || run != m_run)
            co_return ended;
        const QString prompt = AnalysisPrompt::build(pr, files, contents, language);

        m_phase = AnalysisPhase::streaming;
        Q_EMIT changed();
        const auto client = service();
        // Built outside the co_await expression: GCC mishandles non-trivial temporaries
        // that live across a suspension.
        const OllamaService::PieceHandler onPiece = [self, run](const QString &piece) {
            if (!self || run != self->m_run || !self->takePiece(piece))
                return OllamaService::StreamControl::stop;
            return OllamaService::StreamControl::proceed;
        };
        try {
            auto streaming = client->analyzeStream(model, prompt, onPiece);
            co_await std::move(streaming);
        } catch (const std::exception &error) {
            failure = failureText(error);
        }
        if (!self || run != m_run)
            co_return ended;
    }

    if (failure)
        m_error = QStringLiteral("Analyse fehlgeschlagen: ") + *failure;
    co_return finishRun(pr, model, language, failure.has_value());
}

QCoro::Task<void> OllamaState::fetchWorker(quint64 run, ContentFetcher fetcher,
                                           std::shared_ptr<FetchJob> job)
{
    QPointer self(this);
    while (job->next < job->paths.size() && !job->failure) {
        const QString path = job->paths.at(job->next++);
        std::optional<QString> content;
        try {
            content = co_await fetcher(path);
        } catch (const std::exception &error) {
            if (!job->failure)
                job->failure = failureText(error);
        }
        if (!self || run != m_run)
            co_return;
        ++m_filesLoaded;
        m_currentFile = path.section(QLatin1Char('/'), -1);
        Q_EMIT changed();
        if (content && !content->isEmpty())
            job->contents.insert(path, *content);
    }
}

bool OllamaState::takePiece(const QString &piece)
{
    const qsizetype before = m_analysisText.size();
    m_analysisText += piece;
    // The first text and a raised prompt change more than the text.
    bool onlyGrew = before > 0;
    // Look only at the new text (and one unit before, for a mark split across pieces).
    if (!m_criticalFound &&
        m_analysisText.indexOf(criticalMark, std::max<qsizetype>(0, before - 1)) >= 0) {
        m_criticalFound = true;
        m_showCriticalPrompt = true;
        onlyGrew = false;
    }
    const qsizetype length = m_analysisText.size();
    if (length > answerLimit) {
        // One piece may be huge: the text ends at the limit, not after the piece.
        qsizetype cut = answerLimit;
        if (m_analysisText.at(cut - 1).isHighSurrogate())
            --cut;
        m_analysisText.truncate(cut);
        m_analysisText += limitNote;
        return false;
    }
    if (length > repetitionCheckFrom && repeatsItself(m_analysisText)) {
        m_analysisText += repetitionNote;
        return false;
    }
    if (onlyGrew)
        Q_EMIT textGrew();
    else
        Q_EMIT changed();
    return true;
}

AnalysisOutcome OllamaState::finishRun(const GitHubPullRequest &pr, const QString &model,
                                       const QString &language, bool failed)
{
    m_verdict = AnalysisPrompt::extractVerdict(m_analysisText);
    m_analysisText = AnalysisPrompt::removeVerdictMarkers(m_analysisText);
    const QString sha = pr.headSha().value_or(QString());
    // A failed run is not cached: it would come back later as a clean result.
    if (!failed && !sha.isEmpty() && !m_analysisText.isEmpty())
        QCoro::connect(AnalysisCacheService::put(m_analysisText, sha, language, model, pr.number(),
                                                 pr.repo(), m_verdict),
                       this, [] {});
    m_analyzing = false;
    m_phase = AnalysisPhase::idle;
    // Taken before notifying: a listener may start or clear another run at once.
    AnalysisOutcome ended;
    ended.end = failed ? AnalysisOutcome::End::failed : AnalysisOutcome::End::finished;
    ended.prKey = pr.key();
    ended.headSha = pr.headSha();
    ended.text = m_analysisText;
    ended.verdict = m_verdict;
    ended.error = m_error;
    Q_EMIT changed();
    return ended;
}

void OllamaState::cancelAnalysis()
{
    if (!m_analyzing)
        return;
    stopRun();
    Q_EMIT changed();
}

void OllamaState::abortOnCritical()
{
    cancelAnalysis();
}

void OllamaState::dismissCriticalPrompt()
{
    m_showCriticalPrompt = false;
    Q_EMIT changed();
}

void OllamaState::clearAnalysis()
{
    m_analysisText.clear();
    m_verdict = AnalysisVerdict::none;
    m_analyzedPrKey.reset();
    m_error.reset();
    m_fromCache = false;
    Q_EMIT changed();
}

} // namespace quillbay
