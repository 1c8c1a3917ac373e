#pragma once

#include "ui/reviews/inbox_list.h"

#include <QWidget>

class QStackedLayout;

namespace quillbay {

class LocaleState;
class Placeholder;
class ReviewDashboard;
class ReviewState;

// The review area of the normal window mode: the dashboard while nothing is selected,
// otherwise the viewer of the selected request, whose back action clears the selection.
class NormalReviewPane : public QWidget
{
    Q_OBJECT
public:
    NormalReviewPane(ReviewState &state, LocaleState &locale, CommentedLookup commented,
                     QWidget *parent = nullptr);
    ~NormalReviewPane() override;

    bool isShowingViewer() const;
    ReviewDashboard *dashboard() const { return m_dashboard; }
    QWidget *viewer() const { return m_viewer; }

private:
    void refresh();

    ReviewState &m_state;
    QStackedLayout *m_stack;
    ReviewDashboard *m_dashboard;
    QWidget *m_viewer;
};

} // namespace quillbay
