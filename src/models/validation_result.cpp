/*
 * Builds the outcome of a working-copy check and the diff hunks it carries. The named factories
 * share one private constructor, and each fixes the status and the fields that do not apply to it.
 */
#include "models/validation_result.h"

namespace quillbay {

DiffHunk::DiffHunk(QString file, QStringList lines, QList<DiagnosticLine> diagnostics)
    : m_file(std::move(file))
    , m_lines(std::move(lines))
    , m_diagnostics(std::move(diagnostics))
{}

// Replaces the diagnostics instead of adding to them; this hunk itself is unchanged.
DiffHunk DiffHunk::withDiagnostics(QList<DiagnosticLine> diagnostics) const
{
    return DiffHunk(m_file, m_lines, std::move(diagnostics));
}

// The time is taken here for every status, so checkedAt of an idle or processing result is when
// the object was made, not when a check ended.
ValidationResult::ValidationResult(ValidationStatus status, std::optional<QString> message,
                                   QList<DiffHunk> hunks, bool hasFormatIssues)
    : m_status(status)
    , m_message(std::move(message))
    , m_hunks(std::move(hunks))
    , m_checkedAt(QDateTime::currentDateTime())
    , m_hasFormatIssues(hasFormatIssues)
{}

ValidationResult ValidationResult::idle()
{
    return ValidationResult(ValidationStatus::idle, std::nullopt, {}, false);
}

ValidationResult ValidationResult::processing()
{
    return ValidationResult(ValidationStatus::processing, std::nullopt, {}, false);
}

ValidationResult ValidationResult::ok(QList<DiffHunk> hunks)
{
    return ValidationResult(ValidationStatus::ok, std::nullopt, std::move(hunks), false);
}

ValidationResult ValidationResult::error(QString message, QList<DiffHunk> hunks,
                                         bool hasFormatIssues)
{
    return ValidationResult(ValidationStatus::error, std::move(message), std::move(hunks),
                            hasFormatIssues);
}

} // namespace quillbay
