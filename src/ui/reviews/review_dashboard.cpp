/*
 * Shows the review inbox as counters, a filtered request list with issues and board items, or one
 * placeholder page instead. ReviewState holds the data: the dashboard reads it again on each
 * signal and writes back only through the filter chips and the search. refresh() first decides
 * between placeholder and content, then rebuilds the content only when the inbox revision differs
 * from the one shown. Selection and CI changes bypass it and go straight to the list. The header
 * has no connections of its own, so the dashboard must call its refresh().
 */
#include "ui/reviews/review_dashboard.h"
#include "ui/widgets/divider.h"

#include "l10n/accessible_texts.h"
#include "state/locale_state.h"
#include "state/review_state.h"
#include "ui/reviews/inbox_search.h"
#include "ui/widgets/decorative.h"
#include "ui/widgets/glyph.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>

namespace quillbay {

namespace {

// The red strip with a warning icon.
class UrgentBanner : public QWidget
{
public:
    explicit UrgentBanner(QWidget *parent)
        : QWidget(parent)
    {
        // Only the height is fixed; the layout decides the width.
        setFixedHeight(28);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme::color::withAlpha(theme::color::error, 0.35), 1));
        painter.setBrush(theme::color::withAlpha(theme::color::error, 0.08));
        // A one pixel pen is centred on its path, so the half pixel inset keeps the border inside
        // the widget: at height 28 the path runs from 0.5 to 27.5 and the stroke covers 0 to 28.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        paintGlyph(painter, QRectF(8, 0, 14, height()), theme::icon::warning, 14,
                   theme::color::error);
    }
};

} // namespace

// ---- Header ------------------------------------------------------------------------

ReviewHeader::ReviewHeader(ReviewState &state, LocaleState &locale, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_locale(locale)
    , m_toReview(new StatChip(this))
    , m_approved(new StatChip(this))
    , m_done(new StatChip(this))
    , m_spinner(new Spinner(14, this))
    , m_time(plainLabel(this, theme::codeFont(11), theme::color::muted))
    , m_banner(new UrgentBanner(this))
    , m_bannerText(
          plainLabel(m_banner, theme::interfaceFont(11, QFont::DemiBold), theme::color::error))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 8);
    column->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(m_toReview);
    row->addWidget(m_approved);
    row->addWidget(m_done);
    row->addStretch(1);
    row->addWidget(m_spinner);
    row->addWidget(m_time);
    column->addLayout(row);
    auto *bannerLayout = new QHBoxLayout(m_banner);
    // The left margin leaves room for the painted icon, which spans 8 to 22, so the text starts 6
    // pixels after it.
    bannerLayout->setContentsMargins(28, 0, 8, 0);
    bannerLayout->addWidget(m_bannerText);
    column->addWidget(m_banner);
    refresh();
}

// Copies the current counts, loading state and refresh time into the widgets. It keeps no earlier
// values, so it can be called at any time and as often as needed.
void ReviewHeader::refresh()
{
    const AppStrings &strings = m_locale.strings();
    const qint64 toReview = m_state.inbox().needsFirstReviewCount();
    // Nothing left to review is shown in the accent colour, any open request in amber.
    m_toReview->setValue(QString::number(toReview), strings.toReview,
                         toReview == 0 ? theme::color::accent : theme::color::amber);
    m_approved->setValue(QString::number(m_state.inbox().approvedCount()), strings.approved,
                         theme::color::muted);
    m_done->setValue(QString::number(m_state.inbox().completedThisSession()), strings.done,
                     theme::color::accent);
    const bool loading = m_state.isLoading();
    m_spinner->setVisible(loading);
    const auto last = m_state.inbox().lastRefresh();
    // Spinner and time are never shown together. Before the first refresh there is neither a time
    // nor, unless loading runs, a spinner.
    m_time->setVisible(!loading && last.has_value());
    if (last)
        m_time->setText(last->toLocalTime().toString(QStringLiteral("HH:mm")));
    const qint64 urgent = m_state.inbox().urgentCount();
    // The text is set only for a count above zero. When the count drops from 2 to 0, the banner
    // hides but its label keeps the text for 2.
    m_banner->setVisible(urgent > 0);
    if (urgent > 0)
        m_bannerText->setText(strings.urgentNoApproval(urgent));
}

// Returns the label's text even while the banner is hidden; ask isBannerShown() as well to know
// what the user sees.
QString ReviewHeader::bannerText() const
{
    return m_bannerText->text();
}

