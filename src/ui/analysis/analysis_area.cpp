/*
 * Shows the state of an AI analysis as one of four stacked pages: placeholder, error, progress or
 * text. follow() reads OllamaState, chooses the page and fills it; followText() is the short way
 * for text that grows while its page is already shown. m_shown records the chosen page and tells
 * followText() whether it applies. The text page also carries a banner for critical findings,
 * which opens and closes by animating its maximum height. Its buttons only report to OllamaState,
 * and the banner moves when follow() next reads the prompt state.
 */
#include "ui/analysis/analysis_area.h"

#include "state/locale_state.h"
#include "state/ollama_state.h"
#include "ui/analysis/analysis_text_view.h"
#include "ui/widgets/glyph.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/thin_progress_bar.h"
#include "ui/widgets/widget_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace quillbay {

namespace {

namespace color = theme::color;

// Used for the animation and for the late scroll in setBannerOpen(), which has to come after its
// end.
constexpr int bannerMs = 180;
const char16_t *const stepMarks[] = {u"📂", u"⚙", u"✦"};

} // namespace

AnalysisArea::AnalysisArea(OllamaState &analysis, LocaleState &locale, QWidget *parent)
    : QWidget(parent)
    , m_analysis(analysis)
    , m_locale(locale)
    , m_stack(new QStackedWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    // Pages get their index from the order in which they are added, and follow() uses the bare
    // numbers: 0 placeholder, 1 error, 2 progress, 3 text. A new page belongs at the end, or those
    // numbers must change too.
    m_placeholder = new Placeholder(theme::icon::sparkle, 28, m_stack);
    m_stack->addWidget(m_placeholder);

    auto *errorPage = new QWidget(m_stack);
    auto *errorColumn = new QVBoxLayout(errorPage);
    errorColumn->setContentsMargins(14, 14, 14, 14);
    m_error = plainLabel(errorPage, theme::interfaceFont(12), color::error);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorColumn->addWidget(m_error);
    errorColumn->addStretch(1);
    m_stack->addWidget(errorPage);

    m_stack->addWidget(makeProgressView());

    auto *textPage = new QWidget(m_stack);
    auto *textColumn = new QVBoxLayout(textPage);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(0);
    textColumn->addWidget(makeBanner());
    m_text = new AnalysisTextView(textPage);
    m_text->setContentsMargins(8, 8, 8, 8);
    textColumn->addWidget(m_text, 1);
    m_stack->addWidget(textPage);
}

// Builds three rows, each with a spinner and a mark of which followProgress() shows one at a time.
// The texts stay empty until then.
QWidget *AnalysisArea::makeProgressView()
{
    auto *view = new QWidget(m_stack);
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);
    for (int step = 0; step < 3; ++step) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        m_stepSpinner[step] = new Spinner(12, view);
        m_stepMark[step] = plainLabel(view, theme::iconFont(13), color::muted);
        m_stepText[step] = plainLabel(view, theme::interfaceFont(12), color::muted);
        row->addWidget(m_stepSpinner[step]);
        row->addWidget(m_stepMark[step]);
        row->addWidget(m_stepText[step], 1);
        column->addLayout(row);
        // Only the first step loads files, so the bar and the current file name go directly below
        // its row.
        if (step == 0) {
            m_fileBar = new ThinProgressBar(3, color::violet, view);
            m_currentFile = plainLabel(view, theme::codeFont(11), color::muted);
            column->addWidget(m_fileBar);
            column->addWidget(m_currentFile);
        }
    }
    column->addStretch(1);
    return view;
}

