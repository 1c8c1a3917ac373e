/*
 * Paints the rows of the diff list and tells the view how tall they are. Both entry points look up
 * the row behind the index and switch on its kind; paint then hands over to a helper, except for
 * the form row's plain fill, and unified lines and split halves share one cell painter. Line data
 * comes from the model, while hover, marks and shaped text come from the context, which is read
 * afresh on every paint. The rectangle functions fix where buttons and icons sit, so painting and
 * hit tests agree as long as both go through them.
 */
#include "ui/reviews/diff_row_delegate.h"

#include "ui/reviews/diff_line_cache.h"
#include "ui/reviews/diff_list_model.h"
#include "ui/reviews/diff_paint_context.h"
#include "ui/widgets/glyph.h"
#include "ui/widgets/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace quillbay {

namespace diffgeom {

QRect commentButton(const QRect &cell, int space)
{
    // Centres an 18 px button in the last space pixels of the cell; the + 1 is there because
    // right() is the last pixel inside. With space 28 it covers right - 22 to right - 5, leaving 5
    // px on both sides.
    return QRect(cell.right() - space + (space - 18) / 2 + 1, cell.center().y() - 8, 18, 18);
}

QRect splitCell(const QRect &row, int side)
{
    // One pixel is set aside for the rule, and a spare one goes to the right cell. A row 100 px
    // wide gives 49 px on the left, the rule at offset 49 and 50 px on the right.
    const int half = (row.width() - 1) / 2;
    return side == 0 ? QRect(row.left(), row.top(), half, row.height())
                     : QRect(row.left() + half + 1, row.top(), row.width() - half - 1,
                             row.height());
}

QRect viewedBox(const QRect &header)
{
    return QRect(header.right() - 50, header.center().y() - 9, 20, 20);
}

QRect markIcon(const QRect &header)
{
    return QRect(header.left() + 8, header.center().y() - 8, 16, 16);
}

} // namespace diffgeom

namespace {

// Fonts and their measurements, shared by the rows. Members are initialised in the order they are
// declared, so the metrics must stay below the fonts they measure.
struct Fonts
{
    QFont code = theme::codeFont(13);
    QFont codeBold = theme::codeFont(13, QFont::Bold);
    QFont number = theme::codeFont(12);
    QFont path = theme::interfaceFont(12, QFont::Medium);
    QFont pathBold = theme::interfaceFont(12, QFont::Bold);
    QFont badge = theme::interfaceFont(10, QFont::Bold);
    QFont count = theme::codeFont(11, QFont::DemiBold);
    QFont note = theme::interfaceFont(12);
    int codeAscent = QFontMetrics(code).ascent();
    int codeHeight = QFontMetrics(code).height();
    // Measured in bold because paintCell draws the prefix in bold.
    int prefixAdvance = QFontMetrics(codeBold).horizontalAdvance(QLatin1Char('+'));
    int numberAscent = QFontMetrics(number).ascent();
    int numberHeight = QFontMetrics(number).height();
    int digit = QFontMetrics(number).horizontalAdvance(QLatin1Char('0'));
};

// Built on the first call and kept until exit. That call must come after the application object
// exists, since font metrics need it, and a later change of the theme's fonts is not picked up.
const Fonts &fonts()
{
    static const Fonts instance;
    return instance;
}

struct KindColors
{
    QColor text;
    // Unset for context lines, which then let whatever lies beneath show through.
    std::optional<QColor> background;
};

KindColors colorsFor(DiffLineType type)
{
    switch (type) {
    case DiffLineType::add:
        return {theme::color::teal, theme::color::addedBackground};
    case DiffLineType::remove:
        return {theme::color::error, theme::color::removedBackground};
    case DiffLineType::hunkHeader:
        return {theme::color::blue, theme::color::hunkBackground};
    case DiffLineType::context:
        break;
    }
    return {theme::color::text, std::nullopt};
}

QChar prefixOf(DiffLineType type)
{
    switch (type) {
    case DiffLineType::add:
        return QLatin1Char('+');
    case DiffLineType::remove:
        return QLatin1Char('-');
    default:
        return QLatin1Char(' ');
    }
}

// A line number right-aligned in a run of digit cells ending at `right`.
void drawNumber(QPainter &painter, std::optional<int> number, int right, int baseline)
{
    // A line missing on one side has no number there, so its column stays blank.
    if (!number)
        return;
    const QString text = QString::number(*number);
    // Counts on digits being as wide as 0: at 7 px a digit, 42 ending at 100 starts at 86.
    painter.drawText(QPointF(right - text.size() * fonts().digit, baseline), text);
}

void drawCommentButton(QPainter &painter, const QRect &rect)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::color::accent);
    painter.drawEllipse(rect);
    painter.setPen(QPen(theme::color::white, 1.6));
    const QPointF c = QRectF(rect).center();
    painter.drawLine(QPointF(c.x() - 4, c.y()), QPointF(c.x() + 4, c.y()));
    painter.drawLine(QPointF(c.x(), c.y() - 4), QPointF(c.x(), c.y() + 4));
    painter.setRenderHint(QPainter::Antialiasing, false);
}

