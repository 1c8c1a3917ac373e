/*
 * Switches between the dashboard and the diff viewer, which both live as long as the pane. The
 * selection in ReviewState is the only thing that decides: the viewer's back action does not turn
 * the page itself but clears the selection, and refresh() follows on selectionChanged.
 */
#include "ui/reviews/normal_review_pane.h"

#include "services/start_detached.h"
#include "state/locale_state.h"
#include "state/review_state.h"
#include "ui/reviews/diff_viewer_widget.h"
#include "ui/reviews/review_dashboard.h"
#include "ui/reviews/review_shortcuts.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>

#include <qcoro/qcorotask.h>

namespace quillbay {

NormalReviewPane::NormalReviewPane(ReviewState &state, LocaleState &locale,
                                   CommentedLookup commented, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_stack(new QStackedLayout(this))
    , m_dashboard(new ReviewDashboard(state, locale, std::move(commented), this))
    , m_viewer(new DiffViewerWidget(
          state, locale, [this] { startDetached(m_state.selectPr(std::nullopt), this); }, this))
{
    m_stack->addWidget(m_dashboard);
    m_stack->addWidget(m_viewer);
    connect(&m_state, &ReviewState::selectionChanged, this, &NormalReviewPane::refresh);
    installReviewShortcuts(this, m_state, m_viewer);
    // The signal tells only of later changes, and a request may be selected already.
    refresh();
}

// The child widgets are deleted by the QWidget destructor, after this body, so the connection has
// to be cut here, before refresh() could be called on a half-destroyed pane.
NormalReviewPane::~NormalReviewPane()
{
    // The dashboard clears the search as it goes, which notifies; this pane is gone by then.
    disconnect(&m_state, nullptr, this, nullptr);
}

void NormalReviewPane::refresh()
{
    const bool selected = m_state.selectedPr().has_value();
    m_stack->setCurrentWidget(selected ? m_viewer : static_cast<QWidget *>(m_dashboard));
}

bool NormalReviewPane::isShowingViewer() const
{
    return m_stack->currentWidget() == m_viewer;
}

} // namespace quillbay
