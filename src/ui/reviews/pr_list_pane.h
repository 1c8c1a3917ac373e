#pragma once

#include <optional>

#include "ui/reviews/inbox_pages.h"

#include "ui/reviews/inbox_list.h"
#include "ui/reviews/inbox_search.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;

namespace quillbay {

class GlyphButton;
class LocaleState;
class Placeholder;
class ReviewState;
class SearchField;
class Spinner;

// Shows the sort of the request list ("↓ Cre") and offers the four sorts in a menu.
class SortButton : public QAbstractButton
{
    Q_OBJECT
public:
    SortButton(ReviewState &state, LocaleState &locale, QWidget *parent = nullptr);
    void refresh();
    QSize sizeHint() const override;
    // The menu as it would open now (for the button and for tests).
    QMenu *buildMenu();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString fieldLabel() const;

    ReviewState &m_state;
    LocaleState &m_locale;
};

// The narrow list of pending requests beside the diff viewer in the full window mode.
class PrListPane : public InboxSearchView
{
    Q_OBJECT
public:
    PrListPane(ReviewState &state, LocaleState &locale, CommentedLookup commented, int width,
               std::function<void()> onHide, QWidget *parent = nullptr);

    InboxPage page() const;
    // The text of the placeholder shown, empty while the list is shown.
    QString placeholderText() const;
    QString countText() const;
    QString searchHintText() const;
    InboxListView *list() const { return m_list; }
    SearchField *searchField() const { return m_search; }
    SortButton *sortButton() const { return m_sort; }
    GlyphButton *filterButton() const { return m_filter; }
    GlyphButton *directOnlyButton() const { return m_directOnly; }
    GlyphButton *hideButton() const { return m_hide; }

private:
    void refresh();
    void retranslate();

    ReviewState &m_state;
    LocaleState &m_locale;
    InboxPages m_pages;
    Placeholder *m_noAccounts;
    Placeholder *m_loading;
    Placeholder *m_noReviews;
    Placeholder *m_failed;
    QWidget *m_content;
    QLabel *m_caption;
    QLabel *m_count;
    Spinner *m_spinner;
    SortButton *m_sort;
    GlyphButton *m_filter;
    GlyphButton *m_directOnly;
    GlyphButton *m_hide;
    SearchField *m_search;
    QLabel *m_hint;
    InboxListView *m_list;
    // The inbox revision the list shows; a notification of anything else leaves it.
    std::optional<quint64> m_shownRevision;
};

} // namespace quillbay
