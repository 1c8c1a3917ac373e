#pragma once

#include <QString>

namespace quillbay {

// Whether import lines of this file are left out of the comparison: only in source
// files, by extension (Go, Dart, TypeScript/JavaScript, Python, Java, Kotlin, Swift,
// Rust, Scala, C#, PHP). In scripts, Makefiles, Dockerfiles and YAML an "export …" or
// "from …" line is real content.
bool filtersImportLines(const QString &path);

// Drops import statements ("import …", Python's "from … import …", parenthesised Go
// import blocks) and pure re-exports ("export … from '…'", Dart's "export '…';"); a line
// that defines something ("export const …", "export default …") is code and stays.
// Lines end at "\n", "\r\n" or a lone "\r"; kept lines keep their own line endings.
QString stripImportLines(const QString &text);

// The text without trailing white space.
QString withoutTrailingSpace(QString text);

// At most 500 characters, then "\n… (abgeschnitten)" when something was cut.
QString truncatedSnippet(const QString &text);

} // namespace quillbay
