#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillbay {

enum class ValidationStatus { idle, processing, ok, error };

enum class DetectedLanguage { go, dart, typescript, python, unknown };

// One finding of a linter: 1-based line in the file (0 when it did not parse).
struct DiagnosticLine
{
    int line = 0;
    QString message;

    bool operator==(const DiagnosticLine &other) const = default;
};

// The unstaged diff of one file: the raw lines after its "+++ b/" header.
class DiffHunk
{
public:
    DiffHunk(QString file, QStringList lines, QList<DiagnosticLine> diagnostics = {});

    const QString &file() const { return m_file; }
    const QStringList &lines() const { return m_lines; }
    const QList<DiagnosticLine> &diagnostics() const { return m_diagnostics; }

    DiffHunk withDiagnostics(QList<DiagnosticLine> diagnostics) const;

    bool operator==(const DiffHunk &other) const = default;

private:
    QString m_file;
    QStringList m_lines;
    QList<DiagnosticLine> m_diagnostics;
};

// The outcome of one check of the working copy.
class ValidationResult
{
public:
    static ValidationResult idle();
    static ValidationResult processing();
    static ValidationResult ok(QList<DiffHunk> hunks);
    // A failed check; message holds every complaint.
    static ValidationResult error(QString message, QList<DiffHunk> hunks, bool hasFormatIssues);

    ValidationStatus status() const { return m_status; }
    const std::optional<QString> &message() const { return m_message; }
    const QList<DiffHunk> &hunks() const { return m_hunks; }
    const QDateTime &checkedAt() const { return m_checkedAt; }
    bool hasFormatIssues() const { return m_hasFormatIssues; }

private:
    ValidationResult(ValidationStatus status, std::optional<QString> message, QList<DiffHunk> hunks,
                     bool hasFormatIssues);

    ValidationStatus m_status;
    std::optional<QString> m_message;
    QList<DiffHunk> m_hunks;
    QDateTime m_checkedAt;
    bool m_hasFormatIssues;
};

} // namespace quillbay
