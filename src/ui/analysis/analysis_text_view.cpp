#include "ui/analysis/analysis_text_view.h"

#include "ui/widgets/theme.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCursor>

namespace quillbay {

namespace {

constexpr int blinkMs = 500;
constexpr qreal lineHeightPercent = 160;

} // namespace

AnalysisTextView::AnalysisTextView(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_mark(new QLabel(QStringLiteral("▌"), viewport()))
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setFont(theme::interfaceFont(12));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_mark->setFont(theme::codeFont(12));
    auto *opacity = new QGraphicsOpacityEffect(m_mark);
    m_mark->setGraphicsEffect(opacity);
    m_blink = new QPropertyAnimation(opacity, "opacity", this);
    m_blink->setDuration(2 * blinkMs);
    m_blink->setKeyValueAt(0, 0.0);
    m_blink->setKeyValueAt(0.5, 1.0);
    m_blink->setKeyValueAt(1, 0.0);
    m_blink->setLoopCount(-1);
    m_mark->hide();
}

void AnalysisTextView::showText(const QString &text)
{
    if (text == m_shown)
        return;
    QTextCursor cursor(document());
    if (text.size() > m_shown.size() && QStringView(text).startsWith(m_shown)) {
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text.mid(m_shown.size()));
    } else {
        setPlainText(text);
        QTextBlockFormat spacing;
        spacing.setLineHeight(lineHeightPercent, QTextBlockFormat::ProportionalHeight);
        cursor.select(QTextCursor::Document);
        cursor.mergeBlockFormat(spacing);
    }
    m_shown = text;
    placeCursorMark();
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
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    placeCursorMark();
}

void AnalysisTextView::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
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
