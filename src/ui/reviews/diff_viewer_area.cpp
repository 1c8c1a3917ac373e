/*
 * A two-page stack driven by the review state: a hint page, and a page with a back button and the
 * request's title. Both state and locale changes run refresh(), which reads everything anew, so
 * nothing has to be passed along with the signal. The back button changes the selection in the
 * state and leaves the page switch to the changed signal.
 */
#include "ui/reviews/diff_viewer_area.h"
#include "ui/widgets/divider.h"

#include "state/locale_state.h"
#include "state/review_state.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>

#include <qcoro/qcorotask.h>

namespace quillbay {

DiffViewerArea::DiffViewerArea(ReviewState &state, LocaleState &locale, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_locale(locale)
    , m_stack(new QStackedLayout(this))
    , m_hint(new Placeholder(theme::icon::code, 40, this))
    , m_selection(new QWidget(this))
    , m_title(new QLabel(m_selection))
{
    auto *column = new QVBoxLayout(m_selection);
    column->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(6, 4, 10, 4);
    auto *back = new GlyphButton(theme::icon::arrowBack, 16, m_selection);
    back->setGlyph(theme::icon::arrowBack, theme::color::text);
    connect(back, &QAbstractButton::clicked, this,
            [this] { QCoro::connect(m_state.selectPr(std::nullopt), this, [] {}); });
    bar->addWidget(back);
    // Request titles are free text; as plain text, markup in them is shown as typed.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(theme::interfaceFont(12, QFont::DemiBold));
    bar->addWidget(m_title, 1);
    column->addLayout(bar);
    column->addWidget(makeDivider(m_selection));
    column->addStretch(1);

    m_stack->addWidget(m_hint);
    m_stack->addWidget(m_selection);
    connect(&m_state, &ReviewState::changed, this, &DiffViewerArea::refresh);
    connect(&m_locale, &LocaleState::changed, this, &DiffViewerArea::refresh);
    refresh();
}

void DiffViewerArea::refresh()
{
    const auto &selected = m_state.selectedPr();
    m_hint->setText(m_locale.strings().selectPrToViewDiff);
    // The number is filled in first, so a "%1" inside the title is left alone: number 12 and title
    // "Fix" give "#12 Fix".
    m_title->setText(selected
                         ? QStringLiteral("#%1 %2").arg(selected->number()).arg(selected->title())
                         : QString());
    m_stack->setCurrentWidget(selected ? m_selection : static_cast<QWidget *>(m_hint));
}

bool DiffViewerArea::isShowingSelection() const
{
    return m_stack->currentWidget() == m_selection;
}

QString DiffViewerArea::titleText() const
{
    return m_title->text();
}

} // namespace quillbay
