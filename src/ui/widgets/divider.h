#pragma once

#include <Qt>

class QWidget;

namespace quillbay {

// A one-pixel line in the border colour.
QWidget *makeDivider(QWidget *parent, Qt::Orientation orientation = Qt::Horizontal);

} // namespace quillbay
