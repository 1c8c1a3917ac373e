/*
 * Builds the narrow request list: a sort button with its menu, and a pane that shows either a
 * placeholder or a header, search field, hint and rows. Clicks on the filters and the sort menu
 * change the shared ReviewState, not the widgets, and the widgets are brought up to date when the
 * state's signals lead back to refresh(). That method remembers which inbox revision it last
 * showed and skips the rebuild while the revision stands still. A change that leaves the revision
 * alone but alters the texts, such as a new language, therefore has to clear the remembered value
 * first.
 */
#include "ui/reviews/pr_list_pane.h"
#include "ui/widgets/divider.h"

#include "l10n/accessible_texts.h"
#include "state/locale_state.h"
#include "state/review_state.h"
#include "ui/reviews/inbox_search.h"
#include "ui/widgets/glyph.h"
#include "ui/widgets/spoken_tip.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace quillbay {

namespace {

// Menu texts are not taken as mnemonics.
QString menuText(const QString &text)
{
    // QMenu reads a single ampersand as the mark of a shortcut letter and does not draw it, so "A
    // & B" goes in as "A && B" and shows as "A & B". The copy is needed because replace() edits in
    // place.
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QIcon arrowIcon(bool down, bool current)
{
    QPixmap pixmap(16, 16);
    // A new QPixmap has undefined pixels, so it has to be cleared before the glyph goes on top.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintGlyph(painter, QRectF(pixmap.rect()), down ? theme::icon::arrowDown : theme::icon::arrowUp,
               14, current ? theme::color::accent : theme::color::text);
    return QIcon(pixmap);
}

} // namespace

// ---- Sort button -------------------------------------------------------------------

SortButton::SortButton(ReviewState &state, LocaleState &locale, QWidget *parent)
    : QAbstractButton(parent)
    , m_state(state)
    , m_locale(locale)
{
    setCursor(Qt::PointingHandCursor);
    setFont(theme::interfaceFont(11, QFont::DemiBold));
    // popup() returns at once, so the menu has to live on the heap and delete itself on closing.
    // buildMenu() does not set that attribute: a menu taken from it directly lasts until its
    // caller or its parent, this button, deletes it.
    connect(this, &QAbstractButton::clicked, this, [this] {
        QMenu *menu = buildMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(QCursor::pos());
    });
    // The button listens to no state signal. After this first fill its owner has to call refresh()
    // when the sort or the language changes, as PrListPane does.
    refresh();
}

QString SortButton::fieldLabel() const
{
    const AppStrings &strings = m_locale.strings();
    return m_state.sortField() == PrSortField::created ? strings.sortCreated : strings.sortUpdated;
}

void SortButton::refresh()
{
    const QString label = fieldLabel();
    // Three letters keep the button narrow, "Created" becoming "Cre"; a shorter label is kept
    // whole. The tooltip and the accessible name carry the full wording.
    setText(label.left(3));
    setToolTip(QStringLiteral("%1 %2")
                   .arg(label, m_state.sortDescending() ? QStringLiteral("↓") : QStringLiteral("↑"))
                   .toHtmlEscaped());
    // Said in full: the field and the direction, as the menu words them.
    const AppStrings &strings = m_locale.strings();
    const bool created = m_state.sortField() == PrSortField::created;
    const QString order =
        created
            ? (m_state.sortDescending() ? strings.sortCreatedNewest : strings.sortCreatedOldest)
            : (m_state.sortDescending() ? strings.sortUpdatedNewest : strings.sortUpdatedOldest);
    setAccessibleName(AccessibleTexts::forCode(m_locale.code()).sortOrder + QStringLiteral(": ") +
                      order);
    // sizeHint() depends on the text, so the layout has to ask for it again. The repaint is
    // requested as well because a change of direction alone swaps the arrow and leaves the text as
    // it was.
    updateGeometry();
    update();
}

