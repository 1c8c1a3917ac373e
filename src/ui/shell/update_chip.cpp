/*
 * Shows the release found by the update state as a small pill and opens its download on a click.
 * The constructor ties refresh() to the state's change signal and runs it once; refresh() sets
 * visibility, text and tooltip, and sizeHint() and paintEvent() read that text back. Both share
 * the spacing constants and the label font, so the measured and the painted width stay equal.
 */
#include "ui/shell/update_chip.h"

#include "state/update_state.h"
#include "ui/widgets/glyph.h"
#include "ui/widgets/theme.h"

#include <QPainter>
#include <QTextDocument>

namespace quillbay {

namespace {

constexpr int glyphSize = 10;
constexpr int gap = 4;
constexpr int padding = 6;
constexpr int leadingGap = 4; // after the language picker

QFont labelFont()
{
    return theme::interfaceFont(10, QFont::Bold);
}

} // namespace

UpdateChip::UpdateChip(UpdateState &state, QWidget *parent)
    : QAbstractButton(parent)
    , m_state(state)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&state, &UpdateState::changed, this, &UpdateChip::refresh);
    connect(this, &QAbstractButton::clicked, &state, [&state] { state.openDownload(); });
    refresh();
}

void UpdateChip::refresh()
{
    const auto &found = m_state.update();
    setVisible(found.has_value());
    // The old text and tooltip stay in place here, as the chip is hidden.
    if (!found)
        return;
    setText(QStringLiteral("v") + found->version);
    QString tooltip = text() + QStringLiteral(" verfügbar");
    if (found->releaseNotes && !found->releaseNotes->isEmpty())
        tooltip += QLatin1Char('\n') + *found->releaseNotes;
    // Escapes the notes, so markup in them shows as plain text, and lets long lines wrap.
    setToolTip(Qt::convertFromPlainText(tooltip, Qt::WhiteSpaceNormal));
    setAccessibleName(text());
    // The fixed size policy follows sizeHint(), so a longer version must make the layout ask
    // again.
    updateGeometry();
    update();
}

QSize UpdateChip::sizeHint() const
{
    const int textWidth = QFontMetrics(labelFont()).horizontalAdvance(text());
    // The constants add up to 30 px, so a 40 px text asks for 70 px.
    return {leadingGap + padding + glyphSize + gap + textWidth + padding, 18};
}

void UpdateChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(leadingGap, 0);
    const QRectF box = QRectF(0, 0, width() - leadingGap, height()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(theme::color::withAlpha(theme::color::accent, 0.35), 1));
    painter.setBrush(theme::color::withAlpha(theme::color::accent, 0.12));
    painter.drawRoundedRect(box, 4, 4);
    paintGlyph(painter, QRectF(padding, 0, glyphSize, height()), theme::icon::arrowCircleUp,
               glyphSize, theme::color::accent);
    painter.setFont(labelFont());
    painter.setPen(theme::color::accent);
    painter.drawText(QRect(padding + glyphSize + gap, 0, width(), height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace quillbay