QWidget *AnalysisArea::makeBanner()
{
    m_banner = new QWidget(this);
    // The style sheet selects by this name, so fill and border apply to the banner alone and not
    // to the labels and buttons inside it.
    m_banner->setObjectName(QStringLiteral("criticalBanner"));
    m_banner->setAttribute(Qt::WA_StyledBackground);
    // HexArgb keeps the alpha value in the colour name; the default form drops it and would paint
    // the banner in the full error colour.
    m_banner->setStyleSheet(
        QStringLiteral("#criticalBanner{background:%1;border-bottom:1px solid %2;}")
            .arg(color::withAlpha(color::error, 0.06).name(QColor::HexArgb),
                 color::withAlpha(color::error, 0.3).name(QColor::HexArgb)));
    auto *column = new QVBoxLayout(m_banner);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    auto *top = new QHBoxLayout;
    m_bannerTitle = plainLabel(m_banner, theme::interfaceFont(11, QFont::Bold), color::error);
    top->addWidget(m_bannerTitle, 1);
    auto *close = new GlyphButton(theme::icon::close, 14, m_banner);
    close->setGlyph(theme::icon::close, color::error);
    m_bannerClose = close;
    top->addWidget(close);
    column->addLayout(top);
    m_bannerQuestion = plainLabel(m_banner, theme::interfaceFont(12), color::ink);
    m_bannerQuestion->setWordWrap(true);
    column->addWidget(m_bannerQuestion);
    auto *buttons = new QHBoxLayout;
    m_continue = new QPushButton(m_banner);
    m_abort = new QPushButton(QStringLiteral("Partial Review"), m_banner);
    m_abort->setIcon(glyphIcon(theme::icon::flag, 14, color::white));
    m_abort->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;"
                                          "border-radius:6px;padding:5px 8px;font-family:Inter;"
                                          "font-size:12px;font-weight:600;}")
                               .arg(color::error.name()));
    m_continue->setStyleSheet(
        QStringLiteral("QPushButton{background:white;color:%1;border:1px solid "
                       "%2;border-radius:6px;padding:5px 8px;font-family:Inter;"
                       "font-size:12px;}")
            .arg(color::ink.name(), color::border.name()));
    buttons->addWidget(m_continue, 1);
    buttons->addWidget(m_abort, 1);
    column->addLayout(buttons);

    // Closing and continuing mean the same to the analysis: the prompt is dismissed. Only the
    // third button calls for an abort.
    connect(close, &GlyphButton::clicked, this, [this] { m_analysis.dismissCriticalPrompt(); });
    connect(m_continue, &QPushButton::clicked, this,
            [this] { m_analysis.dismissCriticalPrompt(); });
    connect(m_abort, &QPushButton::clicked, this, [this] { m_analysis.abortOnCritical(); });

    m_bannerAnimation = new QVariantAnimation(this);
    m_bannerAnimation->setDuration(bannerMs);
    connect(m_bannerAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_banner->setMaximumHeight(value.toInt()); });
    // The same animation serves both directions, so its end hides the banner only after closing.
    connect(m_bannerAnimation, &QVariantAnimation::finished, this, [this] {
        if (!m_bannerOpen)
            m_banner->hide();
    });
    // setBannerOpen() starts from the current maximum height. Without this zero the first opening
    // would start from Qt's very large default instead of growing from nothing.
    m_banner->setMaximumHeight(0);
    m_banner->hide();
    return m_banner;
}

// Does nothing when the state is unchanged, so repeated calls from follow() do not restart the
// animation. A reversal starts from the height reached: if 40 of 100 pixels are open, closing runs
// from 40 to 0.
void AnalysisArea::setBannerOpen(bool open)
{
    if (open == m_bannerOpen)
        return;
    m_bannerOpen = open;
    m_bannerAnimation->stop();
    const int full = m_banner->sizeHint().height();
    m_bannerAnimation->setStartValue(m_banner->maximumHeight());
    m_bannerAnimation->setEndValue(open ? full : 0);
    if (open)
        m_banner->show();
    m_bannerAnimation->start();
    if (!open) {
        // The closing animation changes the height: follow the end once now and once after.
        QTimer::singleShot(0, m_text, &AnalysisTextView::scrollToEnd);
        // Fires 20 ms after the animation's nominal end, at 200 ms. With m_text as context object,
        // a pending call is dropped if the view is destroyed.
        QTimer::singleShot(bannerMs + 20, m_text, &AnalysisTextView::scrollToEnd);
    }
}