QSize SortButton::sizeHint() const
{
    // The 22 is the 16 pixels that paintEvent() keeps left of the text plus 6 to spare on the
    // right, so a text 30 wide asks for 52. Change it together with the offsets there.
    return {fontMetrics().horizontalAdvance(text()) + 22, 22};
}

void SortButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintGlyph(painter, QRectF(2, 0, 12, height()),
               m_state.sortDescending() ? theme::icon::arrowDown : theme::icon::arrowUp, 12,
               theme::color::text);
    painter.setPen(theme::color::text);
    painter.drawText(QRect(16, 0, width() - 16, height()), Qt::AlignVCenter, text());
}

QMenu *SortButton::buildMenu()
{
    const AppStrings &strings = m_locale.strings();
    struct Choice
    {
        QString label;
        PrSortField field;
        bool descending;
    };
    // Descending means newest first, which is why both "newest" entries carry true.
    const QList<Choice> choices{{strings.sortCreatedNewest, PrSortField::created, true},
                                {strings.sortCreatedOldest, PrSortField::created, false},
                                {strings.sortUpdatedNewest, PrSortField::updated, true},
                                {strings.sortUpdatedOldest, PrSortField::updated, false}};
    auto *menu = new QMenu(this);
    menu->setFont(theme::interfaceFont(12));
    for (const Choice &choice : choices) {
        QAction *action = menu->addAction(menuText(choice.label));
        // No action group keeps the entries exclusive. The menu is built anew for each opening and
        // no two choices share both field and direction, so at most one is checked.
        const bool current =
            choice.field == m_state.sortField() && choice.descending == m_state.sortDescending();
        action->setCheckable(true);
        action->setChecked(current);
        if (current) {
            QFont font = theme::interfaceFont(12, QFont::DemiBold);
            action->setFont(font);
        }
        action->setIcon(arrowIcon(choice.descending, current));
        // The field and direction are captured by value because choice refers into a local list
        // that is gone by the time an entry is picked.
        connect(action, &QAction::triggered, this,
                [this, field = choice.field, descending = choice.descending] {
                    m_state.setSort(field, descending);
                });
    }
    // A QAction can carry a font but no text colour, so the accent for the current entry comes
    // from this rule, which works only because the actions are checkable.
    menu->setStyleSheet(
        QStringLiteral("QMenu::item:checked { color: %1; }").arg(theme::color::accent.name()));
    return menu;
}

// ---- Pane --------------------------------------------------------------------------

