/*
 * Builds the page that queues pull requests, lets entries be chosen and runs the batch analysis
 * over them. The constructor stacks four parts and connects the states after that, since refresh
 * touches widgets that the make methods create. Click handlers pass the wish to the batch state,
 * and refresh rewrites the widgets when one of the states notifies. One button both starts and
 * stops the run, so its look and its click handler each ask the state whether a batch is running.
 * Between refreshes a timer turns the ring on that button.
 */
#include "ui/batch/batch_review_panel.h"

#include "l10n/accessible_texts.h"
#include "services/start_detached.h"
#include "state/batch_review_state.h"
#include "state/locale_state.h"
#include "state/ollama_state.h"
#include "state/review_state.h"
#include "state/state_context.h"
#include "ui/batch/batch_queue_view.h"
#include "ui/widgets/divider.h"
#include "ui/widgets/glyph.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/thin_progress_bar.h"
#include "ui/widgets/widget_kit.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace quillbay {

namespace {

namespace color = theme::color;

// Each number is both the text and the item data of the picker. refresh looks the stored maximum
// up by that data, so a value missing here cannot be shown as the current choice.
const int maxChoices[] = {3, 5, 10, 20, 50};

// Writes the colour the way Qt style sheets read it, with alpha on QColor's scale of 0 to 255:
// opaque black becomes rgba(0,0,0,255). QColor::name() would drop the alpha and with it the pale
// tints of the pills.
QString rgba(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

// A rounded pill: text colour, fill and border, weight.
QString pillStyle(const QColor &text, const QColor &fill, const QColor &border, int weight)
{
    // The three colours go in through one multi-argument arg call, which fills %1 to %3 in a
    // single pass. The second call fills the lowest marker left, %4, with the weight.
    return QStringLiteral("QPushButton{color:%1;background:%2;border:1px solid %3;"
                          "border-radius:8px;padding:4px 10px;font-family:Inter;font-size:12px;"
                          "font-weight:%4;}")
        .arg(rgba(text), rgba(fill), rgba(border))
        .arg(weight);
}

// Looks like a link but stays a QPushButton, so focus, keyboard and click handling work as usual.
QString linkStyle(const QColor &text, int weight)
{
    return QStringLiteral("QPushButton{color:%1;background:transparent;border:none;"
                          "font-family:Inter;font-size:12px;font-weight:%2;}")
        .arg(rgba(text))
        .arg(weight);
}

QWidget *whiteBar(QWidget *parent)
{
    auto *bar = new QWidget(parent);
    // A plain QWidget does not paint its palette's background unless told to, so the white set
    // below would stay invisible without this.
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, color::white);
    bar->setPalette(palette);
    return bar;
}

// Draws the value it is given, not the button's own checked flag. The filter handlers listen to
// clicked, which setChecked does not emit, so a refresh cannot flip a filter.
void styleToggle(QPushButton *toggle, bool on, const QString &label)
{
    toggle->setText(label);
    toggle->setIcon(glyphIcon(on ? theme::icon::checkBox : theme::icon::checkBoxBlank, 12,
                              on ? color::violet : color::muted));
    toggle->setChecked(on);
    toggle->setStyleSheet(on ? pillStyle(color::violet, color::withAlpha(color::violet, 0.12),
                                         color::withAlpha(color::violet, 0.40), 600)
                             : pillStyle(color::muted, color::pageBackground, color::border, 400));
}

} // namespace

// The four states are held by reference and must outlive the panel.
BatchReviewPanel::BatchReviewPanel(StateContext &context, QWidget *parent)
    : QWidget(parent)
    , m_batch(context.get<BatchReviewState>())
    , m_review(context.get<ReviewState>())
    , m_analysis(context.get<OllamaState>())
    , m_locale(context.get<LocaleState>())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader());
    layout->addWidget(makeDivider(this));
    layout->addWidget(makeFilterBar());
    layout->addWidget(makeDivider(this));
    // The list alone has a stretch factor, so it takes the spare height while the bars keep
    // theirs.
    layout->addWidget(makeList(), 1);
    layout->addWidget(makeDivider(this));
    layout->addWidget(makeFooter());

    connect(&m_batch, &BatchReviewState::changed, this, &BatchReviewPanel::refresh);
    connect(&m_review, &ReviewState::accountsChanged, this, &BatchReviewPanel::refresh);
    connect(&m_analysis, &OllamaState::changed, this, &BatchReviewPanel::refresh);
    connect(&m_locale, &LocaleState::changed, this, &BatchReviewPanel::refresh);
    // The connections only cover later changes; the first texts, icons and visibilities come from
    // this call.
    refresh();
}

