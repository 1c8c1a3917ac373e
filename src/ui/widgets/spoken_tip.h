#pragma once

class QString;
class QWidget;

namespace quillbay {

// For a control shown as an icon: the tooltip (as plain text) and the name a screen
// reader says are the same text.
void setSpokenTip(QWidget *widget, const QString &text);

} // namespace quillbay
