/*
 * Builds the quality widgets for the normal, full and compact modes on top of the shared AppState
 * and LocaleState, which StateContext hands out. The widgets hold references to these objects and,
 * on a changed signal, read the current values again, either in refresh() or, for the compact row,
 * while painting. FullQualityLayout nests a QualityPage and a QualityDetailPane, which listen for
 * themselves; QualityErrorBlocks does not listen, so its owner must call refresh() on it.
 * Constructors that call refresh() do so last, because it uses the child widgets. Stack pages are
 * chosen by index, so the order of the addWidget calls matters.
 */
#include "ui/quality/quality_views.h"

#include "services/start_detached.h"
#include "state/app_state.h"
#include "state/locale_state.h"
#include "state/state_context.h"
#include "ui/quality/error_summary.h"
#include "ui/quality/hunk_cards.h"
#include "ui/quality/quality_blocks.h"
#include "ui/quality/status_indicator_widget.h"
#include "ui/widgets/divider.h"
#include "ui/widgets/glyph.h"
#include "ui/widgets/theme.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace quillbay {

namespace {

// Decides for both QualityPage and QualityDetailPane whether the error blocks appear. A failed
// check with neither message nor hunks returns false, since the blocks would then consist of a
// lone divider.
bool isFailedWithContent(const AppState &state)
{
    const ValidationResult &result = state.validation();
    return result.status() == ValidationStatus::error &&
           (result.message() || !result.hunks().isEmpty());
}

// Changes one role in a copy of the widget's palette and sets the copy back, so the other colours
// stay. QLabel draws its text with WindowText.
void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// A scroll area over a vertical column, transparent, without a frame.
QScrollArea *createScrollColumn(QWidget *column, QWidget *parent)
{
    // The column needs its layout before it is passed in, because QScrollArea takes the size from
    // it. setWidget() also makes the scroll area its parent, so callers may create the column
    // without one.
    auto *scroll = new QScrollArea(parent);
    scroll->setWidget(column);
    // The column follows the width of the viewport, so its content is laid out to fit and
    // scrolling is vertical.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which turns the automatic background fill of the column on
    // again.
    column->setAutoFillBackground(false);
    return scroll;
}

// The icon of an empty state, painted from the icon font.
class EmptyStateIcon : public QWidget
{
public:
    EmptyStateIcon(char16_t icon, QWidget *parent)
        : QWidget(parent)
        , m_icon(icon)
    {
        setFixedSize(48, 48);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintGlyph(painter, rect(), m_icon, 40, theme::color::border);
    }

private:
    char16_t m_icon;
};

} // namespace

// The label is returned through text without a string, because the caller sets it in its refresh()
// and can so follow a change of language. The returned widget owns the label, so the pointer is
// valid as long as the page lives. The stretches above and below keep icon and text in the
// vertical middle.
QWidget *createEmptyState(char16_t icon, QLabel **text, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    auto *layout = new QVBoxLayout(widget);
    layout->addStretch();
    layout->addWidget(new EmptyStateIcon(icon, widget), 0, Qt::AlignHCenter);
    *text = new QLabel(widget);
    (*text)->setTextFormat(Qt::PlainText);
    (*text)->setAlignment(Qt::AlignCenter);
    (*text)->setFont(theme::interfaceFont(13));
    setTextColor(*text, theme::color::muted);
    layout->addWidget(*text);
    layout->addStretch();
    return widget;
}

