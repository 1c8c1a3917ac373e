#pragma once

class QWidget;

namespace quillbay {

// An icon drawn by a button class that is a picture, not a control: it takes no clicks
// and no focus, and a screen reader meets it as a graphic.
void makeDecorative(QWidget *icon);
bool isDecorative(const QWidget *widget);

} // namespace quillbay