PrListPane::PrListPane(ReviewState &state, LocaleState &locale, CommentedLookup commented,
                       int width, std::function<void()> onHide, QWidget *parent)
    : InboxSearchView(parent)
    , m_state(state)
    , m_locale(locale)
    , m_pages(this)
    , m_noAccounts(new Placeholder(theme::icon::linkOff, 24, this))
    , m_loading(new Placeholder(18, this))
    , m_noReviews(new Placeholder(theme::icon::checkCircle, 24, this))
    , m_failed(new Placeholder(theme::icon::warning, 24, this))
    , m_content(new QWidget(this))
    , m_caption(plainLabel(m_content, theme::interfaceFont(10, QFont::Bold), theme::color::muted))
    , m_count(plainLabel(m_content, theme::codeFont(10, QFont::Bold), theme::color::text))
    , m_spinner(new Spinner(12, m_content))
    , m_sort(new SortButton(state, locale, m_content))
    , m_filter(new GlyphButton(theme::icon::filter, 14, m_content))
    , m_directOnly(new GlyphButton(theme::icon::person, 14, m_content))
    , m_hide(new GlyphButton(theme::icon::chevronLeft, 16, m_content))
    , m_search(new SearchField(m_content))
    , m_hint(plainLabel(m_content, theme::interfaceFont(12), theme::color::muted))
    , m_list(new InboxListView(state, true, m_content))
{
    setFixedWidth(width);
    // The header, search row, hint and list are all children of m_content, so they come and go
    // with that one page.
    m_pages.setPages(m_noAccounts, m_loading, m_noReviews, m_failed, m_content);

    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(10, 6, 4, 6);
    header->setSpacing(4);
    QFont caption = m_caption->font();
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    m_caption->setFont(caption);
    header->addWidget(m_caption);
    m_count->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; "
                                          "border-radius: 8px; padding: 0px 6px; }")
                               .arg(theme::color::white.name(), theme::color::border.name()));
    header->addWidget(m_count);
    header->addWidget(m_spinner);
    header->addStretch(1);
    header->addWidget(m_sort);
    header->addWidget(m_directOnly);
    header->addWidget(m_filter);
    header->addWidget(m_hide);
    column->addLayout(header);
    column->addWidget(makeDivider(m_content));
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(8, 6, 8, 6);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);
    QFont italic = m_hint->font();
    italic.setItalic(true);
    m_hint->setFont(italic);
    m_hint->setWordWrap(true);
    m_hint->setContentsMargins(12, 8, 12, 8);
    m_hint->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    column->addWidget(m_hint);
    column->addWidget(m_list, 1);
    // While the list is visible its stretch of 1 takes the spare height. When a search without
    // hits hides it, this spacer takes over and keeps the hint at the top.
    column->addStretch(0);

    m_list->setCommentedLookup(std::move(commented));
    // Read as a check box; the review state decides what it shows.
    m_filter->setCheckable(true);
    // The click has already flipped the button's own check mark, and refresh() sets it again from
    // hideApproved(). setChecked() does not emit clicked(), so that cannot toggle the filter a
    // second time.
    connect(m_filter, &QAbstractButton::clicked, this, [this] { m_state.toggleHideApproved(); });
    m_directOnly->setCheckable(true);
    connect(m_directOnly, &QAbstractButton::clicked, this, [this] { m_state.toggleDirectOnly(); });
    // The callback may be empty, and calling an empty std::function throws, hence the test.
    connect(m_hide, &QAbstractButton::clicked, this, [onHide = std::move(onHide)] {
        if (onHide)
            onHide();
    });
    followInboxSearch(m_search, m_state);
    // The list, its count, sort and filters follow the inbox; the placeholders and the
    // direct-only button also the accounts (none, another host, a failed refresh).
    connect(&m_state, &ReviewState::inboxChanged, this, &PrListPane::refresh);
    connect(&m_state, &ReviewState::accountsChanged, this, &PrListPane::refresh);
    // Selection and CI changes go straight to the list, past refresh(), so they do not replace its
    // content.
    connect(&m_state, &ReviewState::selectionChanged, m_list, &InboxListView::updateSelection);
    connect(&m_state, &ReviewState::ciStatusesChanged, m_list, &InboxListView::updateCiStatuses);
    // A poll that brings nothing new only moves the spinner (or the loading page).
    connect(&m_state, &ReviewState::refreshStateChanged, this, [this] {
        // On a placeholder page the loading state can decide which page is right, so there the
        // full refresh() runs.
        if (m_pages.current() == InboxPage::content)
            m_spinner->setVisible(m_state.isLoading());
        else
            refresh();
    });
    connect(&m_locale, &LocaleState::changed, this, &PrListPane::retranslate);
    // The first fill of texts and data: retranslate() ends in refresh(), so it has to come after
    // the widgets and pages are set up.
    retranslate();
}

void PrListPane::retranslate()
{
    const AppStrings &strings = m_locale.strings();
    m_noAccounts->setText(strings.connectAccount);
    m_loading->setText(strings.loading);
    m_noReviews->setText(strings.noReviews);
    m_caption->setText(strings.pendingReviews.toUpper());
    setSpokenTip(m_hide, strings.hideList);
    m_search->setPlaceholder(strings.search);
    nameInboxSearch(m_search, strings.search,
                    AccessibleTexts::forCode(m_locale.code()).clearSearch);
    setSpokenTip(m_filter, strings.noApproval);
    setSpokenTip(m_directOnly, strings.directOnly());
    m_list->setStrings(&strings);
    // Called here as well because refresh() returns before its own call to it when a placeholder
    // is shown.
    m_sort->refresh();
    // Without this, refresh() would see an unchanged revision and return early, leaving the "no
    // results" hint in the old language.
    m_shownRevision.reset();
    refresh();
}