// Builds the blocks without filling them and without connecting to AppState; they show a result
// after the owner calls refresh(). The fix button's handler just starts the task: the summary
// learns about a running fix from isFixing() at the next refresh().
QualityErrorBlocks::QualityErrorBlocks(AppState &state, LocaleState &locale, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_locale(locale)
    , m_summary(new ErrorSummary(this))
    , m_diff(new HunkCardList(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(makeDivider(this));
    layout->addWidget(m_summary);
    layout->addWidget(m_diff);
    connect(m_summary, &ErrorSummary::fixRequested, this,
            [this] { startDetached(m_state.fixFormatting(), this); });
}

// Message and hunks are independent, so either block can appear alone. With a message and no
// hunks, for example, the summary is visible, gets hasSections as false, and the diff block is
// hidden.
void QualityErrorBlocks::refresh()
{
    const ValidationResult &result = m_state.validation();
    const AppStrings &strings = m_locale.strings();
    const bool hasSections = !result.hunks().isEmpty();
    m_summary->setVisible(result.message().has_value());
    // The message is optional and may be dereferenced only here. Without one the summary keeps its
    // earlier data, but the line above has hidden it.
    if (result.message())
        m_summary->setData(*result.message(), hasSections, result.hasFormatIssues(),
                           m_state.isFixing(), strings.autoFixFormatting);
    m_diff->setVisible(hasSections);
    // Runs for an empty list too, so the hidden card list is also given the current result.
    m_diff->setHunks(result.hunks(), strings.lineLabel);
}

// Page 0 of the stack is the empty state and page 1 the scrolling column; refresh() and
// showsEmptyState() rely on these numbers.
QualityPage::QualityPage(StateContext &context, Form form, QWidget *parent)
    : QWidget(parent)
    , m_state(context.get<AppState>())
    , m_locale(context.get<LocaleState>())
    , m_stack(new QStackedWidget(this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_stack);
    m_stack->addWidget(createEmptyState(theme::icon::folder, &m_emptyText, m_stack));

    // Has no parent yet; createScrollColumn() hands it to the scroll area at the end, once its
    // layout is complete.
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(12, 4, 12, 12);
    layout->setSpacing(8);
    // In full mode the time of the last check is left out here, as the detail pane beside this
    // list has status blocks that include it.
    m_statusBlock = new StatusBlock(column, form == Form::normal);
    m_branchRow = new BranchStatsRow(column);
    m_filesDivider = makeDivider(column);
    m_files = new FileChangeList(column);
    m_filesSection = new QualitySection(QStringLiteral("GEÄNDERTE DATEIEN"), true, m_files, column);
    m_commitsDivider = makeDivider(column);
    m_commits = new CommitList(column);
    m_commitsSection =
        new QualitySection(QStringLiteral("LETZTE COMMITS"), false, m_commits, column);
    layout->addWidget(m_statusBlock);
    layout->addWidget(m_branchRow);
    layout->addWidget(m_filesDivider);
    layout->addWidget(m_filesSection);
    layout->addWidget(m_commitsDivider);
    layout->addWidget(m_commitsSection);
    // In the fullModeList form m_errorBlocks stays null, so refresh() tests it, and callers of
    // errorBlocks() have to do so as well.
    if (form == Form::normal) {
        m_errorBlocks = new QualityErrorBlocks(m_state, m_locale, column);
        layout->addWidget(m_errorBlocks);
    }
    layout->addStretch();
    m_stack->addWidget(createScrollColumn(column, m_stack));

    connect(&m_state, &AppState::changed, this, &QualityPage::refresh);
    connect(&m_locale, &LocaleState::changed, this, &QualityPage::refresh);
    refresh();
}

bool QualityPage::showsEmptyState() const
{
    return m_stack->currentIndex() == 0;
}

// Runs on each change of state or language. The text of the empty page is set before the early
// return, so it follows the language while nothing is watched. In that case the column keeps its
// old contents out of sight, and they are replaced before the column is used again, because a
// watched state runs through the whole method.
void QualityPage::refresh()
{
    const AppStrings &strings = m_locale.strings();
    m_emptyText->setText(strings.selectRepoToStart);
    m_stack->setCurrentIndex(m_state.isWatching() ? 1 : 0);
    if (!m_state.isWatching())
        return;

    const ValidationResult &result = m_state.validation();
    m_statusBlock->setStatus(result.status(), result.checkedAt(), strings.lastCheck);
    m_branchRow->setData(m_state.branch(), int(m_state.fileChanges().size()));

    // The divider is shown and hidden with its section, otherwise a line would remain above
    // nothing. With 3 changed files the branch row and the section badge both get 3; with none the
    // section disappears, while the branch row still gets 0.
    const bool hasFiles = !m_state.fileChanges().isEmpty();
    m_filesDivider->setVisible(hasFiles);
    m_filesSection->setVisible(hasFiles);
    m_files->setChanges(m_state.fileChanges());
    m_filesSection->setCount(int(m_state.fileChanges().size()));

    const bool hasCommits = !m_state.commits().isEmpty();
    m_commitsDivider->setVisible(hasCommits);
    m_commitsSection->setVisible(hasCommits);
    m_commits->setCommits(m_state.commits());

    // The blocks are filled only when they are shown. After a check that passes they keep the old
    // error, but hidden, and the next failure refreshes them.
    if (m_errorBlocks) {
        const bool failed = isFailedWithContent(m_state);
        m_errorBlocks->setVisible(failed);
        if (failed)
            m_errorBlocks->refresh();
    }
}

// Page 0 holds the failed check and page 1 the quiet view for the other statuses. Each page has
// its own StatusBlock, as a widget can sit in just one layout; statusBlock() picks the one on the
// current page.
QualityDetailPane::QualityDetailPane(StateContext &context, QWidget *parent)
    : QWidget(parent)
    , m_state(context.get<AppState>())
    , m_locale(context.get<LocaleState>())
    , m_stack(new QStackedWidget(this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_stack);

    auto *column = new QWidget;
    auto *errorLayout = new QVBoxLayout(column);
    errorLayout->setContentsMargins(16, 8, 16, 16);
    m_errorStatus = new StatusBlock(column);
    m_errorBlocks = new QualityErrorBlocks(m_state, m_locale, column);
    errorLayout->addWidget(m_errorStatus);
    errorLayout->addWidget(m_errorBlocks);
    errorLayout->addStretch();
    m_stack->addWidget(createScrollColumn(column, m_stack));

    auto *quiet = new QWidget(m_stack);
    auto *quietLayout = new QVBoxLayout(quiet);
    m_quietStatus = new StatusBlock(quiet);
    m_noIssues = new QLabel(quiet);
    m_noIssues->setTextFormat(Qt::PlainText);
    m_noIssues->setFont(theme::interfaceFont(13));
    setTextColor(m_noIssues, theme::color::muted);
    quietLayout->addStretch();
    quietLayout->addWidget(m_quietStatus, 0, Qt::AlignHCenter);
    quietLayout->addWidget(m_noIssues, 0, Qt::AlignHCenter);
    quietLayout->addStretch();
    m_stack->addWidget(quiet);

    connect(&m_state, &AppState::changed, this, &QualityDetailPane::refresh);
    connect(&m_locale, &LocaleState::changed, this, &QualityDetailPane::refresh);
    refresh();
}

bool QualityDetailPane::showsErrors() const
{
    return m_stack->currentIndex() == 0;
}

StatusBlock *QualityDetailPane::statusBlock() const
{
    return showsErrors() ? m_errorStatus : m_quietStatus;
}

// The page has to be switched before statusBlock() is called, because that method chooses by the
// current index. When a check goes from ok to error, index 0 is set first and m_errorStatus gets
// the new status; in the other order it would go to the block on the page being left.
void QualityDetailPane::refresh()
{
    const ValidationResult &result = m_state.validation();
    const AppStrings &strings = m_locale.strings();
    const bool failed = result.status() == ValidationStatus::error;
    m_stack->setCurrentIndex(failed ? 0 : 1);
    statusBlock()->setStatus(result.status(), result.checkedAt(), strings.lastCheck);
    m_noIssues->setText(strings.noIssuesFound);
    // An error without message or hunks still selects page 0, which then shows the status block
    // alone.
    m_errorBlocks->setVisible(isFailedWithContent(m_state));
    if (failed)
        m_errorBlocks->refresh();
}

// m_detail is created with m_right as its parent, so m_right must stay declared before m_detail in
// the class: members are initialised in the order of their declaration, not in that of this list.
FullQualityLayout::FullQualityLayout(StateContext &context, QWidget *parent)
    : QWidget(parent)
    , m_state(context.get<AppState>())
    , m_locale(context.get<LocaleState>())
    , m_header(new QLabel(this))
    , m_repoName(new QLabel(this))
    , m_list(new QualityPage(context, QualityPage::Form::fullModeList, this))
    , m_right(new QStackedWidget(this))
    , m_detail(new QualityDetailPane(context, m_right))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *left = new QWidget(this);
    left->setFixedWidth(300);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 10, 12, 6);
    header->setSpacing(8);
    m_header->setTextFormat(Qt::PlainText);
    QFont headerFont = theme::interfaceFont(10, QFont::Bold);
    headerFont.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    m_header->setFont(headerFont);
    setTextColor(m_header, theme::color::muted);
    m_repoName->setTextFormat(Qt::PlainText);
    m_repoName->setFont(theme::codeFont(11));
    setTextColor(m_repoName, theme::color::text);
    header->addWidget(m_header);
    header->addWidget(m_repoName, 1);
    leftLayout->addLayout(header);
    leftLayout->addWidget(m_list, 1);
    row->addWidget(left);

    row->addWidget(makeDivider(this, Qt::Vertical));

    // The detail pane must be page 0 and the empty state page 1, as showsDetail() and refresh()
    // expect.
    m_right->addWidget(m_detail);
    m_right->addWidget(createEmptyState(theme::icon::code, &m_noRepoText, m_right));
    // The stretch factor gives this side all the width that the 300 px pane and the divider leave.
    row->addWidget(m_right, 1);

    connect(&m_state, &AppState::changed, this, &FullQualityLayout::refresh);
    connect(&m_locale, &LocaleState::changed, this, &FullQualityLayout::refresh);
    refresh();
}

