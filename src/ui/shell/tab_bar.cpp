#include "ui/shell/tab_bar.h"

#include "l10n/app_strings.h"
#include "ui/shell/page_button_group.h"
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

TabPill::TabPill(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFont(theme::interfaceFont(12, QFont::DemiBold));
}

void TabPill::setBadge(int count)
{
    m_badge = count;
    updateGeometry();
    update();
}

QSize TabPill::sizeHint() const
{
    int width = fontMetrics().horizontalAdvance(text()) + 2 * pillPadding;
    if (m_badge > 0)
        width += badgeGap + badgeWidth(m_badge);
    return {width, 22};
}

void TabPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isChecked()) {
        painter.setPen(QPen(theme::color::border, 0.5));
        painter.setBrush(theme::color::white);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    painter.setPen(isChecked() ? theme::color::accent : theme::color::muted);
    const int textWidth = fontMetrics().horizontalAdvance(text());
    painter.drawText(QRect(pillPadding, 0, textWidth, height()), Qt::AlignVCenter, text());
    if (m_badge > 0)
        paintBadge(painter,
                   QRect(pillPadding + textWidth + badgeGap, (height() - badgeHeight) / 2,
                         badgeWidth(m_badge), badgeHeight),
                   m_badge);
}

TabBar::TabBar(QWidget *parent)
    : QWidget(parent)
    , m_group(new PageButtonGroup(this))
{
    setFixedHeight(tabBarHeight);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    layout->setSpacing(4);
    for (int page = 0; page < 5; ++page) {
        auto *pill = new TabPill(this);
        m_group->addButton(pill, ShellPage(page));
        layout->addWidget(pill);
        m_pills.append(pill);
    }
    layout->addStretch(1);
    connect(m_group, &PageButtonGroup::pageSelected, this, &TabBar::pageSelected);
}

void TabBar::setStrings(const AppStrings &strings)
{
    // Stats and Blueprint read the same in every language.
    const QStringList labels = {strings.tabQuality, strings.tabReviews, QStringLiteral("Stats"),
                                strings.tabAiTraining, QStringLiteral("Blueprint")};
    for (int i = 0; i < m_pills.size(); ++i) {
        m_pills[i]->setText(labels[i]);
        m_pills[i]->updateGeometry();
    }
}

void TabBar::setSelectedPage(ShellPage page)
{
    m_group->select(page);
}

void TabBar::setReviewBadge(int count)
{
    m_pills[int(ShellPage::reviews)]->setBadge(count);
}

void TabBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), theme::color::white);
}

} // namespace quillbay
