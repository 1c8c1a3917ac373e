#pragma once

#include <QString>

namespace quillbay {

// Text the user did not write (the model's answer) made safe to post under the user's
// account, reading the same: a line whose first non-blank character is "/" (a GitLab
// quick action such as "/approve" or "/merge") gets a zero-width space before its slash, and
// an "@name" a zero-width joiner after its "@", so nothing runs and nobody is notified.
QString neutraliseHostCommands(const QString &text);

} // namespace quillbay
