#include "ui/reviews/inbox_search.h"

#include "state/review_state.h"
#include "ui/widgets/widget_kit.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalBlocker>

namespace quillbay {

void connectInboxSearch(SearchField *field, ReviewState &state)
{
    QObject::connect(field, &SearchField::textChanged, field,
                     [&state](const QString &text) { state.setSearchQuery(text); });
    state.setSearchQuery(QString());
}

void clearInboxSearch(SearchField *field, ReviewState &state)
{
    const QSignalBlocker blocker(field);
    field->lineEdit()->clear();
    state.setSearchQuery(QString());
}

void nameInboxSearch(SearchField *field, const QString &name, const QString &clearName)
{
    field->lineEdit()->setAccessibleName(name);
    // The field's only button is the cross that empties it.
    for (QAbstractButton *clear : field->findChildren<QAbstractButton *>())
        clear->setAccessibleName(clearName);
}

} // namespace quillbay
