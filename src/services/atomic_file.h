#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillbay {

// Replaces the file at path by content, whole or not at all: the content goes to a
// temporary file beside it, which is written, flushed and synced before it is renamed
// over the old one. Any step that fails (a short write on a full disk, a failed flush,
// sync or rename) leaves the old file as it was. The reason, or nothing on success.
std::optional<QString> replaceFileWhole(const QString &path, const QByteArray &content);

// Creates the file's folder when missing, then replaceFileWhole. Reports the outcome to
// WriteFailures, a failure as "{failureLead}: {path} ({reason})". Whether it was written.
bool replaceFileReported(const QString &path, const QByteArray &content,
                         const QString &failureLead);

} // namespace quillbay