struct StatusLetter
{
    QChar letter;
    QColor color;
};

StatusLetter statusLetter(const QString &status)
{
    if (status == QLatin1String("added"))
        return {QLatin1Char('A'), theme::color::teal};
    if (status == QLatin1String("removed"))
        return {QLatin1Char('D'), theme::color::error};
    if (status == QLatin1String("renamed"))
        return {QLatin1Char('R'), theme::color::amber};
    // Any other status, an unknown one included, shows as M.
    return {QLatin1Char('M'), theme::color::muted};
}

} // namespace

// One line in a cell: the unified row or one half of a split row.
struct DiffRowDelegate::Cell
{
    QRect rect;
    // Must be set when line is 0 or more, as paintCell then dereferences it.
    const PrDiffLines *lines = nullptr;
    int file = -1;
    int line = -1; // -1: an empty split cell
    int gutter = diffgeom::unifiedGutter;
    bool unified = true;
    bool hovered = false;
    // Pixels at the right end that the text may not enter; the comment button goes there.
    int rightSpace = diffgeom::unifiedCommentSpace;
    bool commentable = false;
    // Split cells show one number: the old one on the left, the new one on the right.
    bool newSide = false;
};

DiffRowDelegate::DiffRowDelegate(const DiffPaintContext &context, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_context(context)
{
}

QSize DiffRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const DiffListModel *model = DiffListModel::of(index);
    if (!model)
        return {};
    const DiffRow &row = model->row(index.row());
    switch (row.kind) {
    case DiffRowKind::fileHeader:
        return {0, diffgeom::headerHeight};
    case DiffRowKind::markStrip:
        return {0, diffgeom::markStripHeight};
    case DiffRowKind::noData:
        return {0, diffgeom::noDataHeight};
    case DiffRowKind::form:
        // A form's height comes from the viewer and can change, so formResized has to be called
        // for the view to ask again. Without a height lookup the row shrinks to 0.
        return {0, m_context.formHeight ? m_context.formHeight(row.file) : 0};
    default:
        return {0, diffgeom::lineHeight};
    }
}

void DiffRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    const DiffListModel *model = DiffListModel::of(index);
    if (!model)
        return;
    const DiffRow &row = model->row(index.row());
    const PrFile &file = model->files()[row.file];
    const QRect rect = option.rect;
    const bool hoveredRow = m_context.hoveredRow == index.row();
    // The helpers leave pens, fonts and clips behind. The restore at the end undoes them, so no
    // branch below may return early.
    painter->save();
    switch (row.kind) {
    case DiffRowKind::fileHeader:
        paintHeader(*painter, rect, *model, row.file);
        break;
    case DiffRowKind::markStrip:
        paintMarkStrip(*painter, rect, file);
        break;
    case DiffRowKind::noData:
        paintNoData(*painter, rect, file);
        break;
    case DiffRowKind::hunk:
        paintHunk(*painter, rect, file.lines(), row.a);
        break;
    case DiffRowKind::line: {
        Cell cell;
        cell.rect = rect;
        cell.lines = &file.lines();
        cell.file = row.file;
        cell.line = row.a;
        cell.hovered = hoveredRow;
        cell.commentable =
            canCommentOn(file.lines(), row.a) && m_context.gatedCommentLine(row.file, row.a) >= 0;
        paintCell(*painter, cell);
        break;
    }
    case DiffRowKind::splitLine: {
        const PrDiffLines &lines = file.lines();
        const SplitRow pair{row.a, row.b};
        for (int side = 0; side < 2; ++side) {
            Cell cell;
            cell.rect = diffgeom::splitCell(rect, side);
            cell.lines = &lines;
            cell.file = row.file;
            cell.line = side == 0 ? row.a : row.b;
            cell.gutter = diffgeom::splitGutter;
            cell.unified = false;
            cell.newSide = side == 1;
            cell.hovered = hoveredRow && m_context.hoveredSide == side;
            // On a context row the left side yields -1, which the gate hands back as it is, so
            // only the right half can offer a button there.
            cell.commentable = m_context.gatedCommentLine(
                                   row.file, side == 0 ? leftCommentLine(lines, pair)
                                                       : rightCommentLine(lines, pair)) >= 0;
            // Depends on commentable and not on hover, so the edge of the text does not move when
            // the mouse enters. A cell that takes no comment gives its text 20 px more.
            cell.rightSpace = cell.commentable ? diffgeom::splitCommentSpace
                                               : diffgeom::splitPlainSpace;
            paintCell(*painter, cell);
        }
        // Fills the column that splitCell leaves between the halves, so both must use the same
        // (width - 1) / 2.
        painter->fillRect(QRect(rect.left() + (rect.width() - 1) / 2, rect.top(), 1,
                                rect.height()),
                          theme::color::border);
        break;
    }
    case DiffRowKind::form:
        painter->fillRect(rect, theme::color::pageBackground);
        break;
    }
    painter->restore();
}

void DiffRowDelegate::paintNoData(QPainter &painter, const QRect &rect, const PrFile &file) const
{
    painter.fillRect(rect, theme::color::white);
    painter.setFont(fonts().note);
    painter.setPen(theme::color::muted);
    // A file the host withheld says why instead of "no diff data".
    const QRect textRect = rect.adjusted(16, 0, -8, 0);
    const QString text = file.diffWithheld().value_or(m_context.texts.noDiffData);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(fonts().note).elidedText(text, Qt::ElideRight, textRect.width()));
}

