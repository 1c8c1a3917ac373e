#pragma once

#include <QList>

class QWidget;

namespace quillbay {

// Puts the focusable widgets inside the given parts into one Tab chain, part after part,
// each part keeping its own order. Qt chains widgets in the order they were made, which
// is not always the order they are read in.
void orderTabChain(const QList<QWidget *> &parts);

} // namespace quillbay
