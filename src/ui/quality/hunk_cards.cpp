/*
 * Turns a diff hunk into a flat list of rows and paints them as a card with a file header.
 * hunkRows() does the parsing once, when a card is built. The size hint and the painting then walk
 * the same rows with rowHeight(), so the reserved height and the painted positions agree.
 * HunkCardList creates one card per hunk and replaces them all when its input changes.
 */
#include "ui/quality/hunk_cards.h"

#include "ui/widgets/glyph.h"
#include "ui/widgets/theme.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace quillbay {

namespace {

constexpr int headerHeight = 26;
constexpr int lineHeight = 18;
constexpr int findingHeight = 20;

// The first new-side line number of a hunk header "@@ -a,b +c,d @@".
std::optional<int> newStart(const QString &header)
{
    static const QRegularExpression expression(QStringLiteral("\\+(\\d+)(?:,\\d+)?"));
    // The search starts behind the opening "@@", and the first plus sign followed by digits is the
    // new-side start: "@@ -10,4 +12,6 @@" gives 12.
    const QRegularExpressionMatch match = expression.match(header, 2);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

int rowHeight(const HunkRow &row)
{
    return row.kind == HunkRow::Kind::finding ? findingHeight : lineHeight;
}

} // namespace

QList<HunkRow> hunkRows(const DiffHunk &hunk)
{
    QList<HunkRow> rows;
    // The number the next new-side line will get. It is 0 until a header has been read, so lines
    // before that, such as "+++ b/file", stay unnumbered.
    int next = 0;
    for (const QString &line : hunk.lines()) {
        int number = 0;
        if (line.startsWith(QLatin1String("@@"))) {
            next = newStart(line).value_or(0);
        } else if (next > 0 &&
                   (line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('+')))) {
            // Context and added lines use up a new-side number, removed lines do not. After a
            // header starting at 12, the lines " a", "-b", "+c" get 12, 0 and 13.
            number = next++;
        }
        rows.append({HunkRow::Kind::diffLine, line, number});
        // Headers, removed lines and lines ahead of a header have no new-side number, so no
        // finding can be placed under them.
        if (number == 0)
            continue;
        // Several findings on one line keep the order of the diagnostics list.
        for (const DiagnosticLine &finding : hunk.diagnostics())
            if (finding.line == number)
                rows.append({HunkRow::Kind::finding, finding.message, number});
    }
    return rows;
}

HunkCard::HunkCard(DiffHunk hunk, QString lineLabel, QWidget *parent)
    : QWidget(parent)
    , m_file(hunk.file())
    , m_rows(hunkRows(hunk))
    , m_lineLabel(std::move(lineLabel))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The rows are set in the initializer list and not changed afterwards, so the height can be
    // fixed here. sizeHint() reads m_rows, which must be filled by then.
    setFixedHeight(sizeHint().height());
    setToolTip(m_file.toHtmlEscaped());
}

QSize HunkCard::sizeHint() const
{
    // The extra 4 px are split into 2 above and 2 below the rows; paintEvent() starts its first
    // row at headerHeight + 2 to match. Three diff lines and one finding make 30 + 54 + 20 = 104
    // px.
    int height = headerHeight + 4;
    for (const HunkRow &row : m_rows)
        height += rowHeight(row);
    return {260, height};
}

void HunkCard::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme::color::border, 1));
    painter.setBrush(theme::color::white);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);

    const QFont mono = theme::codeFont(11);
    paintGlyph(painter, QRectF(8, 6, 14, 14), theme::icon::document, 14, theme::color::muted);
    painter.setFont(theme::codeFont(11, QFont::DemiBold));
    painter.setPen(theme::color::text);
    painter.drawText(
        QRect(28, 0, width() - 36, headerHeight), Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(painter.font()).elidedText(m_file, Qt::ElideMiddle, qMax(0, width() - 36)));
    painter.setPen(theme::color::border);
    painter.drawLine(1, headerHeight, width() - 2, headerHeight);

    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(mono);
    int top = headerHeight + 2;
    for (const HunkRow &row : m_rows) {
        const int height = rowHeight(row);
        const QRect band(1, top, width() - 2, height);
        // Advance before the visibility test, so that skipped rows still take up their space and
        // later ones land in the right place.
        top += height;
        // Long hunks are often partly scrolled out of view; rows outside the area to repaint are
        // not drawn.
        if (!event->rect().intersects(band))
            continue;
        if (row.kind == HunkRow::Kind::finding) {
            painter.fillRect(band, theme::color::removedBackground);
            paintGlyph(painter, QRectF(8, band.top() + 3, 14, 14), theme::icon::findingArrow, 14,
                       theme::color::error);
            painter.setPen(theme::color::error);
            painter.drawText(
                band.adjusted(26, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                QStringLiteral("%1  (%2 %3)").arg(row.text, m_lineLabel).arg(row.line));
            continue;
        }
        QColor color = theme::color::muted;
        // front() needs a non-empty string. The null character standing in for an empty row
        // matches no marker, so that row stays muted without a tint.
        const QChar first = row.text.isEmpty() ? QChar() : row.text.front();
        if (first == QLatin1Char('+')) {
            painter.fillRect(band, theme::color::addedBackground);
            color = theme::color::teal;
        } else if (first == QLatin1Char('-')) {
            painter.fillRect(band, theme::color::removedBackground);
            color = theme::color::error;
        } else if (first == QLatin1Char('@')) {
            painter.fillRect(band, theme::color::hunkBackground);
            color = theme::color::blue;
        }
        painter.setPen(color);
        painter.drawText(band.adjusted(8, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, row.text);
    }
}

HunkCardList::HunkCardList(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
}

void HunkCardList::setHunks(const QList<DiffHunk> &hunks, const QString &lineLabel)
{
    if (hunks == m_hunks && lineLabel == m_lineLabel)
        return;
    m_hunks = hunks;
    m_lineLabel = lineLabel;
    // Deleting a card also takes it out of the layout and the parent. The list must be cleared
    // right after, as its pointers are dangling by then.
    qDeleteAll(m_cards);
    m_cards.clear();
    for (const DiffHunk &hunk : hunks) {
        auto *card = new HunkCard(hunk, lineLabel, this);
        layout()->addWidget(card);
        m_cards.append(card);
    }
}

} // namespace quillbay
