#include "ui/analysis/analysis_text_view.h"

#include "ui/widgets/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextLayout>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace quillbay {

namespace {

constexpr int blinkMs = 500;
constexpr qreal lineHeightPercent = 160;
// The user state of a block whose paragraph goes on in the next block (a wrapped line).
constexpr int continuesBelow = 1;

QTextBlockFormat lineSpacing()
{
    QTextBlockFormat spacing;
    spacing.setLineHeight(lineHeightPercent, QTextBlockFormat::ProportionalHeight);
    return spacing;
}

} // namespace

AnalysisTextView::AnalysisTextView(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_mark(new QLabel(QStringLiteral("▌"), viewport()))
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setFont(theme::interfaceFont(12));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_mark->setFont(theme::codeFont(12));
    // The blink fades the mark's colour: an opacity effect would render the mark into a
    // pixmap again each time a piece moves it.
    m_blink = new QVariantAnimation(this);
    m_blink->setDuration(2 * blinkMs);
    m_blink->setKeyValueAt(0, 0.0);
    m_blink->setKeyValueAt(0.5, 1.0);
    m_blink->setKeyValueAt(1, 0.0);
    m_blink->setLoopCount(-1);
    connect(m_blink, &QVariantAnimation::valueChanged, this, [this](const QVariant &opacity) {
        QPalette palette = m_mark->palette();
        QColor ink = palette.color(QPalette::WindowText);
        ink.setAlphaF(opacity.toReal());
        palette.setColor(QPalette::WindowText, ink);
        m_mark->setPalette(palette);
    });
    m_mark->hide();
}

void AnalysisTextView::showText(const QString &text)
{
    if (text == m_shown)
        return;
    const int shownLength = m_shown.size();
    if (text.size() > shownLength && QStringView(text).startsWith(m_shown)) {
        append(QStringView(text).mid(shownLength));
        // Grown in a buffer of its own: sharing the caller's text would make the caller's
        // next append copy all of it.
        m_shown.append(text.constData() + shownLength, text.size() - shownLength);
    } else {
        m_shown = text;
        rewrap();
    }
    placeCursorMark();
}

QString AnalysisTextView::shownText() const
{
    return textBetween(0, document()->characterCount() - 1);
}

void AnalysisTextView::append(QStringView added)
{
    QTextCursor cursor(document());
    // Inside an edit block the cursor does not lay the text out to find its column.
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    const int firstChanged = cursor.blockNumber();
    for (qsizetype from = 0;;) {
        const qsizetype newline = added.indexOf(QLatin1Char('\n'), from);
        const QStringView part = added.mid(from, newline < 0 ? -1 : newline - from);
        if (!part.isEmpty())
            cursor.insertText(part.toString());
        if (newline < 0)
            break;
        cursor.insertBlock(lineSpacing());
        from = newline + 1;
    }
    cursor.endEditBlock();
    wrapLongLines(firstChanged);
}

void AnalysisTextView::wrapLongLines(int fromBlock)
{
    const qreal width = wrapWidth();
    if (width <= 0)
        return;
    for (QTextBlock block = document()->findBlockByNumber(fromBlock); block.isValid();
         block = block.next()) {
        // Kept glyphs make a repaint and the cursor's column cheap.
        block.layout()->setCacheEnabled(true);
        // Lays the block out when it is not yet.
        document()->documentLayout()->blockBoundingRect(block);
        const QTextLayout *layout = block.layout();
        if (layout->lineCount() == 0 || layout->lineAt(0).naturalTextWidth() <= width)
            continue;
        const QStringList lines = wrapped(block.text());
        if (lines.size() < 2)
            continue;
        // The block keeps its first line and each further line becomes a block after it. The
        // layout would repaint the whole view for the cut; adding the lines after it repaints
        // the block and the new ones, which is all that changed.
        const int lastState = block.userState();
        QTextCursor cursor(document());
        cursor.setPosition(block.position() + int(lines.first().size()));
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        {
            const QSignalBlocker quiet(document()->documentLayout());
            cursor.removeSelectedText();
        }
        cursor.beginEditBlock();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            cursor.insertBlock(lineSpacing());
            cursor.insertText(lines.at(i));
        }
        cursor.endEditBlock();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            block.setUserState(continuesBelow);
            block = block.next();
            block.layout()->setCacheEnabled(true);
        }
        block.setUserState(lastState);
    }
}

