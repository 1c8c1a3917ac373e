#pragma once

#include "models/analysis_finding.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace quillbay {

class AnalysisArea;
class AnalysisFindingsView;
class BatchReviewState;
class GlyphButton;
class LocaleState;
class OllamaState;
class ReviewState;
class Spinner;
class StateContext;
class TrainingState;

// The AI analysis panel: connection, language and model, the server address, and the
// analysis of the selected request (start, follow, cancel, verdict, cache mark).
class OllamaPanelWidget : public QWidget
{
    Q_OBJECT
public:
    explicit OllamaPanelWidget(StateContext &context, QWidget *parent = nullptr);

    // A model name as the selector shows it: 23 or more characters are cut to 20 and "…".
    static QString shownModelName(const QString &name);

    bool canAnalyze() const;
    bool isStale() const;
    bool hasResult() const;

    QComboBox *modelSelector() const { return m_model; }
    QToolButton *languageButton() const { return m_language; }
    GlyphButton *settingsButton() const { return m_settings; }
    QPushButton *analyzeButton() const { return m_analyze; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *verdictChip() const { return m_verdict; }
    QLabel *cacheBadge() const { return m_cache; }
    // "Analyse der Änderungen seit <short sha>" over an analysis of the changes since a head.
    QLabel *sinceCaption() const { return m_sinceCaption; }
    QWidget *statusPane() const { return m_statusPane; }
    QLineEdit *statusAddressField() const { return m_url; }
    QLabel *statusMessage() const { return m_statusMessage; }
    AnalysisArea *area() const { return m_area; }
    AnalysisFindingsView *findingsView() const { return m_findings; }
    void openSettings();

Q_SIGNALS:
    // A finding of the shown analysis wants its place in the diff of the selected request.
    void showFindingRequested(const QString &path, std::optional<int> line);
    // … or an inline comment there, prefilled with its text.
    void commentFindingRequested(const QString &path, int line, const QString &text);

private:
    QWidget *makeHeader();
    QWidget *makeAnalysisPage();
    QWidget *makeStatusPane();
    void refresh();
    void startAnalysis();

    OllamaState &m_analysis;
    ReviewState &m_review;
    BatchReviewState &m_batch;
    LocaleState &m_locale;
    TrainingState &m_training;

    QLabel *m_title = nullptr;
    Spinner *m_checking = nullptr;
    QLabel *m_dot = nullptr;
    QLabel *m_version = nullptr;
    QToolButton *m_language = nullptr;
    QComboBox *m_model = nullptr;
    GlyphButton *m_settings = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_sinceCaption = nullptr;
    AnalysisArea *m_area = nullptr;
    AnalysisFindingsView *m_findings = nullptr;
    // The text the findings were last read from.
    QString m_findingsText;
    QList<AnalysisFinding> m_readFindings;
    GlyphButton *m_clear = nullptr;
    QLabel *m_verdict = nullptr;
    QLabel *m_cache = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_analyze = nullptr;
    QWidget *m_statusPane = nullptr;
    QLabel *m_statusTitle = nullptr;
    QLabel *m_statusMessage = nullptr;
    QLineEdit *m_url = nullptr;
    QPushButton *m_reconnect = nullptr;
    QLabel *m_installHint = nullptr;
    // What the model selector and the analyse button last showed: rebuilding them on every
    // streamed piece would cost more than the piece itself.
    QStringList m_shownModels;
    std::optional<bool> m_analyzeReady;
};

} // namespace quillbay
