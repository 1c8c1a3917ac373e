/*
 * Shows a tool's error message in a tinted box, with a button above it that turns into a spinner
 * while a fix runs. setData() is the way in: it sets the message, the height limit and the
 * button's state, and the button's request signal is passed on as the summary's own. The message
 * label sits in a scroll area whose height is recomputed on new data and on each resize, because
 * wrapped text grows taller as the box gets narrower.
 */
#include "ui/quality/error_summary.h"

#include "ui/widgets/glyph.h"
#include "ui/widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quillbay {

namespace {

constexpr int limitedHeight = 100;

} // namespace

FixButton::FixButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setText(QStringLiteral("Fix"));
    m_spin.setStartValue(0.0);
    m_spin.setEndValue(360.0);
    m_spin.setDuration(900);
    // A loop count of -1 repeats the 900 ms turn until setFixing(false) stops it.
    m_spin.setLoopCount(-1);
    connect(&m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_spinAngle = value.toReal();
        update();
    });
    // The button stays enabled while fixing, so the click still arrives and is dropped here.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!m_fixing)
            Q_EMIT fixRequested();
    });
}

void FixButton::setFixing(bool fixing)
{
    if (fixing == m_fixing)
        return;
    m_fixing = fixing;
    if (fixing)
        m_spin.start();
    else
        m_spin.stop();
    // Once the animation has stopped, no value change triggers a repaint, so the switch back to
    // icon and text needs this one.
    update();
}

void FixButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px outline on pixel centres, which keeps it crisp and inside
    // the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(m_fixing ? theme::color::muted : theme::color::accent, 1));
    painter.setBrush(theme::color::white);
    painter.drawRoundedRect(box, 6, 6);
    if (m_fixing) {
        const QRectF ring(box.center().x() - 6, box.center().y() - 6, 12, 12);
        painter.setPen(QPen(theme::color::muted, 2, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree and count counterclockwise, so the minus sign turns
        // the ring clockwise. At 90 degrees the arc starts at -1440; its 270 degree span leaves a
        // quarter open, which makes the turning visible.
        painter.drawArc(ring, int(-m_spinAngle * 16), 270 * 16);
        return;
    }
    paintGlyph(painter, QRectF(8, (height() - 14) / 2.0, 14, 14), theme::icon::autoFix, 14,
               theme::color::accent);
    painter.setFont(theme::interfaceFont(12, QFont::DemiBold));
    painter.setPen(theme::color::accent);
    painter.drawText(box.adjusted(26, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
}

ErrorSummary::ErrorSummary(QWidget *parent)
    : QFrame(parent)
    , m_fix(new FixButton(this))
    , m_scroll(new QScrollArea(this))
    , m_message(new QLabel(this))
{
    setObjectName(QStringLiteral("errorSummary"));
    // The selector matches the object name set above, so the border stays on this frame and is not
    // inherited by the label or scroll area. Change both together.
    setStyleSheet(QStringLiteral("#errorSummary { background: %1; border: 1px solid %2; "
                                 "border-radius: 6px; }")
                      .arg(theme::color::removedBackground.name(), theme::color::error.name()));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(6);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(m_fix);
    layout->addLayout(buttonRow);

    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setFont(theme::codeFont(11));
    m_message->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }")
                                 .arg(theme::color::error.name()));
    m_scroll->setWidget(m_message);
    // The label follows the viewport's width and wraps there, so the horizontal scroll bar can
    // stay off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget "
                                           "{ background: transparent; }"));
    layout->addWidget(m_scroll);
    connect(m_fix, &FixButton::fixRequested, this, &ErrorSummary::fixRequested);
}

void ErrorSummary::setData(const QString &message, bool limitHeight, bool withFix, bool fixing,
                           const QString &fixTooltip)
{
    if (m_message->text() != message)
        m_message->setText(message);
    m_limited = limitHeight;
    m_fix->setVisible(withFix);
    m_fix->setFixing(fixing);
    // Tooltips may be read as rich text; escaping keeps markup in the string from being rendered.
    m_fix->setToolTip(fixTooltip.toHtmlEscaped());
    updateHeight();
}

void ErrorSummary::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    updateHeight();
}

void ErrorSummary::updateHeight()
{
    // Without a limit the whole message shows; with one it scrolls inside 100 px.
    const int wanted = m_message->heightForWidth(qMax(100, width() - 24));
    // A message needing 240 px gets 100 when limited and 240 otherwise; one needing 40 gets 40
    // either way. The floor of 100 on the wrap width above takes effect once the box is narrower
    // than 124 px.
    m_scroll->setFixedHeight(m_limited ? qMin(limitedHeight, wanted) : wanted);
}

QString ErrorSummary::message() const
{
    return m_message->text();
}

} // namespace quillbay
