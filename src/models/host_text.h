#pragma once

#include <QString>
#include <QStringView>

#include <string_view>

namespace quillbay {

// Texts that hosts send for showing (titles, user names, labels, statuses) are kept in
// this form where they are read: at most this many UTF-16 units, a longer text cut with
// "…", so that no view lays out megabytes; and without the bidirectional controls that
// reorder text (embeddings, overrides, isolates), so that no text disguises itself or
// what is shown beside it.
inline constexpr int maxHostTextLength = 1000;

QString shownHostText(QStringView text);
// From UTF-8 (invalid sequences read as U+FFFD); decodes no more than can be kept.
QString shownHostText(std::string_view utf8);

} // namespace quillbay
