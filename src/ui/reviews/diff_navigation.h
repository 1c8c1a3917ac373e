#pragma once

namespace quillbay {

class DiffListModel;

// Keyboard movement over the rows of a diff, independent of the view.

// Whether a row shows a change (an added or removed line on either side).
bool isChangedRow(const DiffListModel &model, int row);

// The first row of the next (+1) or previous (-1) run of changed rows after or before
// `from`; -1 when there is none. From -1 the search starts before the first row.
int changedBlockRow(const DiffListModel &model, int from, int direction);

// The row that shows a line of a file, -1 when it is not shown (collapsed).
int rowOfLine(const DiffListModel &model, int file, int line);

// The line a comment on a row opens on (the new side first in a split row), -1 for none.
int commentLineOfRow(const DiffListModel &model, int row);

} // namespace quillbay