// Lays the row out from both ends: x moves right past the mark icon and the badge, right moves
// left past the viewed box and the counts, and the path gets what remains between them.
void DiffRowDelegate::paintHeader(QPainter &painter, const QRect &rect, const DiffListModel &model,
                                  int fileIndex) const
{
    const PrFile &file = model.files()[fileIndex];
    const std::optional<FileMark> mark = m_context.fileMark(file.filename());
    const QColor markColor = mark && mark->lineEndingOnly ? theme::color::amber
                                                          : theme::color::error;
    painter.fillRect(rect, theme::color::white);
    if (mark) {
        // The tint is nearly transparent, so it needs the white fill beneath it. The borders are
        // drawn afterwards and stay untinted.
        painter.fillRect(rect, theme::color::withAlpha(markColor, 0.06));
        painter.fillRect(QRect(rect.left(), rect.top(), 3, rect.height()), markColor);
    }
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), theme::color::border);
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), theme::color::border);

    int x = rect.left() + 10;
    if (mark) {
        paintGlyph(painter, diffgeom::markIcon(rect), theme::icon::warning, 15, markColor);
        x = diffgeom::markIcon(rect).right() + 6;
    }
    const StatusLetter status = statusLetter(file.status());
    const QRect badge(x, rect.center().y() - 8, 18, 17);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::color::withAlpha(status.color, 0.14));
    painter.drawRoundedRect(badge, 4, 4);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(fonts().badge);
    painter.setPen(status.color);
    painter.drawText(badge, Qt::AlignCenter, QString(status.letter));
    x = badge.right() + 8;

    // Right side, from the edge inwards: chevron, viewed box, counts.
    const bool collapsed = model.isCollapsed(fileIndex);
    const QRect chevron(rect.right() - 26, rect.center().y() - 9, 18, 18);
    paintGlyph(painter, chevron, collapsed ? theme::icon::chevronRight : theme::icon::expandMore,
               18, theme::color::muted);
    const bool viewed = m_context.isViewed(file.filename());
    paintGlyph(painter, diffgeom::viewedBox(rect),
               viewed ? theme::icon::checkBox : theme::icon::checkBoxBlank, 18,
               viewed ? theme::color::accent : theme::color::muted);
    const QString additions = QStringLiteral("+%1").arg(file.additions());
    const QString deletions = QStringLiteral("-%1").arg(file.deletions());
    const QFontMetrics countMetrics(fonts().count);
    // In a header from 0 to 399, right starts at 339. Deletions 21 px wide take 318 to 338,
    // additions 28 px wide take 284 to 311, and right ends at 272. Without a mark x is 35, so the
    // path has 237 px.
    int right = diffgeom::viewedBox(rect).left() - 10;
    painter.setFont(fonts().count);
    const int deletionsWidth = countMetrics.horizontalAdvance(deletions);
    painter.setPen(theme::color::error);
    painter.drawText(QRect(right - deletionsWidth, rect.top(), deletionsWidth, rect.height()),
                     Qt::AlignVCenter, deletions);
    right -= deletionsWidth + 6;
    const int additionsWidth = countMetrics.horizontalAdvance(additions);
    painter.setPen(theme::color::teal);
    painter.drawText(QRect(right - additionsWidth, rect.top(), additionsWidth, rect.height()),
                     Qt::AlignVCenter, additions);
    right -= additionsWidth + 12;

    const QString path = file.previousFilename()
                             ? *file.previousFilename() + QStringLiteral(" → ") + file.filename()
                             : file.filename();
    const bool bold = mark && !mark->lineEndingOnly;
    const QFont &pathFont = bold ? fonts().pathBold : fonts().path;
    painter.setFont(pathFont);
    painter.setPen(mark ? markColor : theme::color::text);
    // On a narrow header the two ends can cross; qMax then keeps the width from going negative.
    const QRect pathRect(x, rect.top(), qMax(0, right - x), rect.height());
    painter.drawText(pathRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(pathFont).elidedText(path, Qt::ElideMiddle, pathRect.width()));
}

void DiffRowDelegate::paintMarkStrip(QPainter &painter, const QRect &rect, const PrFile &file) const
{
    // The strip row comes from the model's list but its mark from the viewer's lookup. Should the
    // lookup find none, a default mark stands in, so an empty optional is never read.
    const FileMark mark = m_context.fileMark(file.filename()).value_or(FileMark{});
    const QColor color = mark.lineEndingOnly ? theme::color::amber : theme::color::error;
    painter.fillRect(rect, theme::color::white);
    painter.fillRect(rect, theme::color::withAlpha(color, 0.10));
    painter.fillRect(QRect(rect.left(), rect.top(), 3, rect.height()), color);
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), theme::color::border);
    const QRect textRect = rect.adjusted(32, 0, -10, 0);
    painter.setFont(fonts().note);
    painter.setPen(color);
    painter.drawText(
        textRect, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(fonts().note).elidedText(mark.text, Qt::ElideRight, textRect.width()));
}

