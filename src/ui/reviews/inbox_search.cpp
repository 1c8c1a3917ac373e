/*
 * Ties a search field to the search query of the review state. followInboxSearch() keeps both
 * pointers and passes each text change on as the query, and hideEvent() later empties field and
 * query together.
 */
#include "ui/reviews/inbox_search.h"

#include "state/review_state.h"
#include "ui/widgets/widget_kit.h"

#include <QAbstractButton>
#include <QHideEvent>
#include <QLineEdit>
#include <QSignalBlocker>

namespace quillbay {

namespace {

void connectInboxSearch(SearchField *field, ReviewState &state)
{
    QObject::connect(field, &SearchField::textChanged, field,
                     [&state](const QString &text) { state.setSearchQuery(text); });
    state.setSearchQuery(QString());
}

// Without echoing the field's change back.
void clearInboxSearch(SearchField *field, ReviewState &state)
{
    // Blocks only the field's own signals, so textChanged does not set the query a second time;
    // the line edit inside is another object and still signals.
    const QSignalBlocker blocker(field);
    field->lineEdit()->clear();
    state.setSearchQuery(QString());
}

} // namespace

void nameInboxSearch(SearchField *field, const QString &name, const QString &clearName)
{
    field->lineEdit()->setAccessibleName(name);
    // The field's only button is the cross that empties it.
    for (QAbstractButton *clear : field->findChildren<QAbstractButton *>())
        clear->setAccessibleName(clearName);
}

void InboxSearchView::followInboxSearch(SearchField *field, ReviewState &state)
{
    m_searchField = field;
    m_searchState = &state;
    connectInboxSearch(field, state);
}

void InboxSearchView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // m_searchField is null until followInboxSearch() has run, so a view hidden earlier clears
    // nothing.
    if (!event->spontaneous() && m_searchField)
        clearInboxSearch(m_searchField, *m_searchState);
}

} // namespace quillbay
