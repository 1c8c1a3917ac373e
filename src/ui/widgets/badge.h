#pragma once

#include <QRect>

class QPainter;

namespace quillbay {

// The small red count pill of tabs and navigation items; returns its width.
int badgeWidth(int count);
void paintBadge(QPainter &painter, const QRect &rect, int count);

} // namespace quillbay
