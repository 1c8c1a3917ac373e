/*
 * Keeps the review dashboard and a viewer page in one stacked layout and shows whichever fits the
 * review state: the viewer while a request is selected, the dashboard otherwise. Both pages are
 * built once. The state's changed signal runs refresh(), which updates the viewer's title and then
 * picks the page. The viewer's back button asks the state to clear the selection instead of
 * touching the stack, so page choice stays in refresh().
 */
#include "ui/normal_review_pane.h"

#include "state/locale_state.h"
#include "state/review_state.h"
#include "ui/review_dashboard.h"
#include "ui/review_widgets.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>

namespace quillbay {

namespace {

// The diff viewer's place until the viewer itself exists: a back button and the
// selected request's title.
class ViewerArea : public QWidget
{
public:
    ViewerArea(ReviewState &state, QWidget *parent)
        : QWidget(parent)
        , m_state(state)
        , m_title(new QLabel(this))
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        auto *bar = new QHBoxLayout;
        bar->setContentsMargins(6, 4, 10, 4);
        auto *back = new GlyphButton(theme::icon::arrowBack, 16, this);
        back->setGlyph(theme::icon::arrowBack, theme::color::text);
        // Selecting nullopt clears the selection. The call is asynchronous and its completion
        // needs no work here, hence the empty continuation.
        connect(back, &QAbstractButton::clicked, this,
                [this] { QCoro::connect(m_state.selectPr(std::nullopt), this, [] {}); });
        bar->addWidget(back);
        m_title->setTextFormat(Qt::PlainText);
        m_title->setFont(theme::interfaceFont(12, QFont::DemiBold));
        bar->addWidget(m_title, 1);
        column->addLayout(bar);
        column->addWidget(makeDivider(this));
        column->addStretch(1);
    }

    void refresh()
    {
        const auto &selected = m_state.selectedPr();
        // The number goes in first and the title last, so a percent sign in a title is not taken
        // for a placeholder. Request 12 titled "Fix crash" reads "#12 Fix crash".
        m_title->setText(selected ? QStringLiteral("#%1 %2").arg(selected->number()).arg(
                                        selected->title())
                                  : QString());
    }

private:
    ReviewState &m_state;
    QLabel *m_title;
};

} // namespace

NormalReviewPane::NormalReviewPane(ReviewState &state, LocaleState &locale,
                                   CommentedLookup commented, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_stack(new QStackedLayout(this))
    , m_dashboard(new ReviewDashboard(state, locale, std::move(commented), this))
    , m_viewer(new ViewerArea(state, this))
{
    m_stack->addWidget(m_dashboard);
    m_stack->addWidget(m_viewer);
    connect(&m_state, &ReviewState::changed, this, &NormalReviewPane::refresh);
    // The signal reports later changes, so the page for the current state has to be picked once
    // here.
    refresh();
}

NormalReviewPane::~NormalReviewPane()
{
    // The dashboard clears the search as it goes, which notifies; this pane is gone by then.
    disconnect(&m_state, nullptr, this, nullptr);
}

void NormalReviewPane::refresh()
{
    const bool selected = m_state.selectedPr().has_value();
    // The constructor stores a ViewerArea in m_viewer, which is what makes this downcast valid.
    static_cast<ViewerArea *>(m_viewer)->refresh();
    m_stack->setCurrentWidget(selected ? m_viewer : static_cast<QWidget *>(m_dashboard));
}

bool NormalReviewPane::isShowingViewer() const
{
    return m_stack->currentWidget() == m_viewer;
}

} // namespace quillbay