// The order of the checks decides the page. A stale result shows the placeholder whatever else is
// set. An error gets its page only when there is no text and nothing runs, so text that already
// arrived stays readable after a failure.
void AnalysisArea::follow(bool stale)
{
    const AppStrings &texts = m_locale.strings();
    const QString &text = m_analysis.analysisText();
    const bool running = m_analysis.analyzing();
    const auto &error = m_analysis.error();
    if (stale || (text.isEmpty() && !running && !error)) {
        m_shown = Shown::placeholder;
        m_placeholder->setText(texts.selectPrAndAnalyze);
        m_stack->setCurrentIndex(0);
        return;
    }
    if (error && text.isEmpty() && !running) {
        m_shown = Shown::error;
        m_error->setText(*error);
        m_stack->setCurrentIndex(1);
        return;
    }
    // Once the phase is streaming, the text page is shown even before the first characters:
    // running with no text gives page 2 while building and page 3 while streaming.
    if (running && text.isEmpty() && m_analysis.phase() != AnalysisPhase::streaming) {
        m_shown = Shown::progress;
        followProgress();
        m_stack->setCurrentIndex(2);
        return;
    }
    m_shown = Shown::text;
    m_bannerTitle->setText(QStringLiteral("🔴  ") + texts.criticalFinding);
    m_bannerQuestion->setText(texts.criticalFindingQuestion);
    m_continue->setText(texts.continueAnalysis);
    m_bannerClose->setAccessibleName(texts.close);
    m_text->setAccessibleName(texts.aiAnalysisHeader);
    // Comes after the banner texts are set, because the height to open to is measured from its
    // size hint.
    setBannerOpen(m_analysis.showCriticalPrompt());
    m_text->showText(text);
    m_text->setGenerating(running);
    m_stack->setCurrentIndex(3);
    // The page may have become current just now and not be laid out yet, so the scroll waits for
    // the layout.
    if (running)
        m_text->scrollToEndAfterLayout();
}

// Updates the text alone and ignores calls while another page is shown; changing to the text page
// is left to follow().
void AnalysisArea::followText()
{
    if (m_shown != Shown::text)
        return;
    m_text->showText(m_analysis.analysisText());
    // The view is on screen already: appending lays the new text out at once.
    if (m_analysis.analyzing())
        m_text->scrollToEnd();
}

// Marks each step as done, active or waiting. In the building phase the first row has a check, the
// second a spinner and the third a circle. The third is never active or done here, since follow()
// leaves this page when streaming begins.
void AnalysisArea::followProgress()
{
    const AppStrings &texts = m_locale.strings();
    const AnalysisPhase phase = m_analysis.phase();
    const int total = m_analysis.filesTotal();
    const QString labels[] = {total >= 1 ? texts.loadFileCtxFull(m_analysis.filesLoaded(), total)
                                         : texts.loadingFileContext,
                              texts.buildingPrompt, texts.modelGenerating};
    const bool active[] = {phase == AnalysisPhase::loadingContext, phase == AnalysisPhase::building,
                           false};
    const bool done[] = {phase != AnalysisPhase::loadingContext, false, false};
    for (int step = 0; step < 3; ++step) {
        m_stepSpinner[step]->setVisible(active[step]);
        m_stepMark[step]->setVisible(!active[step]);
        m_stepMark[step]->setText(
            theme::icon::text(done[step] ? theme::icon::check : theme::icon::circle));
        setTextColor(m_stepMark[step], done[step] ? color::accent : color::border);
        m_stepText[step]->setText(QString::fromUtf16(stepMarks[step]) + QStringLiteral("  ") +
                                  labels[step]);
        QFont font = theme::interfaceFont(12, active[step] ? QFont::Bold : QFont::Normal);
        m_stepText[step]->setFont(font);
        setTextColor(m_stepText[step], active[step] ? color::violet
                                       : done[step] ? color::withAlpha(color::accent, 0.7)
                                                    : color::withAlpha(color::muted, 0.7));
    }
    const bool showFiles = active[0] && total > 0;
    m_fileBar->setVisible(showFiles);
    // The cast avoids integer division: 3 of 12 files gives 0.25 instead of 0. A total of 0 is
    // handled apart, so nothing is divided by zero.
    m_fileBar->setFraction(total > 0 ? double(m_analysis.filesLoaded()) / total : 0);
    m_currentFile->setVisible(showFiles && !m_analysis.currentFile().isEmpty());
    m_currentFile->setText(m_analysis.currentFile());
}

} // namespace quillbay