bool FullQualityLayout::showsDetail() const
{
    return m_right->currentIndex() == 0;
}

// Updates just the header, the repository name and the choice of the right page; the two panes
// refresh themselves through their own connections.
void FullQualityLayout::refresh()
{
    const AppStrings &strings = m_locale.strings();
    m_header->setText(strings.repositoryHeader);
    m_noRepoText->setText(strings.noRepoActive);
    // The name is optional even while a working copy is watched. This flag guards the dereference
    // below and hides the label when there is nothing to show.
    const bool named = m_state.isWatching() && m_state.repoName();
    m_repoName->setVisible(named);
    m_repoName->setText(named ? *m_state.repoName() : QString());
    m_right->setCurrentIndex(m_state.isWatching() ? 0 : 1);
}

QualityCompact::QualityCompact(StateContext &context, QWidget *parent)
    : QWidget(parent)
    , m_state(context.get<AppState>())
    , m_locale(context.get<LocaleState>())
{
    setMinimumHeight(28);
    // There are no child widgets to fill, so a change only requests a repaint. qOverload<>()
    // selects the update() without arguments from its overloads.
    connect(&m_state, &AppState::changed, this, qOverload<>(&QWidget::update));
    connect(&m_locale, &LocaleState::changed, this, qOverload<>(&QWidget::update));
}

