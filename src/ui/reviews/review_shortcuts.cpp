/*
 * Binds the keyboard of the review page to the request list, the diff viewer, the composer and the
 * analysis panels. Letter keys go through addKey(), which ignores them while an editable field has
 * the focus; function keys act everywhere in the window. Nothing about the page is cached: each
 * key press looks up the visible parts, the focus and the selection anew. The state is captured by
 * reference and must outlive the page, while the viewer is held by a guarded pointer and may be
 * null or go earlier.
 */
#include "ui/reviews/review_shortcuts.h"

#include "services/start_detached.h"
#include "state/review_state.h"
#include "ui/analysis/ollama_panel_widget.h"
#include "ui/reviews/diff_list_view.h"
#include "ui/reviews/diff_viewer_widget.h"
#include "ui/reviews/inbox_list.h"
#include "ui/reviews/inline_comment_form.h"
#include "ui/reviews/review_composer_widget.h"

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

// Read-only text views do not count, so letter shortcuts keep working after a click into one. Line
// edits and spin boxes count whatever their state, and a combo box only when its text can be
// edited.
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
    // The page owns the shortcut and is also the context of the connection, so both end with it.
    // The focus is tested at each activation, not when the key is installed.
    auto *shortcut = new QShortcut(key, page);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, page, [action = std::move(action)] {
        if (!textFieldHasFocus())
            action();
    });
}

// A function key types nothing, so it acts in text fields too.
void addFunctionKey(QWidget *page, const QKeySequence &key, std::function<void()> action)
{
    auto *shortcut = new QShortcut(key, page);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, page, std::move(action));
}

// The parts of the page in reading order: request list, diff, review comment, analysis.
QList<QWidget *> regionsOf(QWidget *page, DiffViewerWidget *viewer)
{
    QList<QWidget *> regions;
    // Only the first visible list becomes a region, whereas every visible analysis panel further
    // down becomes one of its own.
    for (InboxListView *list : page->findChildren<InboxListView *>())
        if (list->isVisible()) {
            regions << list;
            break;
        }
    if (viewer && viewer->isVisible()) {
        if (viewer->listView()->isVisible())
            regions << viewer->listView();
        if (viewer->composer()->editor()->isVisible())
            regions << viewer->composer()->editor();
    }
    for (OllamaPanelWidget *panel : page->findChildren<OllamaPanelWidget *>())
        if (panel->isVisible())
            regions << panel;
    return regions;
}

// Gives the focus to the region itself or to its first control.
bool focusRegion(QWidget *region)
{
    if (region->isEnabled() && (region->focusPolicy() & Qt::TabFocus)) {
        region->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    // The focus chain is a ring through the whole window, so widgets outside the region are
    // skipped and the walk ends when it is back at the region. False means that nothing inside can
    // take the focus now.
    for (QWidget *next = region->nextInFocusChain(); next != region;
         next = next->nextInFocusChain())
        if (region->isAncestorOf(next) && next->isVisible() && next->isEnabled() &&
            (next->focusPolicy() & Qt::TabFocus)) {
            next->setFocus(Qt::ShortcutFocusReason);
            return true;
        }
    return false;
}

void cycleRegions(QWidget *page, DiffViewerWidget *viewer, int step)
{
    const QList<QWidget *> regions = regionsOf(page, viewer);
    if (regions.isEmpty())
        return;
    // Stays -1 when the focus is outside all regions. A region also counts as current when one of
    // its descendants has the focus.
    int at = -1;
    const QWidget *focus = QApplication::focusWidget();
    for (int i = 0; i < regions.size(); ++i)
        if (focus && (regions[i] == focus || regions[i]->isAncestorOf(focus)))
            at = i;
    const int count = regions.size();
    // Adding count keeps the value from going negative before the remainder: with three regions, a
    // step back from 0 gives (0 - 1 + 3) % 3 = 2. From outside, forward starts at the first region
    // and backward at the last.
    int next = at < 0 ? (step > 0 ? 0 : count - 1) : (at + step + count) % count;
    // Regions that cannot take the focus are passed over. Counting the tries ends the loop after
    // one round when none can.
    for (int tried = 0; tried < count && !focusRegion(regions[next]); ++tried)
        next = (next + step + count) % count;
}

// Moves through the filtered list, so requests hidden by filters are skipped. If the selected one
// is itself filtered out, the move starts at the first or last entry.
void selectNeighbour(QWidget *page, ReviewState &state, int step)
{
    const QList<ReviewRequest> list = state.filteredReviews();
    if (list.isEmpty())
        return;
    int at = -1;
    for (int i = 0; i < list.size(); ++i)
        if (state.isSelected(list[i]))
            at = i;
    // The ends hold instead of wrapping: with five requests and the last selected, 5 is bound to
    // 4, equals the current index and selects nothing again.
    const int next =
        at < 0 ? (step > 0 ? 0 : list.size() - 1) : qBound(0, at + step, list.size() - 1);
    if (next == at)
        return;
    startDetached(state.selectPr(list[next]), page);
}

} // namespace

// Call this once per page. Two shortcuts with the same key in one window are ambiguous, and Qt
// then no longer emits activated for them.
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
    addFunctionKey(page, QKeySequence(Qt::Key_F7), [target] {
        if (target && target->isVisible())
            target->listView()->moveToChangedBlock(1);
    });
    addFunctionKey(page, QKeySequence(int(Qt::SHIFT) | int(Qt::Key_F7)), [target] {
        if (target && target->isVisible())
            target->listView()->moveToChangedBlock(-1);
    });
    addKey(page, QKeySequence(Qt::Key_C), [target] {
        if (target && target->isVisible())
            target->listView()->commentOnCurrentLine();
    });
    // Passes the viewer even when it is gone; regionsOf() accepts null and the lists and panels
    // still take part.
    addFunctionKey(page, QKeySequence(Qt::Key_F6),
                   [page, target] { cycleRegions(page, target, 1); });
    addFunctionKey(page, QKeySequence(int(Qt::SHIFT) | int(Qt::Key_F6)),
                   [page, target] { cycleRegions(page, target, -1); });
    addKey(page, QKeySequence(Qt::Key_R), [target] {
        // The composer hides itself when no request is selected, so the editor's visibility is
        // tested in addition to the viewer's.
        if (target && target->isVisible() && target->composer()->editor()->isVisible())
            target->composer()->editor()->setFocus(Qt::ShortcutFocusReason);
    });
    addKey(page, QKeySequence(Qt::Key_A), [page] {
        for (OllamaPanelWidget *panel : page->findChildren<OllamaPanelWidget *>())
            if (panel->isVisible())
                focusRegion(panel);
    });
    // Esc belongs to a focused comment form first; elsewhere it closes the open forms.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), page);
    // Built without addKey(), whose focus test would block the key inside a form's own text field.
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, page, [target] {
        // Climbs from the focused widget to an enclosing form and closes just that one. In a text
        // field outside any form the key does nothing here.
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
