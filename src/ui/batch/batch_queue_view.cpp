/*
 * Draws the batch queue as a column of custom-painted rows and lets a left click toggle a row's
 * selection while no batch is running. Each change of the batch or the locale runs follow, which
 * starts or stops the spinner timer, measures the rows again and asks for a repaint. The measured
 * row tops are shared by painting, hit testing and the size hint, so they have to be rebuilt
 * whenever the queue, the texts or the width change. Measuring and painting both take their status
 * lines from statusLines, which keeps row heights and drawn text in step.
 */
#include "ui/batch/batch_queue_view.h"

#include "state/batch_review_state.h"
#include "state/locale_state.h"
#include "ui/widgets/glyph.h"
#include "ui/widgets/paint_helpers.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace quillbay {

namespace {

namespace color = theme::color;

struct StatusLook
{
    QString text;
    QColor color;
};

StatusLook statusLook(const BatchPrResult &entry, const AppStrings &texts)
{
    switch (entry.status) {
    case BatchPrStatus::pending:
        // A pending entry has no status text; in its row only the ring at the right shows the
        // state.
        return {QString(), color::muted};
    case BatchPrStatus::analyzing:
        return {texts.batchAnalyzing, color::violet};
    case BatchPrStatus::commenting:
        return {texts.batchCommenting, color::violet};
    case BatchPrStatus::done:
        return {texts.commentSent, color::accent};
    case BatchPrStatus::error:
        // The entry's own error message wins; the general error text stands in when there is none.
        return {entry.error.value_or(texts.errors), color::error};
    case BatchPrStatus::skipped:
        return {texts.batchSkipped, color::muted};
    }
    return {};
}

bool inProgress(BatchPrStatus status)
{
    return status == BatchPrStatus::analyzing || status == BatchPrStatus::commenting;
}

QFont statusFont(BatchPrStatus status)
{
    // Used for wrapping as well as for drawing. A different font in either place would break lines
    // at widths that do not match what is painted.
    QFont font = theme::interfaceFont(11);
    font.setItalic(status != BatchPrStatus::error);
    return font;
}

// Left of the text: margin and check box or ring; right: the status mark and margin.
constexpr int textInset = 12 + 26 + 24 + 12;
constexpr int statusLineHeight = 14;

// At most two lines of the status text for a row of the given width.
QStringList statusLines(const BatchPrResult &entry, const AppStrings &texts, int width)
{
    // Line breaks become spaces so that a multi-line error message flows as one paragraph and
    // wraps by width alone.
    const QString text =
        QString(statusLook(entry, texts).text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The inset is 12 + 26 + 24 + 12 = 74, so a row 320 wide leaves 246 for text. It has to match
    // the margins that paintRow takes off.
    return wrappedLines(text, statusFont(entry.status), width - textInset, 2);
}

} // namespace

BatchQueueView::BatchQueueView(BatchReviewState &batch, LocaleState &locale, QWidget *parent)
    : QWidget(parent)
    , m_batch(batch)
    , m_locale(locale)
{
    setMouseTracking(false);
    m_spin.setInterval(40);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        // 24 degrees every 40 ms makes 15 steps, or about 0.6 seconds, for a full turn.
        m_angle = (m_angle + 24) % 360;
        update();
    });
    connect(&batch, &BatchReviewState::changed, this, &BatchQueueView::follow);
    connect(&locale, &LocaleState::changed, this, &BatchQueueView::follow);
    // Fills the row tops once up front, since the signals only report later changes.
    follow();
}

void BatchQueueView::follow()
{
    const auto &queue = m_batch.queue();
    const bool spinning = std::any_of(queue.begin(), queue.end(),
                                      [](const BatchPrResult &e) { return inProgress(e.status); });
    // Starting a running QTimer restarts its interval, so frequent changes could keep delaying the
    // next tick; hence the isActive check.
    if (spinning && !m_spin.isActive())
        m_spin.start();
    else if (!spinning)
        m_spin.stop();
    placeRows();
    update();
}

void BatchQueueView::placeRows()
{
    // A row grows by a line when its status text needs a second one.
    const AppStrings &texts = m_locale.strings();
    m_rowTops.clear();
    int top = 0;
    for (const BatchPrResult &entry : m_batch.queue()) {
        m_rowTops.append(top);
        top += rowHeight + (statusLines(entry, texts, width()).size() > 1 ? statusLineHeight : 0);
    }
    // One extra entry holds the bottom of the last row, so row i always spans tops i to i + 1. An
    // empty queue leaves just a 0.
    m_rowTops.append(top);
    // This may trigger resizeEvent and with it placeRows again. At an unchanged width the second
    // pass finds the same height, so it ends there.
    setFixedHeight(top);
    updateGeometry();
}

QSize BatchQueueView::sizeHint() const
{
    return {320, m_rowTops.isEmpty() ? 0 : m_rowTops.last()};
}

