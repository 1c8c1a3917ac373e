#include "ui/shell/nav_sidebar.h"

#include "l10n/app_strings.h"
#include "ui/shell/page_button_group.h"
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
    : QAbstractButton(parent)
    , m_kind(kind)
    , m_icon(icon)
    , m_page(page)
{
    setCursor(Qt::PointingHandCursor);
}

void NavItem::setBadge(int count)
{
    m_badge = count;
    update();
}

QSize NavItem::sizeHint() const
{
    const Geometry geometry = geometryOf(m_kind);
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
    if (isChecked()) {
        painter.setBrush(sub ? theme::color::withAlpha(tone, 0.08) : QColor(theme::color::white));
        painter.setPen(QPen(theme::color::withAlpha(tone, 0.25), 0.5));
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

    qreal right = content.right();
    if (m_badge > 0) {
        const int width = badgeWidth(m_badge);
        paintBadge(painter,
                   QRect(int(right) - width, int(content.center().y()) - badgeHeight / 2, width,
                         badgeHeight),
                   m_badge);
        right -= width + 6;
    }
    const qreal labelLeft = content.left() + geometry.iconSize + geometry.gap;
    const QColor labelColor = !isChecked() ? theme::color::muted : sub ? tone : theme::color::text;
    painter.setFont(theme::interfaceFont(12, isChecked() ? QFont::DemiBold : QFont::Normal));
    painter.setPen(labelColor);
    const QRectF labelRect(labelLeft, content.top(), qMax(0.0, right - labelLeft),
                           content.height());
    painter.drawText(
        labelRect, Qt::AlignVCenter | Qt::AlignLeft,
        painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(labelRect.width())));
}

void NavItem::enterEvent(QEvent *)
{
    m_hovered = true;
    update();
}

void NavItem::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

FullNavSidebar::FullNavSidebar(QWidget *parent)
    : QWidget(parent)
    , m_group(new PageButtonGroup(this))
{
    setFixedWidth(sidebarWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(0);
    const auto add = [&](NavItem::Kind kind, char16_t icon, ShellPage page) {
        auto *item = new NavItem(kind, icon, page, this);
        m_group->addButton(item, page);
        m_items.append(item);
        layout->addWidget(item);
    };
    add(NavItem::Kind::item, theme::icon::shield, ShellPage::quality);
    add(NavItem::Kind::item, theme::icon::review, ShellPage::reviews);
    add(NavItem::Kind::subItem, theme::icon::sparkle, ShellPage::batch);
    add(NavItem::Kind::item, theme::icon::barChart, ShellPage::statistics);
    add(NavItem::Kind::item, theme::icon::school, ShellPage::training);
    layout->addStretch(1);
    layout->addWidget(makeDivider(this));
    add(NavItem::Kind::item, theme::icon::gear, ShellPage::blueprint);
    connect(m_group, &PageButtonGroup::pageSelected, this, &FullNavSidebar::pageSelected);
}

void FullNavSidebar::setStrings(const AppStrings &strings)
{
    // "Batch KI", "Stats" and "Blueprint" are the same in every language.
    m_items[0]->setText(strings.tabQuality);
    m_items[1]->setText(strings.tabReviews);
    m_items[2]->setText(QStringLiteral("Batch KI"));
    m_items[3]->setText(QStringLiteral("Stats"));
    m_items[4]->setText(strings.tabAiTraining);
    m_items[5]->setText(QStringLiteral("Blueprint"));
    for (NavItem *item : m_items)
        item->update();
}

void FullNavSidebar::setSelectedPage(ShellPage page)
{
    m_group->select(page);
}

void FullNavSidebar::setReviewBadge(int count)
{
    m_items[1]->setBadge(count);
}

void FullNavSidebar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), theme::color::white);
}

} // namespace quillbay