// Brings the pane in line with the state. The short way needs three things: a configured state,
// the revision already shown, and the content page in front. With revision 7 shown, another signal
// at 7 only sets the spinner, while 8 rebuilds the list. An empty m_shownRevision equals no
// number, so it forces the long way.
void PrListPane::refresh()
{
    // Only the list's own changes make it again; CI badges arrive row by row.
    if (m_state.isConfigured() && m_shownRevision == m_state.inboxRevision() &&
        m_pages.current() == InboxPage::content) {
        m_spinner->setVisible(m_state.isLoading());
        return;
    }
    // Stored even if a placeholder follows. The short way also asks for the content page, so the
    // next call still runs in full.
    m_shownRevision = m_state.inboxRevision();
    const QList<ReviewRequest> filtered = m_state.filteredReviews();
    const QString query = m_state.searchQuery();
    // An empty result counts as nothing to show only without a query. With one, the search field
    // has to stay within reach so that the query can be changed.
    const bool nothingShown = query.isEmpty() && filtered.isEmpty();
    if (showPlaceholder(m_pages, *m_failed, m_state, nothingShown, nothingShown))
        return;
    m_pages.show(InboxPage::content);
    const qint64 pending = m_state.inbox().pendingCount();
    // Without a query the count is the number of rows, such as "12". With one it sets the hits
    // against all pending requests, so 3 hits out of 12 read "3/12".
    m_count->setText(query.isEmpty() ? QString::number(filtered.size())
                                     : QStringLiteral("%1/%2").arg(filtered.size()).arg(pending));
    m_spinner->setVisible(m_state.isLoading());
    m_sort->refresh();
    const bool hiding = m_state.inbox().hideApproved();
    m_filter->setGlyph(theme::icon::filter, hiding ? theme::color::accent : theme::color::muted,
                       !hiding);
    m_filter->setChecked(hiding);
    const bool direct = m_state.inbox().directOnly();
    const auto active = m_state.activeAccount();
    // The button is for GitHub accounts only. There may be no active account, so that is tested
    // before its provider is read.
    m_directOnly->setVisible(active && active->provider() == ProviderType::github);
    m_directOnly->setGlyph(theme::icon::person, direct ? theme::color::accent : theme::color::muted,
                           !direct);
    m_directOnly->setChecked(direct);
    // From here on exactly one of hint and list is unhidden. The list is still given the empty
    // result below, so it is not left with the rows of the search before.
    const bool noMatch = !query.isEmpty() && filtered.isEmpty();
    m_hint->setVisible(noMatch);
    if (noMatch)
        m_hint->setText(m_locale.strings().noResultsFor(query));
    m_list->setVisible(!noMatch);
    InboxListModel::Content content;
    content.requests = filtered;
    m_list->setContent(std::move(content));
}

InboxPage PrListPane::page() const
{
    return m_pages.current();
}

QString PrListPane::placeholderText() const
{
    // There is no default case, so the compiler can warn here when InboxPage gains a value.
    switch (m_pages.current()) {
    case InboxPage::noAccounts:
        return m_noAccounts->text();
    case InboxPage::loading:
        return m_loading->text();
    case InboxPage::empty:
        return m_noReviews->text();
    case InboxPage::failed:
        return m_failed->text();
    case InboxPage::content:
        break;
    }
    return {};
}

QString PrListPane::countText() const
{
    return m_count->text();
}

QString PrListPane::searchHintText() const
{
    // isHidden() reads the label's own flag. isVisible() would also be false while the window
    // around it has not been shown yet.
    return m_hint->isHidden() ? QString() : m_hint->text();
}

} // namespace quillbay
