#pragma once

class QWidget;

namespace quillbay {

class DiffViewerWidget;
class ReviewState;

// The review page's keys, active while the page is shown and no text field has focus:
// j/k next/previous request of the list, n/p next/previous file, v viewed mark of the
// file at the top, s unified/split, Esc closes open comment forms. (Ctrl+Enter and Esc in
// a comment field belong to the field.)
void installReviewShortcuts(QWidget *page, ReviewState &state, DiffViewerWidget *viewer);

// Whether the focused widget takes typed text.
bool textFieldHasFocus();

} // namespace quillbay
