/*
 * Paints a fraction as a rounded fill over a rounded track, repainting only when the fraction
 * really changes.
 */
#include "ui/widgets/thin_progress_bar.h"

#include "ui/widgets/theme.h"

#include <QPainter>

#include <algorithm>

namespace quillbay {

ThinProgressBar::ThinProgressBar(int height, const QColor &fill, QWidget *parent)
    : QWidget(parent)
    , m_fill(fill)
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ThinProgressBar::setFraction(double fraction)
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    // qFuzzyCompare is relative and unreliable near zero, so both sides are shifted by 1.
    if (qFuzzyCompare(fraction + 1, m_fraction + 1))
        return;
    m_fraction = fraction;
    update();
}

void ThinProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal radius = height() / 2.0;
    painter.setBrush(theme::color::border);
    painter.drawRoundedRect(rect(), radius, radius);
    if (m_fraction <= 0)
        return;
    painter.setBrush(m_fill);
    // The fill is never narrower than the bar's height: 1% of 200 pixels at height 6 draws 6, not
    // 2, keeping its ends round.
    painter.drawRoundedRect(QRectF(0, 0, std::max<qreal>(height(), width() * m_fraction), height()),
                            radius, radius);
}

} // namespace quillbay
