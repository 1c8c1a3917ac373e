/*
 * Builds the analysis panel once and from then on keeps it in step with the state objects. User
 * actions call into OllamaState, and the change signals of the states lead back to refresh(),
 * which derives visibility, texts and colours again from scratch. Streamed text takes a shorter
 * way, straight from OllamaState to the analysis area. The body switches between a placeholder,
 * the analysis page and a pane for an unreachable server. Staleness, the presence of a result and
 * readiness to start are computed on demand from the states and not stored as facts of their own.
 */
#include "ui/analysis/ollama_panel_widget.h"

#include "l10n/accessible_texts.h"
#include "services/start_detached.h"
#include "state/batch_review_state.h"
#include "state/locale_state.h"
#include "state/ollama_state.h"
#include "state/review_state.h"
#include "state/state_context.h"
#include "state/training_state.h"
#include "ui/analysis/analysis_area.h"
#include "ui/analysis/analysis_findings_view.h"
#include "ui/analysis/ollama_settings_dialog.h"
#include "ui/widgets/divider.h"
#include "ui/widgets/glyph.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace quillbay {

namespace {

namespace color = theme::color;

// Names of 23 characters or more are cut to 20 plus "…", so "deepseek-coder:6.7b-instruct" becomes
// "deepseek-coder:6.7b-…". Names of 21 or 22 characters stay whole, since the cut would save next
// to nothing.
constexpr int longModelName = 23;
constexpr int shortenedModelName = 20;
const QStringList installCommands = {QStringLiteral("ollama serve"),
                                     QStringLiteral("ollama pull codellama"),
                                     QStringLiteral("ollama pull deepseek-coder")};

QString buttonStyle(const QColor &text, const QColor &fill)
{
    // The colours are written with their alpha, so a translucent fill keeps its transparency in
    // the style sheet.
    return QStringLiteral("QPushButton{color:%1;background:%2;border:none;border-radius:7px;"
                          "padding:5px 12px;font-family:Inter;font-size:12px;font-weight:600;}")
        .arg(text.name(QColor::HexArgb), fill.name(QColor::HexArgb));
}

struct VerdictLook
{
    QString text;
    QColor colour;
};

VerdictLook verdictLook(AnalysisVerdict verdict)
{
    switch (verdict) {
    case AnalysisVerdict::approve:
        return {QStringLiteral("✓ Approve"), color::accent};
    case AnalysisVerdict::review:
        return {QStringLiteral("⚠ Review"), color::amber};
    case AnalysisVerdict::reject:
        return {QStringLiteral("✗ Reject"), color::error};
    // Without a verdict the look has an empty text and a default colour; refresh() hides the label
    // in that case.
    case AnalysisVerdict::none:
        break;
    }
    return {};
}

} // namespace

OllamaPanelWidget::OllamaPanelWidget(StateContext &context, QWidget *parent)
    : QWidget(parent)
    , m_analysis(context.get<OllamaState>())
    , m_review(context.get<ReviewState>())
    , m_batch(context.get<BatchReviewState>())
    , m_locale(context.get<LocaleState>())
    , m_training(context.get<TrainingState>())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader());
    layout->addWidget(makeDivider(this));
    // The stack has to exist before the pages are made, because makeAnalysisPage() and
    // makeStatusPane() use it as their parent.
    m_body = new QStackedWidget(this);
    // The order of adding fixes the page numbers that refresh() uses: 0 is the placeholder, 1 the
    // analysis page. The status pane is selected by its pointer.
    m_body->addWidget(new Placeholder(20, m_body));
    m_body->addWidget(makeAnalysisPage());
    m_body->addWidget(makeStatusPane());
    layout->addWidget(m_body, 1);

    connect(&m_analysis, &OllamaState::changed, this, &OllamaPanelWidget::refresh);
    // A streamed piece goes to the area alone, which spares the buttons, findings and model list a
    // full refresh for each piece. The area is created in makeAnalysisPage(), so this connection
    // must come after it.
    connect(&m_analysis, &OllamaState::textGrew, m_area, &AnalysisArea::followText);
    // Whether a request with files is selected, and whether its analysis is stale.
    connect(&m_review, &ReviewState::selectionChanged, this, &OllamaPanelWidget::refresh);
    connect(&m_review, &ReviewState::selectionFilesChanged, this, &OllamaPanelWidget::refresh);
    // A running batch blocks both starting and cancelling here, so its start and end have to reach
    // the buttons.
    connect(&m_batch, &BatchReviewState::changed, this, &OllamaPanelWidget::refresh);
    connect(&m_locale, &LocaleState::changed, this, &OllamaPanelWidget::refresh);
    connect(&m_training, &TrainingState::changed, this, &OllamaPanelWidget::refresh);
    // The builders leave most labels and visibilities unset; this first call fills them in, and it
    // needs the widgets built above.
    refresh();
}

