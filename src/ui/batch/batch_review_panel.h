#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace quillbay {

class BatchReviewState;
class GlyphButton;
class LocaleState;
class OllamaState;
class Placeholder;
class ReviewState;
class StateContext;
class ThinProgressBar;

// The batch page: build the queue from the active inbox, choose entries, run and stop the
// batch and follow each entry. Updates in place whenever one of its states notifies.
class BatchReviewPanel : public QWidget
{
    Q_OBJECT
public:
    explicit BatchReviewPanel(StateContext &context, QWidget *parent = nullptr);

    // Whether the start button would start a run now.
    bool canStart() const;
    QPushButton *loadButton() const { return m_load; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *noApprovalToggle() const { return m_noApproval; }
    QPushButton *ciToggle() const { return m_ci; }
    QComboBox *maxPicker() const { return m_max; }
    GlyphButton *binButton() const { return m_bin; }
    QLabel *summaryDone() const { return m_doneLabel; }
    QLabel *summaryErrors() const { return m_errorLabel; }
    QLabel *aiNotice() const { return m_notice; }
    QWidget *queueView() const { return m_queueView; }

private:
    QWidget *makeHeader();
    QWidget *makeFilterBar();
    QWidget *makeList();
    QWidget *makeFooter();
    void refresh();
    void rebuildQueueIfIdle();

    BatchReviewState &m_batch;
    ReviewState &m_review;
    OllamaState &m_analysis;
    LocaleState &m_locale;

    QLabel *m_title = nullptr;
    QPushButton *m_load = nullptr;
    QPushButton *m_noApproval = nullptr;
    QPushButton *m_ci = nullptr;
    QComboBox *m_max = nullptr;
    QStackedWidget *m_listStack = nullptr;
    Placeholder *m_hint = nullptr;
    QLabel *m_selectedOf = nullptr;
    QPushButton *m_selectAll = nullptr;
    QPushButton *m_selectNone = nullptr;
    QWidget *m_queueView = nullptr;
    QWidget *m_progressRow = nullptr;
    ThinProgressBar *m_progress = nullptr;
    QLabel *m_progressText = nullptr;
    QLabel *m_doneLabel = nullptr;
    QLabel *m_errorLabel = nullptr;
    QLabel *m_notice = nullptr;
    GlyphButton *m_bin = nullptr;
    QPushButton *m_start = nullptr;
    // Since the press that started the run: the second press of a double click lands on
    // the stop button and must not stop it.
    QElapsedTimer m_sinceStart;
    // Turns the ring of the stop button while a run is in progress.
    QTimer m_spin;
    int m_spinAngle = 0;
};

} // namespace quillbay
