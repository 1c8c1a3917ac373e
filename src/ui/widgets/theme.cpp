/*
 * Builds the shared fonts and tints; the three font functions go through makeFont, so rounding,
 * weight and antialiasing are decided in one place.
 */
#include "ui/widgets/theme.h"

namespace quillbay::theme {

QColor color::withAlpha(const QColor &color, qreal opacity)
{
    QColor result = color;
    // Replaces any alpha the colour already had.
    result.setAlphaF(opacity);
    return result;
}

namespace {

QFont makeFont(const QString &family, qreal pixelSize, int weight)
{
    QFont font(family);
    // Qt takes whole pixels here, so 10.5 becomes 11.
    font.setPixelSize(qRound(pixelSize));
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

} // namespace

QFont interfaceFont(qreal pixelSize, int weight)
{
    return makeFont(QStringLiteral("Inter"), pixelSize, weight);
}

QFont codeFont(qreal pixelSize, int weight)
{
    return makeFont(QStringLiteral("JetBrains Mono"), pixelSize, weight);
}

QFont iconFont(qreal pixelSize)
{
    return makeFont(QStringLiteral("Material Icons"), pixelSize, QFont::Normal);
}

} // namespace quillbay::theme
