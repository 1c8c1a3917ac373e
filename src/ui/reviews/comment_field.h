#pragma once

class QKeyEvent;
class QObject;
class QPlainTextEdit;
class QWidget;

namespace quillbay {

// A comment field: monospace, two to three lines high; its keys go through filter.
QPlainTextEdit *makeCommentField(QWidget *parent, QObject *filter);

// Ctrl+Enter (or Ctrl+Return) in a comment field sends it.
bool isSendShortcut(const QKeyEvent &event);

} // namespace quillbay
