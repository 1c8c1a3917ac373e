#pragma once

#include <QWidget>

class QString;

namespace quillbay {

class ReviewState;
class SearchField;

// Names the field (by its hint) and its clear cross for a screen reader.
void nameInboxSearch(SearchField *field, const QString &name, const QString &clearName);

// A view with an inbox search field: the search follows the field and starts empty, as the
// field does; it empties again when the view is hidden on purpose (not when the window is
// minimised, nor while the view is being destroyed, when notifying is unsafe).
class InboxSearchView : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void followInboxSearch(SearchField *field, ReviewState &state);
    void hideEvent(QHideEvent *event) override;

private:
    SearchField *m_searchField = nullptr;
    ReviewState *m_searchState = nullptr;
};

} // namespace quillbay