// Title and load button get no text here. Both depend on the language, and the button also on
// whether a queue is loaded, so refresh fills them.
QWidget *BatchReviewPanel::makeHeader()
{
    QWidget *header = whiteBar(this);
    header->setFixedHeight(36);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(6);
    QLabel *sparkle = plainLabel(header, theme::iconFont(12), color::violet);
    sparkle->setText(theme::icon::text(theme::icon::sparkle));
    row->addWidget(sparkle);
    QFont titleFont = theme::interfaceFont(11, QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    m_title = plainLabel(header, titleFont, color::violet);
    row->addWidget(m_title);
    row->addStretch(1);
    m_load = new QPushButton(header);
    m_load->setCursor(Qt::PointingHandCursor);
    m_load->setStyleSheet(pillStyle(color::violet, color::withAlpha(color::violet, 0.08),
                                    color::withAlpha(color::violet, 0.30), 600));
    connect(m_load, &QPushButton::clicked, this, [this] { m_batch.buildQueue(m_review); });
    row->addWidget(m_load);
    return header;
}

// The toggles and the picker share one pattern: store the new value in the batch state, then
// rebuild the queue unless a run is in progress.
QWidget *BatchReviewPanel::makeFilterBar()
{
    QWidget *bar = whiteBar(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    m_noApproval = new QPushButton(bar);
    m_ci = new QPushButton(bar);
    for (QPushButton *toggle : {m_noApproval, m_ci}) {
        toggle->setCheckable(true);
        toggle->setCursor(Qt::PointingHandCursor);
        row->addWidget(toggle);
    }
    // A checkable button has already flipped its own flag when clicked arrives. The handler
    // ignores that flag and inverts the stored value, so the state decides what refresh shows.
    connect(m_noApproval, &QPushButton::clicked, this, [this] {
        m_batch.setNoApprovalOnly(!m_batch.noApprovalOnly());
        rebuildQueueIfIdle();
    });
    connect(m_ci, &QPushButton::clicked, this, [this] {
        m_batch.setCiMustPass(!m_batch.ciMustPass());
        rebuildQueueIfIdle();
    });
    row->addStretch(1);
    QLabel *maxLabel = plainLabel(bar, theme::interfaceFont(12), color::muted);
    maxLabel->setText(QStringLiteral("Max:"));
    row->addWidget(maxLabel);
    m_max = new QComboBox(bar);
    maxLabel->setBuddy(m_max);
    m_max->setFont(theme::codeFont(12));
    for (int choice : maxChoices)
        m_max->addItem(QString::number(choice), choice);
    // activated fires for a user's choice and not for the setCurrentIndex call in refresh. With
    // currentIndexChanged, a refresh could write back into the state.
    connect(m_max, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        m_batch.setMaxPrs(m_max->itemData(index).toInt());
        rebuildQueueIfIdle();
    });
    row->addWidget(m_max);
    return bar;
}

// The page order is a contract with refresh, which picks pages by index: 0 is the hint, 1 is the
// queue. A page inserted before them would shift both.
QWidget *BatchReviewPanel::makeList()
{
    m_listStack = new QStackedWidget(this);
    m_hint = new Placeholder(theme::icon::sparkle, 28, m_listStack);
    m_listStack->addWidget(m_hint);

    auto *queuePage = new QWidget(m_listStack);
    auto *column = new QVBoxLayout(queuePage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(12, 6, 12, 6);
    top->setSpacing(10);
    m_selectedOf = plainLabel(queuePage, theme::interfaceFont(12), color::muted);
    top->addWidget(m_selectedOf);
    top->addStretch(1);
    m_selectAll = new QPushButton(queuePage);
    m_selectAll->setStyleSheet(linkStyle(color::violet, 600));
    m_selectNone = new QPushButton(queuePage);
    m_selectNone->setStyleSheet(linkStyle(color::muted, 400));
    for (QPushButton *link : {m_selectAll, m_selectNone}) {
        link->setCursor(Qt::PointingHandCursor);
        link->setFlat(true);
        top->addWidget(link);
    }
    connect(m_selectAll, &QPushButton::clicked, this, [this] { m_batch.selectAll(); });
    connect(m_selectNone, &QPushButton::clicked, this, [this] { m_batch.deselectAll(); });
    column->addLayout(top);
    column->addWidget(makeDivider(queuePage));
    auto *scroll = new QScrollArea(queuePage);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the scroll area stretch the queue view to the viewport's width; otherwise the view
    // would keep its own size.
    scroll->setWidgetResizable(true);
    m_queueView = new BatchQueueView(m_batch, m_locale, scroll);
    scroll->setWidget(m_queueView);
    column->addWidget(scroll, 1);
    m_listStack->addWidget(queuePage);
    return m_listStack;
}

QWidget *BatchReviewPanel::makeFooter()
{
    QWidget *footer = whiteBar(this);
    auto *column = new QVBoxLayout(footer);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);

    // Bar and count share one container, so refresh shows or hides both with a single call.
    m_progressRow = new QWidget(footer);
    auto *progressRow = new QHBoxLayout(m_progressRow);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(10);
    m_progress = new ThinProgressBar(4, color::violet, m_progressRow);
    progressRow->addWidget(m_progress, 1);
    m_progressText = plainLabel(m_progressRow, theme::codeFont(12), color::muted);
    progressRow->addWidget(m_progressText);
    column->addWidget(m_progressRow);

    auto *summary = new QHBoxLayout;
    summary->setSpacing(10);
    m_doneLabel = plainLabel(footer, theme::interfaceFont(12, QFont::DemiBold), color::accent);
    m_errorLabel = plainLabel(footer, theme::interfaceFont(12, QFont::DemiBold), color::error);
    summary->addWidget(m_doneLabel);
    summary->addWidget(m_errorLabel);
    summary->addStretch(1);
    column->addLayout(summary);

    m_notice = plainLabel(footer, theme::interfaceFont(12), color::muted);
    m_notice->setWordWrap(true);
    column->addWidget(m_notice);

    auto *actions = new QHBoxLayout;
    m_bin = new GlyphButton(theme::icon::bin, 16, footer);
    m_bin->setGlyph(theme::icon::bin, color::muted);
    connect(m_bin, &GlyphButton::clicked, this, [this] { m_batch.clearResults(); });
    actions->addWidget(m_bin);
    actions->addStretch(1);
    m_start = new QPushButton(footer);
    m_start->setCursor(Qt::PointingHandCursor);
    // Every 40 ms the ring turns by 24 degrees, so a full turn takes 15 steps or 600 ms. The
    // remainder brings 336 + 24 back to 0.
    m_spin.setInterval(40);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_spinAngle = (m_spinAngle + 24) % 360;
        m_start->setIcon(spinnerIcon(10, m_spinAngle, color::violet));
    });
    connect(m_start, &QPushButton::clicked, this, [this] {
        if (m_batch.isRunning()) {
            // An invalid timer means no run was started from this button yet, so the press counts
            // as meant. Otherwise it must come late enough: with a double-click interval of 400
            // ms, a press after 150 ms is ignored and one after 600 ms stops the run.
            const bool deliberate = !m_sinceStart.isValid() ||
                                    m_sinceStart.elapsed() >= QApplication::doubleClickInterval();
            if (deliberate)
                m_batch.stop();
        } else if (canStart()) {
            // Must come before the run starts, because from then on the button can already act as
            // the stop button.
            m_sinceStart.start();
            startDetached(m_batch.start(&m_analysis, &m_review), this);
        }
    });
    actions->addWidget(m_start);
    column->addLayout(actions);
    return footer;
}

