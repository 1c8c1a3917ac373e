#include "ui/reviews/inbox_search.h"

#include "state/review_state.h"
#include "ui/widgets/widget_kit.h"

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

} // namespace quillbay
