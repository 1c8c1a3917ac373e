#pragma once

#include "models/analysis_verdict.h"
#include "models/hosting_records.h"
#include "models/pr_diff_models.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace quillbay {

class OllamaState;
class ProviderService;
class ReviewState;

enum class BatchPrStatus { pending, analyzing, commenting, done, error, skipped };

// One queue entry. It remembers the account it was queued from: its comment goes to its own
// request through that account's client, whatever is selected or active meanwhile.
struct BatchPrResult
{
    ReviewRequest pr;
    QString accountId;
    BatchPrStatus status = BatchPrStatus::pending;
    std::optional<QString> error;

    QString prKey() const { return pr.key(); }
};

// The batch review: a queue of the active account's pending requests, analysed one after
// another and each commented with its analysis as a comment-only review.
class BatchReviewState : public QObject
{
    Q_OBJECT
public:
    static constexpr int minPrs = 1;
    static constexpr int maxPrsLimit = 50;

    explicit BatchReviewState(QObject *parent = nullptr);

    bool noApprovalOnly() const { return m_noApprovalOnly; }
    bool ciMustPass() const { return m_ciMustPass; }
    int maxPrs() const { return m_maxPrs; }
    const QList<BatchPrResult> &queue() const { return m_queue; }
    bool hasQueue() const { return !m_queue.isEmpty(); }
    const QSet<QString> &selectedKeys() const { return m_selectedKeys; }
    int selectedCount() const { return int(m_selectedKeys.size()); }
    bool isRunning() const { return m_isRunning; }
    bool stopRequested() const { return m_stopRequested; }
    int processedCount() const { return m_processedCount; }
    double progress() const;
    bool isPrSelected(const QString &key) const { return m_selectedKeys.contains(key); }
    bool wasCommented(const QString &key) const { return m_commentedKeys.contains(key); }

    // The queue and selection operations do nothing while a run is in progress.
    void buildQueue(const ReviewState &review);
    void selectAll();
    void deselectAll();
    void togglePrSelection(const QString &key);
    void setMaxPrs(int count);
    void setCiMustPass(bool on);
    void setNoApprovalOnly(bool on);
    // Runs the batch; does nothing without a selection, while a run is in progress or while
    // the analysis cannot start.
    QCoro::Task<void> start(OllamaState *analysis, ReviewState *review);
    void stop();
    void clearResults();

    // The comment posted for an analysis, with the line that says how much of the request
    // the model saw. Host commands and mentions in the model's text are neutralised: the
    // comment runs nothing and notifies nobody.
    static QString commentBody(const QString &analysis, AnalysisVerdict verdict,
                               const QString &coverage = {});

Q_SIGNALS:
    void changed();
    // A comment was posted on the request of this key (besides changed()).
    void commented(const QString &requestKey);

private:
    struct Loaded;

    QCoro::Task<void> process(int index, QPointer<OllamaState> analysis,
                              QPointer<ReviewState> review);
    QCoro::Task<Loaded> load(BatchPrResult entry, std::shared_ptr<ProviderService> service,
                             QPointer<ReviewState> review);
    // Why the analysis of that head may not be posted: the request's head moved on.
    QCoro::Task<std::optional<QString>> movedHead(BatchPrResult entry,
                                                  std::optional<QString> analysedHead,
                                                  QPointer<ReviewState> review);
    void setStatus(int index, BatchPrStatus status, std::optional<QString> error = std::nullopt);

    bool m_noApprovalOnly = true;
    bool m_ciMustPass = false;
    int m_maxPrs = 10;
    QList<BatchPrResult> m_queue;
    QSet<QString> m_selectedKeys;
    bool m_isRunning = false;
    bool m_stopRequested = false;
    int m_processedCount = 0;
    QSet<QString> m_commentedKeys;
};

} // namespace quillbay