QString OllamaPanelWidget::shownModelName(const QString &name)
{
    return name.size() >= longModelName ? name.left(shortenedModelName) + QStringLiteral("…")
                                        : name;
}

QWidget *OllamaPanelWidget::makeHeader()
{
    auto *header = new QWidget(this);
    header->setFixedHeight(36);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(10, 0, 8, 0);
    row->setSpacing(6);
    QLabel *sparkle = plainLabel(header, theme::iconFont(13), color::violet);
    sparkle->setText(theme::icon::text(theme::icon::sparkle));
    row->addWidget(sparkle);
    QFont titleFont = theme::interfaceFont(11, QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    m_title = plainLabel(header, titleFont, color::violet);
    row->addWidget(m_title);
    m_checking = new Spinner(10, header);
    row->addWidget(m_checking);
    m_dot = plainLabel(header, theme::interfaceFont(10), color::muted);
    m_dot->setText(QStringLiteral("●"));
    row->addWidget(m_dot);
    m_version = plainLabel(header, theme::codeFont(10, QFont::DemiBold), color::violet);
    row->addWidget(m_version);
    row->addStretch(1);

    m_language = new QToolButton(header);
    m_language->setPopupMode(QToolButton::InstantPopup);
    m_language->setAutoRaise(true);
    m_language->setFont(theme::codeFont(11, QFont::DemiBold));
    m_language->setStyleSheet(QStringLiteral("QToolButton::menu-indicator{image:none;}"));
    auto *menu = new QMenu(m_language);
    menu->setMinimumWidth(110);
    for (const OllamaState::Language &language : OllamaState::languages()) {
        // The action runs long after the loop has ended, so it captures its own copy of the code
        // and not the loop's reference.
        const QString code = language.code;
        menu->addAction(language.displayName, this,
                        [this, code] { startDetached(m_analysis.setLanguage(code), this); });
    }
    m_language->setMenu(menu);
    row->addWidget(m_language);

    m_model = new QComboBox(header);
    m_model->setFont(theme::codeFont(11));
    m_model->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated comes from a choice by the user and not from setCurrentIndex(), so refresh()
    // cannot set the model by selecting an entry. The full name is read from the item's data, as
    // the visible text may be shortened.
    connect(m_model, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        startDetached(m_analysis.setModel(m_model->itemData(index).toString()), this);
    });
    row->addWidget(m_model);

    m_settings = new GlyphButton(theme::icon::gear, 16, header);
    m_settings->setGlyph(theme::icon::gear, color::muted);
    m_settings->setToolTip(QStringLiteral("Ollama-Server"));
    m_settings->setAccessibleName(QStringLiteral("Ollama-Server"));
    connect(m_settings, &GlyphButton::clicked, this, &OllamaPanelWidget::openSettings);
    row->addWidget(m_settings);
    return header;
}

