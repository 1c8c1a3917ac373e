#pragma once

#include <QString>

#include <optional>

namespace quillbay {

enum class BlueprintViolationReason {
    contentMismatch,      // differs in code, or deletes a file the blueprint has
    lineEndingChange,     // differs only in lone carriage-return line endings
    blueprintFetchFailed, // the blueprint has the file; the request's version did not load
    notInBlueprint,       // adds or changes a protected file the blueprint lacks
    binaryMismatch,       // a file that is no text differs from the blueprint's bytes
};

// What the violations panel and the diff viewer say about a reason, in every language.
QString blueprintReasonText(BlueprintViolationReason reason);

// One protected file of a request that deviates from the blueprint.
class BlueprintViolation
{
public:
    BlueprintViolation(QString path, BlueprintViolationReason reason,
                       std::optional<QString> blueprintSnippet = std::nullopt,
                       std::optional<QString> prSnippet = std::nullopt);

    const QString &path() const { return m_path; }
    BlueprintViolationReason reason() const { return m_reason; }
    // The blueprint's content, possibly truncated.
    const std::optional<QString> &blueprintSnippet() const { return m_blueprintSnippet; }
    // The request's content, possibly truncated, or the deletion note.
    const std::optional<QString> &prSnippet() const { return m_prSnippet; }

    // True for every reason but a line-ending change: a real deviation.
    bool isCodeViolation() const { return m_reason != BlueprintViolationReason::lineEndingChange; }

    bool operator==(const BlueprintViolation &other) const = default;

private:
    QString m_path;
    BlueprintViolationReason m_reason;
    std::optional<QString> m_blueprintSnippet;
    std::optional<QString> m_prSnippet;
};

} // namespace quillbay
