/*
 * Builds the plain-text comment editor and recognises the key press that sends it; the filter
 * passed in sees the editor's events before the editor does.
 */
#include "ui/reviews/comment_field.h"

#include "ui/widgets/theme.h"

#include <QKeyEvent>
#include <QPlainTextEdit>

namespace quillbay {

QPlainTextEdit *makeCommentField(QWidget *parent, QObject *filter)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setFont(theme::codeFont(12));
    edit->setTabChangesFocus(true);
    const int lineHeight = QFontMetrics(edit->font()).lineSpacing();
    // At a line spacing of 17 the field ranges from 46 to 63 pixels.
    edit->setMinimumHeight(lineHeight * 2 + 12);
    edit->setMaximumHeight(lineHeight * 3 + 12);
    edit->installEventFilter(filter);
    return edit;
}

bool isSendShortcut(const QKeyEvent &event)
{
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter)
           && event.modifiers().testFlag(Qt::ControlModifier);
}

} // namespace quillbay
