#include "models/blueprint_violation.h"

namespace quillbay {

QString blueprintReasonText(BlueprintViolationReason reason)
{
    switch (reason) {
    case BlueprintViolationReason::contentMismatch:
        return QStringLiteral("Echter Codeunterschied — weicht vom Blueprint ab");
    case BlueprintViolationReason::lineEndingChange:
        return QStringLiteral("Nur Zeilenenden geändert (LF ↔ CRLF) — kein echter Codeunterschied");
    case BlueprintViolationReason::blueprintFetchFailed:
        return QStringLiteral(
            "PR-Version konnte nicht geladen werden (Commit-SHA fehlt oder API-Fehler)");
    case BlueprintViolationReason::notInBlueprint:
        return QStringLiteral("Datei existiert nicht im Blueprint");
    case BlueprintViolationReason::binaryMismatch:
        return QStringLiteral("Binärdatei weicht vom Blueprint ab (Byte-Vergleich)");
    }
    return {};
}

BlueprintViolation::BlueprintViolation(QString path, BlueprintViolationReason reason,
                                       std::optional<QString> blueprintSnippet,
                                       std::optional<QString> prSnippet)
    : m_path(std::move(path))
    , m_reason(reason)
    , m_blueprintSnippet(std::move(blueprintSnippet))
    , m_prSnippet(std::move(prSnippet))
{}

} // namespace quillbay