void AnalysisTextView::rewrap()
{
    m_wrappedForWidth = viewport()->width();
    QScrollBar *scroll = verticalScrollBar();
    const double scrolled = scroll->maximum() > 0 ? double(scroll->value()) / scroll->maximum() : 0;
    QStringList lines;
    QList<bool> continued;
    for (const QString &paragraph : m_shown.split(QLatin1Char('\n'))) {
        const QStringList paragraphLines = wrapped(paragraph);
        for (qsizetype i = 0; i < paragraphLines.size(); ++i)
            continued.append(i + 1 < paragraphLines.size());
        lines += paragraphLines;
    }
    setPlainText(lines.join(QLatin1Char('\n')));
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(lineSpacing());
    QTextBlock block = document()->begin();
    for (const bool goesOn : qAsConst(continued)) {
        block.layout()->setCacheEnabled(true);
        if (goesOn)
            block.setUserState(continuesBelow);
        block = block.next();
    }
    scroll->setValue(int(scrolled * scroll->maximum()));
}

QStringList AnalysisTextView::wrapped(const QString &paragraph) const
{
    const qreal width = wrapWidth();
    if (paragraph.isEmpty() || width <= 0)
        return {paragraph};
    QTextLayout layout(paragraph, document()->defaultFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append(paragraph.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

qreal AnalysisTextView::wrapWidth() const
{
    // As the document would wrap: inside its margins, with room for the text cursor.
    return viewport()->width() - 2 * document()->documentMargin() - 1;
}

QString AnalysisTextView::textBetween(int from, int to) const
{
    QString text;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        const int start = block.position();
        const int end = start + block.length() - 1;
        const int first = std::max(from, start);
        text += block.text().mid(first - start, std::min(to, end) - first);
        if (to > end && block.userState() != continuesBelow)
            text += QLatin1Char('\n');
    }
    return text;
}

QMimeData *AnalysisTextView::createMimeDataFromSelection() const
{
    const QTextCursor selection = textCursor();
    auto *data = new QMimeData;
    data->setText(textBetween(selection.selectionStart(), selection.selectionEnd()));
    return data;
}

void AnalysisTextView::setGenerating(bool generating)
{
    if (generating == m_generating)
        return;
    m_generating = generating;
    m_mark->setVisible(generating);
    if (generating)
        m_blink->start();
    else
        m_blink->stop();
    placeCursorMark();
}

void AnalysisTextView::scrollToEnd()
{
    QScrollBar *bar = verticalScrollBar();
    if (bar->value() != bar->maximum()) {
        // Lines still to be painted would make the scroll repaint the whole view; painted
        // first, the view moves its pixels and paints only the line that comes in.
        if (isVisible())
            QCoreApplication::sendPostedEvents(window(), QEvent::UpdateRequest);
        bar->setValue(bar->maximum());
    }
    placeCursorMark();
}

void AnalysisTextView::scrollToEndAfterLayout()
{
    if (m_scrollQueued)
        return;
    m_scrollQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_scrollQueued = false;
        scrollToEnd();
    });
}

void AnalysisTextView::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    if (viewport()->width() != m_wrappedForWidth)
        rewrap();
    placeCursorMark();
}

void AnalysisTextView::placeCursorMark()
{
    if (!m_generating)
        return;
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    const QRect at = cursorRect(end);
    m_mark->adjustSize();
    m_mark->move(at.left() + 1, at.top());
}

} // namespace quillbay
