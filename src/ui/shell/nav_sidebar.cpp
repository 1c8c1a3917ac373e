/*
 * Lays out and paints the navigation column of review mode. The sidebar makes one entry per
 * registered page and registers it with the base class, while each entry computes its size and
 * paints itself from the same set of measurements. Checked, hovered and badge state decide the
 * colours and the room left for the label.
 */
#include "ui/shell/nav_sidebar.h"

#include "ui/shell/page_registry.h"
#include "ui/widgets/badge.h"
#include "ui/widgets/divider.h"
#include "ui/widgets/glyph.h"
#include "ui/widgets/theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace quillbay {

namespace {

constexpr int sidebarWidth = 160;
constexpr int badgeHeight = 16;

// The outer margins lie between the widget's edge and its rounded box, the inner ones between the
// box and its content.
struct Geometry
{
    QMargins outer;
    QMargins inner;
    int iconSize;
    int gap;
};

Geometry geometryOf(NavItem::Kind kind)
{
    if (kind == NavItem::Kind::subItem)
        return {QMargins(20, 1, 6, 1), QMargins(8, 6, 8, 6), 12, 8};
    return {QMargins(6, 2, 6, 2), QMargins(10, 9, 10, 9), 15, 10};
}

} // namespace

NavItem::NavItem(Kind kind, char16_t icon, ShellPage page, QWidget *parent)
    : PageButton(page, parent)
    , m_kind(kind)
    , m_icon(icon)
{}

QSize NavItem::sizeHint() const
{
    const Geometry geometry = geometryOf(m_kind);
    // Both icon sizes are below 16, so the line is 16 high. An item comes to 2 + 9 + 16 + 9 + 2 =
    // 38 and a sub-item to 1 + 6 + 16 + 6 + 1 = 30.
    const int lineHeight = qMax(geometry.iconSize, 16);
    return {sidebarWidth, geometry.outer.top() + geometry.inner.top() + lineHeight +
                              geometry.inner.bottom() + geometry.outer.bottom()};
}

void NavItem::paintEvent(QPaintEvent *)
{
    const Geometry geometry = geometryOf(m_kind);
    const bool sub = m_kind == Kind::subItem;
    const QColor tone = sub ? theme::color::violet : theme::color::accent;
    const QRectF box = QRectF(rect()).marginsRemoved(geometry.outer);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The checked look wins over hovering, so the selected entry does not change under the
    // pointer.
    if (isChecked()) {
        painter.setBrush(sub ? theme::color::withAlpha(tone, 0.08) : QColor(theme::color::white));
        painter.setPen(QPen(theme::color::withAlpha(tone, 0.25), 0.5));
        // Moving the outline in by half its 0.5 pen width keeps the whole stroke inside the box.
        painter.drawRoundedRect(box.adjusted(0.25, 0.25, -0.25, -0.25), 8, 8);
    } else if (m_hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::color::withAlpha(theme::color::white, 0.5));
        painter.drawRoundedRect(box, 8, 8);
    }

    const QRectF content = box.marginsRemoved(geometry.inner);
    const QColor iconColor = isChecked() ? tone : theme::color::muted;
    paintGlyph(painter, QRectF(content.left(), content.top(), geometry.iconSize, content.height()),
               m_icon, geometry.iconSize, iconColor,
               sub ? GlyphStyle::filled : GlyphStyle::outlined);

    // The right limit of the label. In an item 160 wide the content ends at 144; a badge 20 wide
    // starts at 124 and leaves the label room up to 118. Without a badge the label may use the
    // full width.
    qreal right = content.right();
    if (badge() > 0) {
        const int width = badgeWidth(badge());
        paintBadge(painter,
                   QRect(int(right) - width, int(content.center().y()) - badgeHeight / 2, width,
                         badgeHeight),
                   badge());
        right -= width + 6;
    }
    const qreal labelLeft = content.left() + geometry.iconSize + geometry.gap;
    const QColor labelColor = !isChecked() ? theme::color::muted : sub ? tone : theme::color::text;
    painter.setFont(theme::interfaceFont(12, isChecked() ? QFont::DemiBold : QFont::Normal));
    painter.setPen(labelColor);
    // The width is held at zero or more, since a wide badge could otherwise push the right limit
    // past the label's start.
    const QRectF labelRect(labelLeft, content.top(), qMax(0.0, right - labelLeft),
                           content.height());
    // The text is measured with the painter's font, so the font has to be set before this; the
    // checked entry's heavier one runs wider.
    painter.drawText(
        labelRect, Qt::AlignVCenter | Qt::AlignLeft,
        painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(labelRect.width())));
}

void NavItem::enterEvent(QEvent *)
{
    m_hovered = true;
    // Hovering shows only in paintEvent, so the change needs a repaint.
    update();
}

void NavItem::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

FullNavSidebar::FullNavSidebar(const PageRegistry &pages, QWidget *parent)
    : PageNavigation(pages, parent)
{
    setFixedWidth(sidebarWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(0);
    QList<NavItem *> footer;
    for (const PageDescription &page : pages.pages()) {
        const auto kind =
            page.navPlace == NavPlace::subItem ? NavItem::Kind::subItem : NavItem::Kind::item;
        auto *item = new NavItem(kind, page.icon, page.id, this);
        // Footer entries are registered and listed in registry order like the others. Only their
        // place in the layout differs.
        addEntry(item);
        m_items.append(item);
        if (page.navPlace == NavPlace::footer)
            footer.append(item);
        else
            layout->addWidget(item);
    }
    // The stretch takes the spare height and so holds the divider and the footer entries at the
    // bottom.
    layout->addStretch(1);
    layout->addWidget(makeDivider(this));
    for (NavItem *item : std::as_const(footer))
        layout->addWidget(item);
}

} // namespace quillbay