// paintEvent() depends on the order built here: the status word is at index 0, a branch at index 2
// after its separator, and the time is last for ok and error. With branch main, 3 changed files
// and a finished check, the list is word, "·", "main", "·", the count text, time. Without a
// branch, index 2 is the count text.
QStringList QualityCompact::parts() const
{
    const AppStrings &strings = m_locale.strings();
    const ValidationResult &result = m_state.validation();
    QStringList parts;
    switch (result.status()) {
    case ValidationStatus::ok:
        parts.append(strings.statusValid);
        break;
    case ValidationStatus::error:
        parts.append(strings.statusError);
        break;
    case ValidationStatus::processing:
        parts.append(strings.statusChecking);
        break;
    case ValidationStatus::idle:
        parts.append(strings.statusReady);
        break;
    }
    if (m_state.branch())
        parts << QStringLiteral("·") << *m_state.branch();
    if (!m_state.fileChanges().isEmpty())
        parts << QStringLiteral("·")
              << QString::number(m_state.fileChanges().size()) + QLatin1Char(' ') + strings.changed;
    // This condition must match timed in paintEvent(), which removes the last entry as the time.
    // An invalid date gives an empty text but still an entry, so the positions hold.
    if (result.status() == ValidationStatus::ok || result.status() == ValidationStatus::error)
        parts << result.checkedAt().toString(QStringLiteral("HH:mm"));
    return parts;
}

