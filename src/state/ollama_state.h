#pragma once

#include "models/analysis_verdict.h"
#include "models/github_models.h"
#include "models/pr_diff_models.h"
#include "state/analysis_outcome.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quillbay {

class OllamaService;

// The AI analysis: the Ollama settings, the server's reachability and models, and one
// analysis run at a time whose answer grows while the model generates it.
class OllamaState : public QObject
{
    Q_OBJECT
public:
    // A file's full text at the request's head commit, or nothing.
    using ContentFetcher = std::function<QCoro::Task<std::optional<QString>>(QString path)>;

    struct Language
    {
        QString code;
        QString displayName;
    };
    static const QList<Language> &languages();

    explicit OllamaState(QObject *parent = nullptr);
    ~OllamaState() override;

    const QString &baseUrl() const { return m_baseUrl; }
    const std::optional<QString> &model() const { return m_model; }
    const QStringList &models() const { return m_models; }
    bool enabled() const { return m_enabled; }
    const QString &language() const { return m_language; }
    bool available() const { return m_available; }
    bool checking() const { return m_checking; }
    bool loadingModels() const { return m_loadingModels; }
    bool analyzing() const { return m_analyzing; }
    bool cancelled() const { return m_cancelled; }
    const QString &analysisText() const { return m_analysisText; }
    const std::optional<QString> &error() const { return m_error; }
    AnalysisPhase phase() const { return m_phase; }
    int filesLoaded() const { return m_filesLoaded; }
    int filesTotal() const { return m_filesTotal; }
    const QString &currentFile() const { return m_currentFile; }
    AnalysisVerdict verdict() const { return m_verdict; }
    const std::optional<QString> &analyzedPrKey() const { return m_analyzedPrKey; }
    bool criticalFound() const { return m_criticalFound; }
    bool showCriticalPrompt() const { return m_showCriticalPrompt; }
    bool fromCache() const { return m_fromCache; }

    QCoro::Task<void> setEnabled(bool enabled);
    QCoro::Task<void> setBaseUrl(QString url);
    QCoro::Task<void> setModel(QString model);
    QCoro::Task<void> setLanguage(QString code);
    QCoro::Task<void> checkAvailability();
    QCoro::Task<void> loadModels();
    // Runs one analysis; does nothing unless enabled, available, a model is chosen and no
    // run is in progress. An empty fetcher means no file context. Tells how the run ended.
    QCoro::Task<AnalysisOutcome> analyze(ContentFetcher fetcher, QList<PrFile> files,
                                         GitHubPullRequest pr);
    void cancelAnalysis();
    void abortOnCritical();
    void dismissCriticalPrompt();
    void clearAnalysis();

Q_SIGNALS:
    void changed();
    // A streamed piece made the analysis text longer and changed nothing else: views that
    // show the text follow it, the rest need not look again.
    void textGrew();

private:
    struct FetchJob;

    QCoro::Task<void> init();
    std::shared_ptr<OllamaService> service();
    // Ends the running analysis, if any, as a cancel does.
    void stopRun();
    void persist(QCoro::Task<void> write);
    QCoro::Task<void> fetchWorker(quint64 run, ContentFetcher fetcher,
                                  std::shared_ptr<FetchJob> job);
    // Takes one piece of the answer; false when reading should stop.
    bool takePiece(const QString &piece);
    AnalysisOutcome finishRun(const GitHubPullRequest &pr, const QString &model,
                              const QString &language, bool failed);

    QString m_baseUrl;
    std::optional<QString> m_model;
    QStringList m_models;
    bool m_enabled = false;
    QString m_language = QStringLiteral("de");
    bool m_available = false;
    bool m_checking = false;
    bool m_loadingModels = false;
    bool m_analyzing = false;
    bool m_cancelled = false;
    QString m_analysisText;
    std::optional<QString> m_error;
    AnalysisPhase m_phase = AnalysisPhase::idle;
    int m_filesLoaded = 0;
    int m_filesTotal = 0;
    QString m_currentFile;
    AnalysisVerdict m_verdict = AnalysisVerdict::none;
    std::optional<QString> m_analyzedPrKey;
    bool m_criticalFound = false;
    bool m_showCriticalPrompt = false;
    bool m_fromCache = false;

    std::shared_ptr<OllamaService> m_service;
    // Tell runs and server checks apart: a result of an older one is dropped.
    quint64 m_run = 0;
    quint64 m_serverGeneration = 0;
};

} // namespace quillbay