bool ReviewHeader::isBannerShown() const
{
    return !m_banner->isHidden();
}

QString ReviewHeader::refreshTimeText() const
{
    // Unlike bannerText(), this is empty while the label is hidden, for example during loading.
    return m_time->isHidden() ? QString() : m_time->text();
}

// ---- Dashboard ---------------------------------------------------------------------

ReviewDashboard::ReviewDashboard(ReviewState &state, LocaleState &locale, CommentedLookup commented,
                                 QWidget *parent)
    : InboxSearchView(parent)
    , m_state(state)
    , m_locale(locale)
    , m_pages(this)
    , m_noAccounts(new Placeholder(theme::icon::linkOff, 36, this))
    , m_loading(new QWidget(this))
    , m_empty(new Placeholder(theme::icon::checkCircle, 36, this))
    , m_failed(new Placeholder(theme::icon::warning, 36, this))
    , m_content(new QWidget(this))
    , m_header(new ReviewHeader(state, locale, m_content))
    , m_pendingSection(new QWidget(m_content))
    , m_pendingTitle(
          plainLabel(m_pendingSection, theme::interfaceFont(12, QFont::Bold), theme::color::text))
    , m_pendingCount(
          plainLabel(m_pendingSection, theme::codeFont(11, QFont::Bold), theme::color::muted))
    , m_noApproval(new FilterChip(m_pendingSection))
    , m_directOnly(new FilterChip(m_pendingSection))
    , m_search(new SearchField(m_content))
    , m_list(new InboxListView(state, false, m_content))
{
    auto *loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addWidget(new Spinner(24, m_loading), 0, Qt::AlignCenter);
    // The pages are passed by position, so their order here has to match the parameters of
    // setPages().
    m_pages.setPages(m_noAccounts, m_loading, m_empty, m_failed, m_content);

    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(makeDivider(m_content));

    auto *section = new QHBoxLayout(m_pendingSection);
    section->setContentsMargins(12, 8, 12, 4);
    section->setSpacing(6);
    auto *icon = new GlyphButton(theme::icon::review, 14, m_pendingSection);
    icon->setGlyph(theme::icon::review, theme::color::accent);
    makeDecorative(icon);
    section->addWidget(icon);
    section->addWidget(m_pendingTitle);
    section->addWidget(m_pendingCount);
    section->addStretch(1);
    section->addWidget(m_directOnly);
    section->addWidget(m_noApproval);
    column->addWidget(m_pendingSection);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 2, 12, 6);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);
    // The stretch gives the list all height that the header, the section title and the search
    // leave.
    column->addWidget(m_list, 1);

    m_list->setCommentedLookup(std::move(commented));
    // The chips only ask the state to change. Their selected look is set in refresh() from the
    // inbox, so it follows the stored filter and not the click.
    connect(m_noApproval, &QAbstractButton::clicked, this,
            [this] { m_state.toggleHideApproved(); });
    connect(m_directOnly, &QAbstractButton::clicked, this, [this] { m_state.toggleDirectOnly(); });
    followInboxSearch(m_search, m_state);
    // The lists, counts and filters follow the inbox; the placeholders and the direct-only
    // chip also the accounts (none, another host, a failed refresh).
    connect(&m_state, &ReviewState::inboxChanged, this, &ReviewDashboard::refresh);
    connect(&m_state, &ReviewState::accountsChanged, this, &ReviewDashboard::refresh);
    connect(&m_state, &ReviewState::selectionChanged, m_list, &InboxListView::updateSelection);
    connect(&m_state, &ReviewState::ciStatusesChanged, m_list, &InboxListView::updateCiStatuses);
    // A poll that brings nothing new only moves the spinner and the refresh time.
    connect(&m_state, &ReviewState::refreshStateChanged, this, [this] {
        // Loading stands in for an empty request list.
        if (m_state.inbox().pendingReviews().isEmpty())
            refresh();
        m_header->refresh();
    });
    connect(&m_locale, &LocaleState::changed, this, &ReviewDashboard::retranslate);
    // Does the first fill as well, because retranslate() ends in refresh().
    retranslate();
}

