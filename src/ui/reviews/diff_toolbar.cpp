/*
 * A small animated switch and the toolbar that holds it. A tap does not change the switch's own
 * m_on: the toolbar emits toggleAi with the wanted value, and the owner answers through
 * setState(), which calls setOn() and moves the knob. Until then paintEvent() keeps drawing the
 * old state, as it reads m_on and m_knob and not the button's checked flag.
 */
#include "ui/reviews/diff_toolbar.h"

#include "ui/widgets/glyph.h"
#include "ui/widgets/spoken_tip.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>

namespace quillbay {

MiniSwitch::MiniSwitch(QWidget *parent)
    : QAbstractButton(parent)
    , m_animation(new QVariantAnimation(this))
{
    setFixedSize(28, 14);
    setCursor(Qt::PointingHandCursor);
    // Read as a switch with its state; the owner decides what a tap does.
    setCheckable(true);
    m_animation->setDuration(150);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_knob = value.toReal();
        update();
    });
}

void MiniSwitch::setOn(bool on)
{
    // A tap checks the box at once; the state it shows is the one set here.
    setChecked(on);
    // Compared with m_on and not with isChecked(), since a tap has already flipped the checked
    // flag and the knob would then not move.
    if (on == m_on)
        return;
    m_on = on;
    m_animation->stop();
    // A hidden switch jumps to its end position, so no slide is left running for when it appears.
    if (!isVisible()) {
        m_knob = on ? 1 : 0;
        update();
        return;
    }
    // Starting from the current knob position lets a change in mid-slide turn round without a
    // jump.
    m_animation->setStartValue(m_knob);
    m_animation->setEndValue(on ? 1.0 : 0.0);
    m_animation->start();
}

void MiniSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_on ? theme::color::violet : theme::color::withAlpha(theme::color::muted, 0.5));
    painter.drawRoundedRect(QRectF(0, 0, 28, 14), 7, 7);
    painter.setBrush(theme::color::white);
    // The knob is 10 wide with a margin of 2, so m_knob 0 gives x = 2, 0.5 gives 9 and 1 gives 16,
    // ending 2 short of the right edge.
    const qreal x = 2 + m_knob * (28 - 4 - 10);
    painter.drawEllipse(QRectF(x, 2, 10, 10));
}

DiffToolbar::DiffToolbar(QWidget *parent)
    : QWidget(parent)
    , m_switch(new MiniSwitch(this))
    , m_panel(new GlyphButton(theme::icon::chevronRight, 16, this))
{
    setFixedHeight(32);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 10, 0);
    row->setSpacing(6);
    row->addStretch(1);
    auto *sparkle = new QLabel(this);
    sparkle->setPixmap(glyphIcon(theme::icon::sparkle, 14, theme::color::violet).pixmap(14, 14));
    row->addWidget(sparkle);
    QLabel *label = plainLabel(this, theme::interfaceFont(11, QFont::DemiBold),
                               theme::color::violet);
    label->setText(QStringLiteral("KI"));
    row->addWidget(label);
    row->addWidget(m_switch);
    m_panel->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_panel);
    connect(m_switch, &QAbstractButton::clicked, this,
            [this] { Q_EMIT toggleAi(!m_switch->isOn()); });
    connect(m_panel, &QAbstractButton::clicked, this, &DiffToolbar::togglePanel);
    setState(false, false);
}

void DiffToolbar::setSpokenNames(const QString &aiSwitch, const QString &showPanel,
                                 const QString &hidePanel)
{
    m_switch->setAccessibleName(aiSwitch);
    m_showPanel = showPanel;
    m_hidePanel = hidePanel;
    // setState() has already run in the constructor with empty names, so the tip is set again
    // here.
    setSpokenTip(m_panel, m_panelVisible ? m_hidePanel : m_showPanel);
}

void DiffToolbar::setState(bool panelVisible, bool aiEnabled)
{
    m_panelVisible = panelVisible;
    setSpokenTip(m_panel, panelVisible ? m_hidePanel : m_showPanel);
    m_switch->setOn(aiEnabled);
    m_panel->setVisible(aiEnabled);
    m_panel->setGlyph(panelVisible ? theme::icon::chevronRight : theme::icon::chevronLeft,
                      theme::color::violet);
}

} // namespace quillbay
