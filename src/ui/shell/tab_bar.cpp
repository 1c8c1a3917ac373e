/*
 * Lays out one pill for each page that has a tab and paints the pills by hand. The size hint and
 * the painting use the same padding, gap and text width, so the badge lands in the room that was
 * asked for; change them together. Pills are registered with the base class for labels, selection
 * and badges, and kept in a typed list as well.
 */
#include "ui/shell/tab_bar.h"

#include "ui/shell/page_registry.h"
#include "ui/widgets/badge.h"
#include "ui/widgets/theme.h"

#include <QHBoxLayout>
#include <QPainter>

namespace quillbay {

namespace {
constexpr int tabBarHeight = 28;
constexpr int pillPadding = 10;
constexpr int badgeGap = 4;
constexpr int badgeHeight = 16;
} // namespace

TabPill::TabPill(ShellPage page, QWidget *parent)
    : PageButton(page, parent)
{
    setFont(theme::interfaceFont(12, QFont::DemiBold));
}

QSize TabPill::sizeHint() const
{
    // A 40 px label gives 40 + 2 * 10 = 60; a count above 0 adds the 4 px gap and the badge's
    // width.
    int width = fontMetrics().horizontalAdvance(text()) + 2 * pillPadding;
    if (badge() > 0)
        width += badgeGap + badgeWidth(badge());
    return {width, 22};
}

void TabPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isChecked()) {
        painter.setPen(QPen(theme::color::border, 0.5));
        painter.setBrush(theme::color::white);
        // The inset keeps the thin border from being cut at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    painter.setPen(isChecked() ? theme::color::accent : theme::color::muted);
    const int textWidth = fontMetrics().horizontalAdvance(text());
    painter.drawText(QRect(pillPadding, 0, textWidth, height()), Qt::AlignVCenter, text());
    if (badge() > 0)
        paintBadge(painter,
                   QRect(pillPadding + textWidth + badgeGap, (height() - badgeHeight) / 2,
                         badgeWidth(badge()), badgeHeight),
                   badge());
}

TabBar::TabBar(const PageRegistry &pages, QWidget *parent)
    : PageNavigation(pages, parent)
{
    setFixedHeight(tabBarHeight);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    layout->setSpacing(4);
    for (const PageDescription &page : pages.pages()) {
        if (!page.hasTab)
            continue;
        auto *pill = new TabPill(page.id, this);
        addEntry(pill);
        layout->addWidget(pill);
        m_pills.append(pill);
    }
    // Takes up the spare width, so the pills stay together at the start.
    layout->addStretch(1);
}

} // namespace quillbay
