#pragma once

#include "models/analysis_verdict.h"
#include "models/hosting_records.h"
#include "models/pr_diff_models.h"
#include "state/analysis_outcome.h"
#include "state/analysis_run.h"
#include "state/content_fetcher.h"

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

// The AI analysis: the Ollama settings, the server's reachability and models, and the
// analysis run shown (one running at a time). The run's own values are read through here.
class OllamaState : public QObject
{
    Q_OBJECT
public:
    using ContentFetcher = quillbay::ContentFetcher;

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
    // The run shown: the last one started, or an empty one.
    const AnalysisRun &run() const { return *m_run; }
    bool analyzing() const { return m_run->analyzing(); }
    bool cancelled() const { return m_run->cancelled(); }
    const QString &analysisText() const { return m_run->text(); }
    // The run's failure, else the last message about the server or a setting.
    const std::optional<QString> &error() const;
    AnalysisPhase phase() const { return m_run->phase(); }
    int filesLoaded() const { return m_run->filesLoaded(); }
    int filesTotal() const { return m_run->filesTotal(); }
    const QString &currentFile() const { return m_run->currentFile(); }
    AnalysisVerdict verdict() const { return m_run->verdict(); }
    const std::optional<QString> &analyzedPrKey() const { return m_run->prKey(); }
    bool criticalFound() const { return m_run->criticalFound(); }
    bool showCriticalPrompt() const { return m_run->showCriticalPrompt(); }
    bool fromCache() const { return m_run->fromCache(); }
    const std::optional<AnalysisCoverage> &coverage() const { return m_run->coverage(); }

    QCoro::Task<void> setEnabled(bool enabled);
    QCoro::Task<void> setBaseUrl(QString url);
    QCoro::Task<void> setModel(QString model);
    QCoro::Task<void> setLanguage(QString code);
    QCoro::Task<void> checkAvailability();
    QCoro::Task<void> loadModels();
    // Runs one analysis; does nothing unless enabled, available, a model is chosen and no
    // run is in progress. An empty fetcher means no file context. With an origin naming an
    // earlier head, files are the changes since it: the earlier analysis's findings go along
    // and the result is cached for both heads. Tells how the run ended.
    QCoro::Task<AnalysisOutcome> analyze(ContentFetcher fetcher, QList<PrFile> files,
                                         ReviewRequest pr, AnalysisOrigin origin = {});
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
    QCoro::Task<void> init();
    std::shared_ptr<OllamaService> service();
    // Ends the running analysis, if any, as a cancel does.
    void stopRun();
    // Shows the given run (an empty one by default) instead of the current one.
    void showRun(AnalysisRun *run = nullptr);
    QCoro::Task<ContextBudget> budgetFor(QString model);
    static QString previousFindings(const ReviewRequest &pr, const AnalysisOrigin &origin);
    void persist(QCoro::Task<void> write);

    QString m_baseUrl;
    std::optional<QString> m_model;
    QStringList m_models;
    bool m_enabled = false;
    QString m_language = QStringLiteral("de");
    bool m_available = false;
    bool m_checking = false;
    bool m_loadingModels = false;
    std::optional<QString> m_error;
    AnalysisRun *m_run = nullptr;
    // The context each model names, asked once per server.
    QHash<QString, std::optional<int>> m_modelContexts;

    std::shared_ptr<OllamaService> m_service;
    // Tells server checks apart: a result of an older one is dropped.
    quint64 m_serverGeneration = 0;
};

} // namespace quillbay
