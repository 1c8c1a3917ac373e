#include "ui/reviews/review_shortcuts.h"

#include "state/review_state.h"
#include "ui/reviews/diff_viewer_widget.h"
#include "ui/reviews/inline_comment_form.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShortcut>
#include <QTextEdit>

#include <qcoro/qcorotask.h>

#include <functional>

namespace quillbay {

bool textFieldHasFocus()
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return false;
    if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QAbstractSpinBox *>(focus))
        return true;
    if (const auto *edit = qobject_cast<QTextEdit *>(focus))
        return !edit->isReadOnly();
    if (const auto *edit = qobject_cast<QPlainTextEdit *>(focus))
        return !edit->isReadOnly();
    if (const auto *combo = qobject_cast<QComboBox *>(focus))
        return combo->isEditable();
    return false;
}

namespace {

void addKey(QWidget *page, const QKeySequence &key, std::function<void()> action)
{
    auto *shortcut = new QShortcut(key, page);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, page, [action = std::move(action)] {
        if (!textFieldHasFocus())
            action();
    });
}

void selectNeighbour(QWidget *page, ReviewState &state, int step)
{
    const QList<GitHubPullRequest> list = state.filteredReviews();
    if (list.isEmpty())
        return;
    int at = -1;
    for (int i = 0; i < list.size(); ++i)
        if (state.isSelected(list[i]))
            at = i;
    const int next = at < 0 ? (step > 0 ? 0 : list.size() - 1) : qBound(0, at + step, list.size() - 1);
    if (next == at)
        return;
    QCoro::connect(state.selectPr(list[next]), page, [] {});
}

} // namespace

void installReviewShortcuts(QWidget *page, ReviewState &state, DiffViewerWidget *viewer)
{
    QPointer<DiffViewerWidget> target(viewer);
    addKey(page, QKeySequence(Qt::Key_J), [page, &state] { selectNeighbour(page, state, 1); });
    addKey(page, QKeySequence(Qt::Key_K), [page, &state] { selectNeighbour(page, state, -1); });
    addKey(page, QKeySequence(Qt::Key_N), [target] {
        if (target && target->isVisible())
            target->scrollToFile(1);
    });
    addKey(page, QKeySequence(Qt::Key_P), [target] {
        if (target && target->isVisible())
            target->scrollToFile(-1);
    });
    addKey(page, QKeySequence(Qt::Key_V), [target] {
        if (target && target->isVisible())
            target->toggleViewedAtTop();
    });
    addKey(page, QKeySequence(Qt::Key_S), [target] {
        if (target && target->isVisible())
            target->setSplit(!target->isSplit());
    });
    // Esc belongs to a focused comment form first; elsewhere it closes the open forms.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), page);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, page, [target] {
        for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (auto *form = qobject_cast<InlineCommentForm *>(w)) {
                form->closeForm();
                return;
            }
        if (target && !textFieldHasFocus())
            target->closeCommentForms();
    });
}

} // namespace quillbay