// Both the click handler and the button's colours rely on this test. refresh does not disable the
// button when it fails but only mutes it, so the handler has to ask as well.
bool BatchReviewPanel::canStart() const
{
    return m_batch.selectedCount() > 0 && !m_batch.isRunning() && m_analysis.enabled() &&
           m_analysis.available() && m_analysis.model() && !m_analysis.analyzing() &&
           m_review.isConfigured();
}

// A running batch keeps the queue it is working on; the changed filter is stored all the same and
// counts at the next build. While idle this builds a queue even if none was loaded before.
void BatchReviewPanel::rebuildQueueIfIdle()
{
    if (!m_batch.isRunning())
        m_batch.buildQueue(m_review);
}

// Derives every widget from the states and keeps no memory of the last call, so it may run at any
// time and any number of times. Avoid calling state setters from here: their notification could
// lead straight back.
void BatchReviewPanel::refresh()
{
    const AppStrings &texts = m_locale.strings();
    const bool running = m_batch.isRunning();

    m_title->setText(texts.batchAnalysisHeader);
    const AccessibleTexts &spoken = AccessibleTexts::forCode(m_locale.code());
    m_max->setAccessibleName(spoken.maxPrs);
    m_bin->setAccessibleName(spoken.clearResults);
    m_load->setVisible(!running);
    const bool loaded = m_batch.hasQueue();
    m_load->setText(loaded ? texts.reload : texts.loadPrs);
    m_load->setIcon(
        glyphIcon(loaded ? theme::icon::refresh : theme::icon::download, 12, color::violet));

    styleToggle(m_noApproval, m_batch.noApprovalOnly(), texts.noApproval);
    styleToggle(m_ci, m_batch.ciMustPass(), texts.ciPassed);
    m_max->setEnabled(!running);
    // findData gives -1 for a maximum that is not among the choices. Setting that index would
    // blank the picker, so its last choice stays instead.
    const int maxIndex = m_max->findData(m_batch.maxPrs());
    if (maxIndex >= 0)
        m_max->setCurrentIndex(maxIndex);

    m_listStack->setCurrentIndex(loaded ? 1 : 0);
    m_hint->setText(texts.batchLoadHint);
    m_selectedOf->setText(texts.batchSelectedOf(m_batch.selectedCount(), m_batch.queue().size()));
    m_selectAll->setText(texts.selectAllLabel);
    m_selectNone->setText(texts.selectNoneLabel);
    m_selectAll->setVisible(!running);
    m_selectNone->setVisible(!running);
    m_queueView->update();

    qint64 done = 0;
    qint64 failed = 0;
    // A comparison adds 0 or 1, so an entry raises at most one of the counters: the statuses done,
    // error, done give 2 and 1.
    for (const BatchPrResult &entry : m_batch.queue()) {
        done += entry.status == BatchPrStatus::done;
        failed += entry.status == BatchPrStatus::error;
    }
    // The row outlives the run as long as processed entries remain, so the final count can still
    // be read.
    m_progressRow->setVisible(running || m_batch.processedCount() > 0);
    m_progress->setFraction(m_batch.progress());
    m_progressText->setText(QString::number(m_batch.processedCount()) + QLatin1Char('/') +
                            QString::number(m_batch.selectedCount()));
    m_doneLabel->setVisible(!running && done > 0);
    m_doneLabel->setText(QStringLiteral("✓ ") + QString::number(done) + QLatin1Char(' ') +
                         texts.commented);
    m_errorLabel->setVisible(!running && failed > 0);
    m_errorLabel->setText(QStringLiteral("✗ ") + QString::number(failed) + QLatin1Char(' ') +
                          texts.errors);
    // The first obstacle wins: with the analysis switched off, whether it can be reached does not
    // matter, and one line is enough.
    const QString notice = !m_analysis.enabled()     ? texts.aiDisabled
                           : !m_analysis.available() ? texts.aiUnreachable
                                                     : QString();
    m_notice->setText(notice);
    m_notice->setVisible(!notice.isEmpty());

    m_bin->setVisible(loaded && !running && m_batch.processedCount() > 0);
    // Starting an active QTimer restarts its interval. Refreshes arriving faster than every 40 ms
    // would then keep it from firing and freeze the ring.
    if (running && !m_spin.isActive())
        m_spin.start();
    else if (!running)
        m_spin.stop();
    if (running) {
        m_start->setText(texts.cancel);
        m_start->setIconSize(QSize(10, 10));
        // Uses the current angle, so a refresh during the run does not make the ring jump.
        m_start->setIcon(spinnerIcon(10, m_spinAngle, color::violet));
        m_start->setStyleSheet(pillStyle(color::error, color::withAlpha(color::error, 0.08),
                                         color::withAlpha(color::error, 0.35), 600));
    } else {
        const bool ready = canStart();
        const QColor tone = ready ? color::violet : color::muted;
        m_start->setText(texts.batchAnalyzePrs(m_batch.selectedCount()));
        m_start->setIconSize(QSize(14, 14));
        m_start->setIcon(glyphIcon(theme::icon::play, 14, tone));
        m_start->setStyleSheet(ready ? pillStyle(tone, color::withAlpha(color::violet, 0.12),
                                                 color::withAlpha(color::violet, 0.40), 600)
                                     : pillStyle(tone, color::pageBackground, color::border, 600));
    }
}

} // namespace quillbay