void DiffRowDelegate::paintHunk(QPainter &painter, const QRect &rect, const PrDiffLines &lines,
                                int line) const
{
    const QStringView header = lines.textAt(line);
    painter.fillRect(rect, theme::color::hunkBackground);
    painter.setFont(fonts().code);
    painter.setPen(theme::color::blue);
    painter.setClipRect(rect);
    // drawText takes a baseline, so the font's height is centred first and its ascent added. A 22
    // px row with a font height of 18 and an ascent of 14 puts the baseline 16 px below the top.
    const int baseline = rect.top() + (rect.height() - fonts().codeHeight) / 2 + fonts().codeAscent;
    painter.drawText(rect.left() + 12, baseline, shownText(header).toString());
}

void DiffRowDelegate::paintCell(QPainter &painter, const Cell &cell) const
{
    const QRect &rect = cell.rect;
    const QRect gutter(rect.left(), rect.top(), cell.gutter, rect.height());
    // Has to come before the line lookup below, because -1 is no valid index.
    if (cell.line < 0) {
        painter.fillRect(rect, theme::color::pageBackground);
        return;
    }
    const PrDiffLine &line = (*cell.lines)[cell.line];
    const KindColors colors = colorsFor(line.type());
    if (cell.hovered) {
        painter.fillRect(rect, colors.background
                                   ? theme::color::withAlpha(*colors.background, 0.85)
                                   : theme::color::withAlpha(theme::color::white, 0.35));
        // Painted over the fill of the whole cell, so the gutter gets both layers and stands out
        // from the code beside it.
        painter.fillRect(gutter, colors.background
                                     ? theme::color::withAlpha(*colors.background, 0.4)
                                     : theme::color::withAlpha(theme::color::white, 0.5));
    } else if (colors.background) {
        painter.fillRect(rect, *colors.background);
    }

    const Fonts &f = fonts();
    painter.setFont(f.number);
    painter.setPen(theme::color::muted);
    const int numberBaseline = rect.top() + (rect.height() - f.numberHeight) / 2 + f.numberAscent;
    if (cell.unified) {
        // Two columns four digits wide with one digit between them. At 7 px a digit the old number
        // ends 32 px in and the new one 67 px in, within the 80 px gutter.
        const int cells = 4 * f.digit;
        drawNumber(painter, line.oldLine(), rect.left() + 4 + cells, numberBaseline);
        drawNumber(painter, line.newLine(), rect.left() + 4 + 2 * cells + f.digit, numberBaseline);
    } else {
        drawNumber(painter, cell.newSide ? line.newLine() : line.oldLine(),
                   rect.left() + 4 + 3 * f.digit, numberBaseline);
    }

    const int baseline = rect.top() + (rect.height() - f.codeHeight) / 2 + f.codeAscent;
    const int textRight = rect.right() - cell.rightSpace;
    // The clip runs from the first pixel after the gutter up to and including textRight. In a cell
    // from 0 to 399 with gutter 80 and space 28 that is 80 to 371, which keeps the last 28 px
    // free.
    painter.setClipRect(QRect(gutter.right() + 1, rect.top(), textRight - gutter.right(),
                              rect.height()));
    int x = gutter.right() + 6;
    painter.setFont(f.codeBold);
    painter.setPen(colors.text);
    painter.drawText(x, baseline, QString(prefixOf(line.type())));
    x += f.prefixAdvance + 4;
    if (m_context.lines) {
        const QTextLayout &layout = m_context.lines->lineLayout(cell.file, cell.line);
        if (layout.lineCount() > 0)
            layout.draw(&painter, QPointF(x, baseline - layout.lineAt(0).ascent()));
    }
    // The button sits in the strip that the clip shuts out, so the clip has to go first.
    painter.setClipping(false);

    if (cell.hovered && cell.commentable)
        drawCommentButton(painter, diffgeom::commentButton(rect, cell.rightSpace));
}

} // namespace quillbay
