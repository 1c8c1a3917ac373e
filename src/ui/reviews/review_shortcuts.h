#pragma once

class QWidget;

namespace quillbay {

class DiffViewerWidget;
class ReviewState;

// The review page's keys, active while the page is shown and no text field has focus:
// j/k next/previous request of the list, n/p next/previous file, v viewed mark of the
// file at the top, s unified/split, c comment on the focused line, r the review comment,
// a the analysis panel, Esc closes open comment forms; in text fields too: F7/Shift+F7
// next/previous changed block, F6/Shift+F6 next/previous part of the page. (Ctrl+Enter and
// Esc in a comment field belong to the field.)
void installReviewShortcuts(QWidget *page, ReviewState &state, DiffViewerWidget *viewer);

// Whether the focused widget takes typed text.
bool textFieldHasFocus();

} // namespace quillbay