// Paints the dot, then the time at the right edge, and last the other parts from the left in the
// space that remains. The time comes first so that a long branch name is shortened instead of
// running into it.
void QualityCompact::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ValidationResult &result = m_state.validation();
    const QColor color = statusColor(result.status());
    const qreal middle = height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::color::withAlpha(color, 0.25));
    painter.drawEllipse(QPointF(18, middle), 6, 6);
    painter.setBrush(color);
    painter.drawEllipse(QPointF(18, middle), 4, 4);

    const bool timed =
        result.status() == ValidationStatus::ok || result.status() == ValidationStatus::error;
    QStringList parts = this->parts();
    const QString time = timed ? parts.takeLast() : QString();
    // Right limit for the text. At a width of 300 it starts at 288; a time 30 px wide is drawn
    // from 258, and with the 8 px gap the limit becomes 250.
    int right = width() - 12;
    if (timed) {
        painter.setFont(theme::codeFont(11));
        painter.setPen(theme::color::muted);
        const int timeWidth = QFontMetrics(painter.font()).horizontalAdvance(time);
        painter.drawText(QRect(right - timeWidth, 0, timeWidth, height()), Qt::AlignVCenter, time);
        right -= timeWidth + 8;
    }

    // The halo ends at 18 + 6 = 24, so the text begins 6 px after it. Each part moves x on by its
    // painted width plus 6, and the loop ends when x reaches the limit, which also keeps the width
    // for elidedText() positive.
    int x = 30;
    for (int i = 0; i < parts.size() && x < right; ++i) {
        const bool word = i == 0;
        // Index 1 is the separator, so the branch is at 2; without a branch the same index holds
        // the change count, hence the first test.
        const bool branch = m_state.branch() && i == 2;
        const QFont font = word     ? theme::interfaceFont(12, QFont::Bold)
                           : branch ? theme::codeFont(11)
                                    : theme::interfaceFont(12);
        painter.setFont(font);
        painter.setPen(word ? color : theme::color::text);
        const QString text = QFontMetrics(font).elidedText(parts[i], Qt::ElideRight, right - x);
        painter.drawText(QRect(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
        x += QFontMetrics(font).horizontalAdvance(text) + 6;
    }
}

QualityErrorBanner::QualityErrorBanner(StateContext &context, QWidget *parent)
    : QWidget(parent)
    , m_state(context.get<AppState>())
    , m_label(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Characters such as < in an error message appear as they are instead of being read as rich
    // text.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setFont(theme::interfaceFont(12));
    m_label->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: %2; padding: 8px 12px; }")
            .arg(theme::color::error.name(), theme::color::removedBackground.name()));
    layout->addWidget(m_label);
    connect(&m_state, &AppState::changed, this, &QualityErrorBanner::refresh);
    refresh();
}

QString QualityErrorBanner::text() const
{
    return m_label->text();
}

// The label is emptied when there is no error, so text() returns an empty string while the banner
// is hidden.
void QualityErrorBanner::refresh()
{
    const std::optional<QString> &error = m_state.repoError();
    m_label->setText(error.value_or(QString()));
    setVisible(error.has_value());
}

// The name is added only if a working copy is watched and has a name; the test also guards the
// dereference below.
QString qualityWindowTitle(const AppState &state)
{
    if (!state.isWatching() || !state.repoName())
        return QStringLiteral("Quillbay");
    return QStringLiteral("Quillbay · ") + *state.repoName();
}

} // namespace quillbay