QWidget *OllamaPanelWidget::makeAnalysisPage()
{
    auto *page = new QWidget(m_body);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_sinceCaption = plainLabel(page, theme::interfaceFont(11, QFont::DemiBold), color::violet);
    m_sinceCaption->setContentsMargins(12, 6, 12, 0);
    column->addWidget(m_sinceCaption);
    m_area = new AnalysisArea(m_analysis, m_locale, page);
    column->addWidget(m_area, 1);
    m_findings = new AnalysisFindingsView(page);
    // Both signals are passed on unchanged: the panel itself does not open the diff or write the
    // comment, whoever holds the panel does.
    connect(m_findings, &AnalysisFindingsView::showRequested, this,
            &OllamaPanelWidget::showFindingRequested);
    connect(m_findings, &AnalysisFindingsView::commentRequested, this,
            &OllamaPanelWidget::commentFindingRequested);
    column->addWidget(m_findings);
    column->addWidget(makeDivider(page));

    auto *bar = new QWidget(page);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(6);
    m_clear = new GlyphButton(theme::icon::bin, 16, bar);
    m_clear->setGlyph(theme::icon::bin, color::muted);
    connect(m_clear, &GlyphButton::clicked, this, [this] { m_analysis.clearAnalysis(); });
    row->addWidget(m_clear);
    m_verdict = plainLabel(bar, theme::interfaceFont(11, QFont::DemiBold), color::muted);
    row->addWidget(m_verdict);
    m_cache = plainLabel(bar, theme::interfaceFont(10, QFont::DemiBold), color::amber);
    m_cache->setText(QStringLiteral("⚡ Cache"));
    row->addWidget(m_cache);
    row->addStretch(1);
    m_cancel = new QPushButton(bar);
    m_cancel->setStyleSheet(buttonStyle(color::white, color::error));
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_analysis.cancelAnalysis(); });
    row->addWidget(m_cancel);
    m_analyze = new QPushButton(bar);
    m_analyze->setCursor(Qt::PointingHandCursor);
    // The click goes through startAnalysis(), which checks again whether a start is possible.
    connect(m_analyze, &QPushButton::clicked, this, &OllamaPanelWidget::startAnalysis);
    row->addWidget(m_analyze);
    column->addWidget(bar);
    return page;
}

QWidget *OllamaPanelWidget::makeStatusPane()
{
    m_statusPane = new QWidget(m_body);
    auto *column = new QVBoxLayout(m_statusPane);
    column->setContentsMargins(18, 24, 18, 18);
    column->setSpacing(8);
    QLabel *icon = plainLabel(m_statusPane, theme::iconFont(30), color::muted);
    icon->setText(theme::icon::text(theme::icon::linkOff));
    icon->setAlignment(Qt::AlignHCenter);
    column->addWidget(icon);
    m_statusTitle = plainLabel(m_statusPane, theme::interfaceFont(13, QFont::DemiBold), color::ink);
    m_statusTitle->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_statusTitle);
    m_statusMessage = plainLabel(m_statusPane, theme::interfaceFont(12), color::muted);
    m_statusMessage->setAlignment(Qt::AlignHCenter);
    m_statusMessage->setWordWrap(true);
    column->addWidget(m_statusMessage);
    QLabel *urlLabel =
        plainLabel(m_statusPane, theme::interfaceFont(11, QFont::DemiBold), color::text);
    urlLabel->setText(QStringLiteral("Ollama URL"));
    column->addWidget(urlLabel);
    m_url = new QLineEdit(m_statusPane);
    urlLabel->setBuddy(m_url);
    m_url->setFont(theme::codeFont(12));
    // Return in the field submits the typed address, while the button below runs the availability
    // check.
    connect(m_url, &QLineEdit::returnPressed, this,
            [this] { submitOllamaAddress(m_analysis, m_url->text()); });
    column->addWidget(m_url);
    m_reconnect = new QPushButton(m_statusPane);
    m_reconnect->setStyleSheet(buttonStyle(color::white, color::violet));
    connect(m_reconnect, &QPushButton::clicked, this,
            [this] { startDetached(m_analysis.checkAvailability(), this); });
    column->addWidget(m_reconnect);
    m_installHint = plainLabel(m_statusPane, theme::interfaceFont(12), color::text);
    column->addWidget(m_installHint);
    // The commands are the same in each language and can be selected with the mouse for copying;
    // the translated hint above them is set in refresh().
    for (const QString &command : installCommands) {
        QLabel *line = plainLabel(m_statusPane, theme::codeFont(11), color::accent);
        line->setText(QStringLiteral("> ") + command);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(line);
    }
    column->addStretch(1);
    return m_statusPane;
}