void ReviewDashboard::retranslate()
{
    const AppStrings &strings = m_locale.strings();
    m_noAccounts->setText(strings.connectAccountToSeeReviews);
    m_empty->setText(strings.noOpenReviewsOrIssues);
    m_pendingTitle->setText(strings.pendingReviews);
    m_noApproval->setText(strings.noApproval);
    // A new language changes the width the text needs, so the layout is told to ask the chip for
    // its size again.
    m_noApproval->updateGeometry();
    m_directOnly->setText(strings.directOnly());
    m_directOnly->updateGeometry();
    m_search->setPlaceholder(strings.titleOrNumberHint);
    nameInboxSearch(m_search, strings.titleOrNumberHint,
                    AccessibleTexts::forCode(m_locale.code()).clearSearch);
    m_list->setStrings(&strings);
    // A language change leaves the inbox revision as it was. Forgetting the shown revision makes
    // refresh() rebuild the header and the texts inside the list, which it would otherwise skip.
    m_shownRevision.reset();
    refresh();
}

// Runs in three steps: the parts that follow the account, the choice of a placeholder, and the
// content if its revision is new. Each step may end the method, so work needed on every call
// belongs before the returns.
void ReviewDashboard::refresh()
{
    // GitLab asks reviewers in person only.
    const auto active = m_state.activeAccount();
    // Without an active account the chip is hidden too. This stands before the returns because an
    // account change need not come with a new inbox revision.
    m_directOnly->setVisible(active && active->provider() == ProviderType::github);
    const QList<ReviewRequest> pending = m_state.inbox().pendingReviews();
    const QList<AssignedIssue> issues = m_state.inbox().assignedIssues();
    const QList<ProjectBoardItem> board = m_state.inbox().projectItems();
    // Issues or board items alone are enough to count as something listed. With no requests and
    // two issues this is false, while the separate argument for empty requests below is true.
    const bool nothingListed = pending.isEmpty() && issues.isEmpty() && board.isEmpty();
    if (showPlaceholder(m_pages, *m_failed, m_state, nothingListed, pending.isEmpty()))
        return;
    // Only the list's own changes make it again; CI badges and the selection arrive row by
    // row, the refresh state in the header.
    const bool shown =
        m_pages.current() == InboxPage::content && m_shownRevision == m_state.inboxRevision();
    // The page was compared before this call, since afterwards it would always be the content
    // page. Coming back from a placeholder therefore rebuilds the content even at an unchanged
    // revision.
    m_pages.show(InboxPage::content);
    if (shown)
        return;
    m_shownRevision = m_state.inboxRevision();
    m_header->refresh();

    const QList<ReviewRequest> filtered = m_state.filteredReviews();
    const QString query = m_state.searchQuery();
    // Depends on the unfiltered requests. If the filters hide all of them, the chips and the
    // search field must stay, or the user could not undo the filter.
    m_pendingSection->setVisible(!pending.isEmpty());
    m_search->setVisible(!pending.isEmpty());
    // With a search the count shows matches against all pending requests, such as "3/12"; without
    // one it is just the number listed, after the chip filters.
    m_pendingCount->setText(query.isEmpty()
                                ? QString::number(filtered.size())
                                : QStringLiteral("%1/%2").arg(filtered.size()).arg(pending.size()));
    m_noApproval->setSelected(m_state.inbox().hideApproved());
    m_directOnly->setSelected(m_state.inbox().directOnly());

    InboxListModel::Content content;
    content.requests = filtered;
    // The hint appears only when a search is active and there were requests to search. A list
    // emptied by the chips alone gets no hint.
    if (filtered.isEmpty() && !query.isEmpty() && !pending.isEmpty())
        content.searchHint = m_locale.strings().noResultsFor(query);
    content.issues = issues;
    content.boardItems = board;
    content.bottomGap = true;
    // The content is moved into the list and must not be used after this line.
    m_list->setContent(std::move(content));
}

InboxPage ReviewDashboard::page() const
{
    return m_pages.current();
}

// The loading page has only a spinner and the content page is no placeholder, so both give an
// empty string.
QString ReviewDashboard::placeholderText() const
{
    if (m_pages.current() == InboxPage::noAccounts)
        return m_noAccounts->text();
    if (m_pages.current() == InboxPage::empty)
        return m_empty->text();
    if (m_pages.current() == InboxPage::failed)
        return m_failed->text();
    return {};
}

QString ReviewDashboard::pendingCountText() const
{
    return m_pendingCount->text();
}

bool ReviewDashboard::isPendingSectionShown() const
{
    // Reads the section's own flag. It can still be set from an earlier refresh while a
    // placeholder page is current, so page() tells whether the content is up.
    return !m_pendingSection->isHidden();
}

} // namespace quillbay
