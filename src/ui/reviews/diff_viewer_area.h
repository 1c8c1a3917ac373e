#pragma once

#include <QWidget>

class QLabel;
class QStackedLayout;

namespace quillbay {

class LocaleState;
class Placeholder;
class ReviewState;

// The diff viewer's place: the hint to select a request, or the selected request's
// title with a back button. The diff itself is drawn here once the viewer exists.
class DiffViewerArea : public QWidget
{
    Q_OBJECT
public:
    DiffViewerArea(ReviewState &state, LocaleState &locale, QWidget *parent = nullptr);

    bool isShowingSelection() const;
    QString titleText() const;

private:
    void refresh();

    ReviewState &m_state;
    LocaleState &m_locale;
    QStackedLayout *m_stack;
    Placeholder *m_hint;
    QWidget *m_selection;
    QLabel *m_title;
};

} // namespace quillbay
