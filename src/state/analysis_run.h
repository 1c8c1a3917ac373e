#pragma once

#include "models/analysis_verdict.h"
#include "models/hosting_records.h"
#include "models/pr_diff_models.h"
#include "state/analysis_coverage.h"
#include "state/analysis_outcome.h"
#include "state/analysis_plan.h"
#include "state/content_fetcher.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVector>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace quillbay {

class OllamaService;

// An analysis of the changes since an earlier head of the request (the one last reviewed).
struct AnalysisSince
{
    QString fromHead;
    // The text of an earlier analysis whose findings go along as context; empty for none.
    QString previousFindings;
};

// Where an analysis started from the review desk belongs: the account its request was
// selected in (its finished analyses are remembered there) and, for the changes since an
// earlier head only, that head.
struct AnalysisOrigin
{
    QString accountId;
    std::optional<QString> sinceHead;
};

// The request an analysis is for, taken when it starts: every fetch and the cache entry
// name this request and head, whatever is selected meanwhile.
struct AnalysisRequest
{
    ReviewRequest pr;
    QList<PrFile> files;
    // Bound to the request's account, repository and head; empty for no file context.
    ContentFetcher fetcher;
    // Set when files are the changes since that head rather than the whole request.
    std::optional<AnalysisSince> since;
};

// One analysis of one request: its passes, the answer growing while the model writes it,
// the verdict and how much of the request the model saw.
class AnalysisRun : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        QString model;
        QString language;
        ContextBudget budget;
    };

    // An empty run: nothing analysed.
    explicit AnalysisRun(QObject *parent = nullptr);
    AnalysisRun(AnalysisRequest request, Settings settings, QObject *parent = nullptr);

    const std::optional<QString> &prKey() const { return m_prKey; }
    bool analyzing() const { return m_analyzing; }
    bool cancelled() const { return m_cancelled; }
    const QString &text() const { return m_text; }
    const std::optional<QString> &error() const { return m_error; }
    AnalysisPhase phase() const { return m_phase; }
    int filesLoaded() const { return m_filesLoaded; }
    int filesTotal() const { return m_filesTotal; }
    const QString &currentFile() const { return m_currentFile; }
    AnalysisVerdict verdict() const { return m_verdict; }
    bool criticalFound() const { return m_criticalFound; }
    bool showCriticalPrompt() const { return m_showCriticalPrompt; }
    bool fromCache() const { return m_fromCache; }
    // Empty until the run has planned its passes.
    const std::optional<AnalysisCoverage> &coverage() const { return m_coverage; }
    int passCount() const { return int(m_plan.passes.size()); }
    // The files of the request analysed; none for an empty run.
    const QList<PrFile> &files() const;
    // The earlier head whose later changes the run analyses; none for a whole request.
    std::optional<QString> sinceHead() const;

    // The context the chat requests name; set before run().
    void setBudget(ContextBudget budget) { m_settings.budget = budget; }
    // Plans, looks up the cache, fetches the context and streams every pass.
    QCoro::Task<AnalysisOutcome> run(std::shared_ptr<OllamaService> service);
    void cancel();
    void dismissCriticalPrompt();
    void clearError();

Q_SIGNALS:
    void changed();
    // Only the text grew.
    void textGrew();

private:
    struct FetchJob;

    QCoro::Task<void> fetchWorker(ContentFetcher fetcher, std::shared_ptr<FetchJob> job);
    QCoro::Task<std::optional<QString>> stream(std::shared_ptr<OllamaService> service,
                                               QString prompt);
    // The prompt of a pass, its file context dropped from the end until it fits.
    QString passPrompt(int pass, const QHash<QString, QString> &contents) const;
    QString mergePrompt() const;
    bool takePiece(const QString &piece);
    void scanForCritical(bool toTheEnd);
    void markPassDone(int pass);
    AnalysisOutcome finish(bool failed);
    AnalysisOutcome outcome(AnalysisOutcome::End end) const;

    std::optional<AnalysisRequest> m_request;
    Settings m_settings;
    // What a changes-only run tells the model before the diff; empty otherwise.
    QString m_preface;
    // The head the result is cached under: "{from}..{to}" for the changes since a head.
    QString m_cacheHead;
    AnalysisPlan m_plan;
    std::optional<QString> m_prKey;
    bool m_analyzing = false;
    bool m_cancelled = false;
    QString m_text;
    std::optional<QString> m_error;
    AnalysisPhase m_phase = AnalysisPhase::idle;
    int m_filesLoaded = 0;
    int m_filesTotal = 0;
    QString m_currentFile;
    AnalysisVerdict m_verdict = AnalysisVerdict::none;
    bool m_criticalFound = false;
    bool m_showCriticalPrompt = false;
    bool m_fromCache = false;
    std::optional<AnalysisCoverage> m_coverage;
    // The files meant for review in order, the last pass holding each, and which were seen.
    QList<int> m_meant;
    QHash<int, int> m_lastPassOf;
    QVector<bool> m_seen;
    // The answer of each pass, and where the one being streamed starts in the text.
    QStringList m_passAnswers;
    qsizetype m_passStart = 0;
    qsizetype m_scannedTo = 0;
    std::shared_ptr<OllamaService> m_service;
};

} // namespace quillbay
