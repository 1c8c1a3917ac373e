/*
 * Holds the palette, the font factories and the icon codepoints that the widgets paint with, so
 * that one edit here changes the look wherever a value is used. The constants are inline, which
 * lets several source files include the header and share one definition. Colours are stored
 * opaque, and a translucent tint is made at the point of use with withAlpha. Icons are plain
 * char16_t values that a widget can keep as a member, and icon::text turns one into a string for
 * drawing.
 */
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

namespace quillbay::theme {

// Colours of the whole interface.
namespace color {
// Shared by the spinner arc, the frame of a focused search field and selected filter chips, so a
// change shows in all of them.
inline const QColor accent{0x0E, 0xA8, 0x85};
inline const QColor secondary{0x03, 0xDA, 0xC6};
inline const QColor violet{0x7C, 0x6F, 0xCD};
// Placeholder takes this for both its icon and its text in the error style.
inline const QColor error{0xDC, 0x26, 0x26};
inline const QColor muted{0xA3, 0x9C, 0x8C};
// Not only for outlines: it is also the track of ThinProgressBar and, at 0.6 opacity, the hover
// fill of GlyphButton.
inline const QColor border{0xE3, 0xE0, 0xD6};
inline const QColor pageBackground{0xFA, 0xF9, 0xF6};
// Shares its name with icon::text, which is a function, so keep the namespace in front when using
// either.
inline const QColor text{0x6B, 0x65, 0x58};
inline const QColor closeHover{0xC4, 0x2B, 0x1C};
inline const QColor white{0xFF, 0xFF, 0xFF};
inline const QColor github{0x4A, 0x8F, 0xE7};
inline const QColor gitlab{0xFC, 0x6D, 0x26};
// Working-copy quality: status and diff colours.
inline const QColor amber{0xD9, 0x77, 0x06};
inline const QColor teal{0x0D, 0x94, 0x88};
inline const QColor blue{0x25, 0x63, 0xEB};
inline const QColor addedBackground{0xDC, 0xF4, 0xEF};
inline const QColor removedBackground{0xFB, 0xE3, 0xE1};
inline const QColor hunkBackground{0xDD, 0xE8, 0xFD};
inline const QColor ink{0x27, 0x24, 0x20};

// The colour with the given opacity (0..1).
QColor withAlpha(const QColor &color, qreal opacity);
} // namespace color

// Fonts: Inter for the interface, JetBrains Mono for code and numbers.
QFont interfaceFont(qreal pixelSize, int weight = QFont::Normal);
QFont codeFont(qreal pixelSize, int weight = QFont::Normal);
// Takes no weight, unlike the other two: the glyph font is requested at normal weight.
QFont iconFont(qreal pixelSize);

// Material Icons codepoints.
namespace icon {
// Each value must fit one UTF-16 unit, because char16_t cannot hold a codepoint above 0xffff.
inline constexpr char16_t pin = 0xf10d;
inline constexpr char16_t unfoldMore = 0xe5d7;
inline constexpr char16_t unfoldLess = 0xe5d6;
inline constexpr char16_t closeFullscreen = 0xf1cf;
inline constexpr char16_t openInFull = 0xf1ce;
inline constexpr char16_t tune = 0xe429;
inline constexpr char16_t dash = 0xe15b;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t check = 0xe5ca;
inline constexpr char16_t folderOpen = 0xe2c8;
inline constexpr char16_t shield = 0xe9e0;
inline constexpr char16_t review = 0xe560;
inline constexpr char16_t sparkle = 0xe65f;
inline constexpr char16_t barChart = 0xe26b;
inline constexpr char16_t school = 0xe80c;
inline constexpr char16_t gear = 0xe8b8;
inline constexpr char16_t chevronRight = 0xe5cc;
inline constexpr char16_t expandMore = 0xe5cf;
inline constexpr char16_t branch = 0xe0b6;
inline constexpr char16_t edit = 0xe3c9;
inline constexpr char16_t checkCircle = 0xe86c;
inline constexpr char16_t document = 0xe873;
inline constexpr char16_t code = 0xe86f;
inline constexpr char16_t folder = 0xe2c7;
inline constexpr char16_t play = 0xe037;
inline constexpr char16_t findingArrow = 0xe5da;
inline constexpr char16_t autoFix = 0xe663;
inline constexpr char16_t chevronLeft = 0xe5cb;
inline constexpr char16_t linkOff = 0xe16f;
inline constexpr char16_t bug = 0xe868;
inline constexpr char16_t board = 0xeb7f;
inline constexpr char16_t search = 0xe8b6;
inline constexpr char16_t filter = 0xef4f;
inline constexpr char16_t arrowDown = 0xe5db;
inline constexpr char16_t arrowUp = 0xe5d8;
inline constexpr char16_t warning = 0xe002;
inline constexpr char16_t merge = 0xe0b3;
inline constexpr char16_t circle = 0xe836;
inline constexpr char16_t add = 0xe145;
inline constexpr char16_t verified = 0xef76;
inline constexpr char16_t person = 0xe7fd;
inline constexpr char16_t clock = 0xe8b5;
inline constexpr char16_t arrowBack = 0xe5c4;
inline constexpr char16_t hourglass = 0xe88b;
inline constexpr char16_t sync = 0xe627;
inline constexpr char16_t checkCircleOutline = 0xe92d;
inline constexpr char16_t cancelOutline = 0xe888;
inline constexpr char16_t removeCircleOutline = 0xe15d;
inline constexpr char16_t contentCopy = 0xe14d;
inline constexpr char16_t psychology = 0xea4a;
inline constexpr char16_t modelTraining = 0xf0cf;
inline constexpr char16_t save = 0xe161;
inline constexpr char16_t arrowCircleUp = 0xf182;
inline constexpr char16_t deleteOutline = 0xe92e;
inline constexpr char16_t checkBox = 0xe834;
inline constexpr char16_t checkBoxBlank = 0xe835;
inline constexpr char16_t errorCircle = 0xe000;
inline constexpr char16_t download = 0xe2c4;
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t bin = 0xe872;
inline constexpr char16_t flag = 0xe153;

// Gives a string of exactly one character; it needs no surrogate pair because the icons above lie
// below 0xffff.
inline QString text(char16_t codepoint)
{
    return QString(QChar(codepoint));
}
} // namespace icon

} // namespace quillbay::theme
