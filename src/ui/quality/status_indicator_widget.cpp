/*
 * Paints the check status as a glowing circle, large with a word below it or as a small dot, using
 * one colour mapping for both. The large indicator pulses while a check is processing: the
 * animation writes m_scale, and paintEvent() turns it into a radius. The dot can follow an
 * AppState by itself.
 */
#include "ui/quality/status_indicator_widget.h"

#include "state/app_state.h"
#include "ui/widgets/theme.h"

#include <QPainter>
#include <QRadialGradient>

namespace quillbay {

namespace {

// With the base radius of 32 the circle goes from 29.44 to 34.56; there and back takes two steps,
// 1800 ms.
constexpr qreal restScale = 0.92;
constexpr qreal peakScale = 1.08;
constexpr int pulseStepMs = 900;

// The gradient starts to fade at the edge of the solid circle: radius 4 in a glow of 6 puts the
// first stop at about 0.67. The radius must not exceed glowRadius, as stops lie between 0 and 1.
// The painter is left without a pen, so text drawn afterwards needs its own.
void paintGlowingCircle(QPainter &painter, const QPointF &center, qreal radius, const QColor &color,
                        qreal glowRadius, qreal glowOpacity)
{
    QRadialGradient glow(center, glowRadius);
    glow.setColorAt(radius / glowRadius, theme::color::withAlpha(color, glowOpacity));
    glow.setColorAt(1.0, theme::color::withAlpha(color, 0.0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(center, glowRadius, glowRadius);
    painter.setBrush(color);
    painter.drawEllipse(center, radius, radius);
}

} // namespace

// A status without a case here gets the idle colour; statusWord() has the same fallback, so extend
// both together.
QColor statusColor(ValidationStatus status)
{
    switch (status) {
    case ValidationStatus::processing:
        return theme::color::amber;
    case ValidationStatus::ok:
        return theme::color::teal;
    case ValidationStatus::error:
        return theme::color::error;
    case ValidationStatus::idle:
        break;
    }
    return theme::color::muted;
}

QString statusWord(ValidationStatus status)
{
    switch (status) {
    case ValidationStatus::processing:
        return QStringLiteral("PRÜFT...");
    case ValidationStatus::ok:
        return QStringLiteral("VALIDE");
    case ValidationStatus::error:
        return QStringLiteral("FEHLER");
    case ValidationStatus::idle:
        break;
    }
    return QStringLiteral("BEREIT");
}

StatusIndicatorWidget::StatusIndicatorWidget(QWidget *parent)
    : QWidget(parent)
{
    // Set here because setStatus() returns early for the initial status.
    setAccessibleName(statusWord(m_status));
    setMinimumSize(sizeHint());
    // One step from rest to peak; at its end the direction flips, so it runs back.
    m_pulse.setStartValue(restScale);
    m_pulse.setEndValue(peakScale);
    m_pulse.setDuration(pulseStepMs);
    m_pulse.setEasingCurve(QEasingCurve::InOutSine);
    connect(&m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_scale = value.toReal();
        update();
    });
    connect(&m_pulse, &QVariantAnimation::finished, this, [this] {
        if (m_status != ValidationStatus::processing)
            return;
        // The direction is turned before the restart, so the next run begins at the value just
        // reached and the size does not jump.
        m_pulse.setDirection(m_pulse.direction() == QAbstractAnimation::Forward
                                 ? QAbstractAnimation::Backward
                                 : QAbstractAnimation::Forward);
        m_pulse.start();
    });
}

// An unchanged status returns early, so repeated notifications during a check do not restart the
// pulse.
void StatusIndicatorWidget::setStatus(ValidationStatus status)
{
    if (status == m_status)
        return;
    m_status = status;
    setAccessibleName(statusWord(status));
    if (status == ValidationStatus::processing) {
        // The last pulse may have ended while running backward.
        m_pulse.setDirection(QAbstractAnimation::Forward);
        m_pulse.start();
    } else {
        m_pulse.stop();
        // stop() leaves the last value in place, so the size is reset by hand.
        m_scale = restScale;
    }
    update();
}

bool StatusIndicatorWidget::isPulsing() const
{
    return m_pulse.state() == QAbstractAnimation::Running;
}

void StatusIndicatorWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = statusColor(m_status);
    // At the peak the glow ends at 44 + 34.56 + 10 = 88.56, just above the word at 90.
    const qreal radius = 32 * m_scale;
    const QPointF center(width() / 2.0, 44);
    paintGlowingCircle(painter, center, radius, color, radius + 10, 0.35);

    QFont font = theme::interfaceFont(13, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(0, 90, width(), 22), Qt::AlignCenter, statusWord(m_status));
}

// Without a state the dot changes only through setStatus(). Otherwise it takes the current status
// at once, and Qt drops the connection when either object is destroyed.
StatusDot::StatusDot(AppState *state, QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(sizeHint());
    if (!state)
        return;
    setStatus(state->validation().status());
    connect(state, &AppState::changed, this,
            [this, state] { setStatus(state->validation().status()); });
}

void StatusDot::setStatus(ValidationStatus status)
{
    if (status == m_status)
        return;
    m_status = status;
    update();
}

void StatusDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // QRectF gives the exact middle; QRect would round, for a side of 12 to 5 instead of 6.
    paintGlowingCircle(painter, QRectF(rect()).center(), 4, statusColor(m_status), 6, 0.25);
}

} // namespace quillbay
