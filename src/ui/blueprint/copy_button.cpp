/*
 * Draws a button that copies its text and confirms it for a while. The running timer is the whole
 * confirmation state: a click writes the clipboard and starts it, and painting asks isConfirming
 * for icon, colour and label, so each change of the timer needs a repaint.
 */
#include "ui/blueprint/copy_button.h"

#include "ui/widgets/theme.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

namespace quillbay {

namespace {

constexpr int glyphSize = 12;
constexpr int gap = 4;
constexpr int padding = 6;

} // namespace

CopyButton::CopyButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFont(theme::interfaceFont(11, QFont::DemiBold));
    // The label it draws; "Kopiert" after a copy is shown, the name stays.
    setAccessibleName(QStringLiteral("Kopieren"));
    m_confirm.setSingleShot(true);
    // In milliseconds. Another click while it runs starts the full time again.
    m_confirm.setInterval(2000);
    // The timer dies with the button, so a closed panel is never touched afterwards.
    connect(&m_confirm, &QTimer::timeout, this, [this] { update(); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(m_copyText);
        m_confirm.start();
        update();
    });
}

QString CopyButton::label() const
{
    return isConfirming() ? QStringLiteral("Kopiert") : QStringLiteral("Kopieren");
}

// Takes the wider of the two labels, so the button keeps its size when the text switches. The
// width is 6 * 2 + 12 + 4 = 28 pixels plus the text.
QSize CopyButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int textWidth = std::max(metrics.horizontalAdvance(QStringLiteral("Kopieren")),
                                   metrics.horizontalAdvance(QStringLiteral("Kopiert")));
    return {padding * 2 + glyphSize + gap + textWidth, std::max(glyphSize, metrics.height()) + 4};
}

void CopyButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor color = isConfirming() ? theme::color::accent : theme::color::text;
    // Hovering changes the colour only outside the confirmation, which keeps its accent colour.
    painter.setPen(underMouse() && !isConfirming() ? theme::color::ink : color);
    painter.setFont(theme::iconFont(glyphSize));
    const QRect iconRect(padding, (height() - glyphSize) / 2, glyphSize, glyphSize);
    painter.drawText(
        iconRect, Qt::AlignCenter,
        theme::icon::text(isConfirming() ? theme::icon::check : theme::icon::contentCopy));
    painter.setFont(font());
    painter.drawText(rect().adjusted(padding + glyphSize + gap, 0, 0, 0),
                     Qt::AlignVCenter | Qt::AlignLeft, label());
}

} // namespace quillbay
