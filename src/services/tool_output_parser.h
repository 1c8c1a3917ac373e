#pragma once

#include "models/validation_result.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quillbay {

// One parsed line of the Dart or Flutter analyzer.
struct DartDiagnostic
{
    QString severity; // "error", "warning" or "info"
    QString message;
    QString file;
    int line = 0;
};

// Pure parsing of diffs and tool output for the validator.
namespace toolOutput {

DetectedLanguage detectLanguage(const QStringList &files);

// One section per file of a unified diff; deleted and binary files give none.
QList<DiffHunk> parseDiff(const QString &diff);

// Accepts both analyzer layouts: "severity • message • file:line:col • code" and
// "severity - file:line:col - message - code", with "•" or "-" separators.
QList<DartDiagnostic> parseDartAnalyzeOutput(const QString &output);

// Findings of each language's linter output attached to the sections of their files.
QList<DiffHunk> enrichGoHunks(const QList<DiffHunk> &hunks, const QString &vetOutput);
QList<DiffHunk> enrichDartHunks(const QList<DiffHunk> &hunks,
                                const QList<DartDiagnostic> &diagnostics);
QList<DiffHunk> enrichTsHunks(const QList<DiffHunk> &hunks, const QString &tscOutput);
QList<DiffHunk> enrichPyHunks(const QList<DiffHunk> &hunks, const QString &ruffOutput);

} // namespace toolOutput
} // namespace quillbay