int BatchQueueView::entryAt(const QPoint &point) const
{
    if (point.y() < 0 || m_rowTops.isEmpty() || point.y() >= m_rowTops.last())
        return -1;
    // Finds the first top below the point and steps back one. With tops 0, 60, 134, y = 59 gives
    // row 0 and y = 60 gives row 1; y = 134 was already turned away above.
    return int(std::upper_bound(m_rowTops.begin(), m_rowTops.end(), point.y()) -
               m_rowTops.begin()) -
           1;
}

void BatchQueueView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width can change which status texts need a second line, and with that the tops of the
    // rows below them.
    placeRows();
}

void BatchQueueView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_batch.isRunning())
        return;
    const int index = entryAt(event->pos());
    if (index >= 0)
        m_batch.togglePrSelection(m_batch.queue().at(index).prKey());
}

void BatchQueueView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Starts at the row under the top of the exposed area, so rows scrolled out above it are not
    // painted; -1 falls back to row 0.
    const int first = std::max(0, entryAt(event->rect().topLeft()));
    // The queue and the tops are updated at separate moments. Taking the smaller count keeps both
    // the entry and its bottom edge within range.
    const int rows = std::min(int(m_batch.queue().size()), int(m_rowTops.size()) - 1);
    for (int i = first; i < rows && m_rowTops[i] <= event->rect().bottom(); ++i)
        paintRow(painter, i, QRect(0, m_rowTops[i], width(), m_rowTops[i + 1] - m_rowTops[i]));
}

void BatchQueueView::paintRow(QPainter &painter, int index, const QRect &rect) const
{
    const BatchPrResult &entry = m_batch.queue().at(index);
    const AppStrings &texts = m_locale.strings();
    // The tint goes down before the separator line, which it would otherwise cover.
    if (inProgress(entry.status))
        painter.fillRect(rect, color::withAlpha(color::violet, 0.04));
    if (index > 0)
        painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), color::border);

    QRect content = rect.adjusted(12, 7, -12, -7);
    if (m_batch.isRunning()) {
        // The check box is left out during a run, but its 26 pixels stay reserved so the text does
        // not shift when a run starts or ends.
        content.setLeft(content.left() + 26);
    } else {
        const QRectF box(content.left(), content.top() + 1, 16, 16);
        const bool selected = m_batch.isPrSelected(entry.prKey());
        paintGlyph(painter, box, selected ? theme::icon::checkBox : theme::icon::checkBoxBlank, 16,
                   selected ? color::violet : color::border);
        content.setLeft(content.left() + 26);
    }

    // Status mark at the right.
    const QRectF mark(content.right() - 14, content.top() + 1, 14, 14);
    // Done after the mark is placed, because the mark's position comes from the old right edge.
    content.setRight(content.right() - 24);
    switch (entry.status) {
    case BatchPrStatus::pending:
        painter.setPen(QPen(color::border, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(mark.adjusted(1, 1, -1, -1));
        break;
    case BatchPrStatus::analyzing:
    case BatchPrStatus::commenting:
        paintSpinnerArc(painter, mark.adjusted(1, 1, -1, -1), m_angle,
                        entry.status == BatchPrStatus::analyzing ? color::violet : color::accent,
                        1.5);
        break;
    case BatchPrStatus::done:
        paintGlyph(painter, mark, theme::icon::checkCircle, 14, color::accent);
        break;
    case BatchPrStatus::error:
        paintGlyph(painter, mark, theme::icon::errorCircle, 14, color::error);
        break;
    case BatchPrStatus::skipped:
        paintGlyph(painter, mark, theme::icon::removeCircleOutline, 14, color::muted);
        break;
    }

    const bool skipped = entry.status == BatchPrStatus::skipped;
    const QFont code = theme::codeFont(11);
    painter.setFont(code);
    painter.setPen(skipped ? color::muted : color::text);
    const QString repo = entry.pr.repoShortName();
    const int repoWidth = QFontMetrics(code).horizontalAdvance(repo);
    painter.drawText(QRect(content.left(), content.top(), content.width(), 15),
                     Qt::AlignLeft | Qt::AlignVCenter, repo);
    painter.drawText(QRect(content.left() + repoWidth + 6, content.top(), content.width(), 15),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("#") + QString::number(entry.pr.number()));

    const QFont title = theme::interfaceFont(12, QFont::Medium);
    painter.setFont(title);
    painter.setPen(skipped ? color::muted : color::ink);
    painter.drawText(
        QRect(content.left(), content.top() + 15, content.width(), 17),
        Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(title).elidedText(entry.pr.title(), Qt::ElideRight, content.width()));

    painter.setFont(statusFont(entry.status));
    painter.setPen(statusLook(entry, texts).color);
    // Below the 15 pixel line with repository and number and the 17 pixel title line.
    int y = content.top() + 32;
    // Takes the full row width, as placeRows does, because statusLines subtracts the inset itself;
    // passing the content width would subtract it twice.
    for (const QString &line : statusLines(entry, texts, rect.width())) {
        painter.drawText(QRect(content.left(), y, content.width(), statusLineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        y += statusLineHeight;
    }
}

} // namespace quillbay