void OllamaPanelWidget::openSettings()
{
    // A new dialog is made for each opening and deletes itself on closing; otherwise closed
    // dialogs would pile up as children of the panel. open() returns at once, so the dialog must
    // live on the heap.
    auto *dialog = new OllamaSettingsDialog(m_analysis, m_locale, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

bool OllamaPanelWidget::isStale() const
{
    const auto &selected = m_review.selectedPr();
    const std::optional<QString> key = selected ? std::optional(selected->key()) : std::nullopt;
    // Compares optional keys: with nothing selected, the text of an analysed request counts as
    // stale, because an empty optional differs from any key. Without text there is nothing to be
    // stale, whatever the keys are.
    return !m_analysis.analysisText().isEmpty() && m_analysis.analyzedPrKey() != key;
}

bool OllamaPanelWidget::hasResult() const
{
    // This is also true while text is still streaming in, so callers that need a finished result
    // check analyzing() as well.
    return !m_analysis.analysisText().isEmpty() && !isStale();
}

bool OllamaPanelWidget::canAnalyze() const
{
    // Besides the server, the model and a selection, the request needs at least one loaded file,
    // and neither a single analysis nor a batch may be running.
    return m_analysis.enabled() && m_analysis.available() && m_analysis.model() &&
           !m_analysis.analyzing() && m_review.selectedPr() && !m_review.prFiles().isEmpty() &&
           !m_batch.isRunning();
}

void OllamaPanelWidget::startAnalysis()
{
    // The button stays enabled when an analysis is not possible and just looks muted, so a click
    // can arrive here unready. The check also guards the dereference of the selected request
    // below.
    if (!canAnalyze())
        return;
    AnalysisOrigin origin;
    if (const std::optional<AccountConfig> account = m_review.selectionAccount())
        origin.accountId = account->id();
    QList<PrFile> files = m_review.prFiles();
    // In the view of the changes since the last review, only those are analysed.
    const ReviewInterdiff &interdiff = m_review.interdiff();
    // One failed condition, such as a comparison still loading or an empty file list, falls back
    // to all files of the request. The files and sinceHead are set together, so the caption about
    // the changes since a commit matches what was analysed.
    if (interdiff.scope() == ReviewInterdiff::Scope::sinceReview && interdiff.target() &&
        !interdiff.isLoading() && !interdiff.baseGone() && !interdiff.error() &&
        !interdiff.files().isEmpty()) {
        files = interdiff.files();
        origin.sinceHead = interdiff.target()->fromHead;
    }
    startDetached(m_analysis.analyze(m_review.selectionContentFetcher(), files,
                                     *m_review.selectedPr(), origin),
                  this);
}

// Works in stages: the header is updated on each call, then an unreachable server or a loading
// model list picks its page and returns early. The widgets of the analysis page keep their last
// values in those cases and catch up with the next call that gets through. Repeated calls with the
// same state give the same picture, so any signal may trigger it.
void OllamaPanelWidget::refresh()
{
    const AppStrings &texts = m_locale.strings();
    m_title->setText(texts.aiAnalysisHeader);
    const bool checking = m_analysis.checking();
    // The spinner takes the place of the dot during a check, so one of the two is visible.
    m_checking->setVisible(checking);
    m_dot->setVisible(!checking);
    setTextColor(m_dot, m_analysis.available() ? color::accent : color::muted);
    const int modelVersion = m_training.profile().modelVersion();
    // Versions below 1 are hidden, so a profile at version 0 shows no "v0".
    m_version->setVisible(modelVersion >= 1);
    m_version->setText(QStringLiteral("v%1").arg(modelVersion));
    m_language->setText(m_analysis.language().toUpper() + QStringLiteral(" ▾"));
    const AccessibleTexts &spoken = AccessibleTexts::forCode(m_locale.code());
    m_language->setAccessibleName(spoken.analysisLanguage);
    m_language->setAccessibleDescription(AppStrings::displayName(m_analysis.language()));
    m_model->setAccessibleName(spoken.modelChoice);
    m_clear->setAccessibleName(spoken.clearAnalysis);

    const bool showModels = m_analysis.available() && !m_analysis.models().isEmpty();
    m_model->setVisible(showModels);
    if (showModels) {
        // Clearing, filling and selecting make the box report index changes; they are muted so
        // that a refresh does not pass for a choice.
        const QSignalBlocker block(m_model);
        // The entries are rebuilt when the list of models differs from the one last shown; other
        // refreshes leave them in place and just set the selection.
        if (m_shownModels != m_analysis.models()) {
            m_shownModels = m_analysis.models();
            m_model->clear();
            for (const QString &name : qAsConst(m_shownModels))
                m_model->addItem(shownModelName(name), name);
        }
        // The lookup goes by the full name in the item data. A model that is not in the list gives
        // index -1, which leaves the box with no selection.
        m_model->setCurrentIndex(m_model->findData(m_analysis.model().value_or(QString())));
    }

    // While a check is running the server does not count as missing yet, so the pane is not shown
    // until the check has ended.
    if (!m_analysis.available() && !checking) {
        m_body->setCurrentWidget(m_statusPane);
        m_statusTitle->setText(texts.ollamaNotFound);
        m_statusMessage->setText(m_analysis.error().value_or(texts.ensureOllamaRunning));
        // A refresh can come while the user is typing, and would replace the half-typed address if
        // the field had the focus.
        if (!m_url->hasFocus())
            m_url->setText(m_analysis.baseUrl());
        m_reconnect->setText(texts.reconnect);
        m_installHint->setText(texts.startOllama);
        return;
    }
    if (m_analysis.loadingModels()) {
        m_body->setCurrentIndex(0);
        return;
    }
    m_body->setCurrentIndex(1);
    const bool stale = isStale();
    m_area->follow(stale);

    const bool result = hasResult();
    const bool running = m_analysis.analyzing();
    // Running counts as well as having a result, so coverage and caption can appear before the
    // first text. An empty text is never stale, which lets a run pass this test from its start.
    const bool current = !stale && (result || running);
    // Findings are read once the run has ended, since a growing text could end in half a finding.
    // The text they were read from is remembered, so further refreshes skip the parsing. The files
    // come from the run and not from the selection, because the run may have covered a part of the
    // request.
    if (current && !running && m_findingsText != m_analysis.analysisText()) {
        m_findingsText = m_analysis.analysisText();
        m_readFindings = readFindings(m_findingsText, m_analysis.run().files());
    }
    // During a run the coverage is passed on but the findings are left empty; when the shown text
    // belongs to another request, both are withheld. Calling this on each refresh is cheap, as
    // present() returns early for equal values.
    m_findings->present(current ? m_analysis.coverage() : std::nullopt,
                        current && !running ? m_readFindings : QList<AnalysisFinding>(), texts);
    const std::optional<QString> since = current ? m_analysis.run().sinceHead() : std::nullopt;
    m_sinceCaption->setVisible(since.has_value());
    if (since)
        m_sinceCaption->setText(QStringLiteral("Analyse der Änderungen seit ") + since->left(7));
    m_clear->setVisible(result);
    const VerdictLook look = verdictLook(m_analysis.verdict());
    m_verdict->setVisible(result && m_analysis.verdict() != AnalysisVerdict::none);
    m_verdict->setText(look.text);
    // The background is the verdict's own colour at 12 percent opacity, so the text stands out on
    // a pale tint of itself.
    setStyleSheetIfChanged(
        m_verdict,
        QStringLiteral("color:%1;background:%2;border-radius:6px;padding:2px 7px;")
            .arg(look.colour.name(), color::withAlpha(look.colour, 0.12).name(QColor::HexArgb)));
    m_cache->setVisible(result && m_analysis.fromCache());
    m_cache->setToolTip(texts.cachedResultUnchanged.toHtmlEscaped());

    // During a batch run the batch owns the analysis: a cancel here would cut it short.
    const bool batchRunning = m_batch.isRunning();
    m_cancel->setVisible(running);
    m_cancel->setEnabled(!batchRunning);
    m_cancel->setText(texts.cancel);
    m_analyze->setVisible(!running);
    // With a result for the selected request the button offers to analyse again. A stale text does
    // not count, so after switching to another request it offers a first analysis.
    m_analyze->setText(result ? texts.reanalyze : texts.analyze);
    const bool ready = canAnalyze();
    // Just a batch disables the button. Other obstacles show in the muted colours below, and
    // startAnalysis() turns the click away.
    m_analyze->setEnabled(!batchRunning);
    // Icon and style are replaced when readiness flips. A new style sheet makes Qt work out the
    // widget's style again, which would be wasted on refreshes that change nothing here.
    if (m_analyzeReady != ready) {
        m_analyzeReady = ready;
        m_analyze->setIcon(
            glyphIcon(theme::icon::sparkle, 13, ready ? color::white : color::muted));
        m_analyze->setStyleSheet(ready ? buttonStyle(color::white, color::violet)
                                       : buttonStyle(color::muted, color::border));
    }
}

} // namespace quillbay
