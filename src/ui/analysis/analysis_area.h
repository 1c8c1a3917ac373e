#pragma once

#include <QWidget>

class QAbstractButton;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVariantAnimation;

namespace quillbay {

class AnalysisTextView;
class LocaleState;
class OllamaState;
class Placeholder;
class Spinner;
class ThinProgressBar;

// The body of the analysis panel: a placeholder, the error, the progress of the steps, or
// the critical-finding banner over the growing text.
class AnalysisArea : public QWidget
{
    Q_OBJECT
public:
    enum class Shown { placeholder, error, progress, text };

    AnalysisArea(OllamaState &analysis, LocaleState &locale, QWidget *parent = nullptr);

    // stale: the analysis shown belongs to another request than the selected one.
    void follow(bool stale);
    // A streamed piece: only the text grew, so only the text view follows.
    void followText();
    Shown shown() const { return m_shown; }
    QLabel *errorLabel() const { return m_error; }
    QLabel *stepLabel(int step) const { return m_stepText[step]; }
    ThinProgressBar *fileProgress() const { return m_fileBar; }
    QWidget *banner() const { return m_banner; }
    bool isBannerOpen() const { return m_bannerOpen; }
    AnalysisTextView *textView() const { return m_text; }

private:
    QWidget *makeProgressView();
    QWidget *makeBanner();
    void followProgress();
    void setBannerOpen(bool open);

    OllamaState &m_analysis;
    LocaleState &m_locale;
    Shown m_shown = Shown::placeholder;
    QStackedWidget *m_stack;
    Placeholder *m_placeholder;
    QLabel *m_error;
    Spinner *m_stepSpinner[3]{};
    QLabel *m_stepMark[3]{};
    QLabel *m_stepText[3]{};
    ThinProgressBar *m_fileBar = nullptr;
    QLabel *m_currentFile = nullptr;
    QWidget *m_banner = nullptr;
    QLabel *m_bannerTitle = nullptr;
    QLabel *m_bannerQuestion = nullptr;
    QAbstractButton *m_bannerClose = nullptr;
    QPushButton *m_continue = nullptr;
    QPushButton *m_abort = nullptr;
    QVariantAnimation *m_bannerAnimation = nullptr;
    bool m_bannerOpen = false;
    AnalysisTextView *m_text = nullptr;
};

} // namespace quillbay
