/*
 * Finds the protected files among a request's changes and reports where they differ from the
 * blueprint. check first turns the file list into paths with a removed flag, then fetches the
 * copies one after another and hands their bytes to compare, which passes them on to compareText
 * when both decode as UTF-8. The patterns compiled by rulesFor are the state that outlives a call.
 */
#include "services/blueprint_service.h"

#include "models/service_error.h"
#include "services/blueprint_text.h"
#include "services/http_client.h"

namespace quillbay {

namespace {

const QString deletedNote = QStringLiteral("(Datei wurde gelöscht)");
const QString removedStatus = QStringLiteral("removed");
const QString renamedStatus = QStringLiteral("renamed");

struct ProtectedFile
{
    QString path;
    bool removed;
};

QString withUnixLineEnds(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Pairs go first: replacing a lone "\r" first would turn "\r\n" into two line ends.
QString withoutCarriageReturns(QString text)
{
    return withUnixLineEnds(std::move(text)).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

std::optional<BlueprintViolation> compareText(const QString &path, const QString &blueprint,
                                              const QString &pr)
{
    const bool filter = filtersImportLines(path);
    const QString blueprintCode = filter ? stripImportLines(blueprint) : blueprint;
    const QString prCode = filter ? stripImportLines(pr) : pr;
    const QString blueprintText = withoutTrailingSpace(withUnixLineEnds(blueprintCode));
    const QString prText = withoutTrailingSpace(withUnixLineEnds(prCode));
    // "a\r\nb" and "a\nb" are equal here and give no violation, because both sides had their
    // "\r\n" replaced.
    if (blueprintText == prText)
        return std::nullopt;
    // What differs only by lone "\r" ends up here: "a\rb" against "a\nb" is a lineEndingChange,
    // not a contentMismatch.
    if (withoutTrailingSpace(withoutCarriageReturns(blueprintCode)) ==
        withoutTrailingSpace(withoutCarriageReturns(prCode)))
        return BlueprintViolation(path, BlueprintViolationReason::lineEndingChange);
    // The snippets show the texts as compared, so import lines dropped by the filter do not appear
    // in them.
    return BlueprintViolation(path, BlueprintViolationReason::contentMismatch,
                              truncatedSnippet(blueprintText), truncatedSnippet(prText));
}

std::optional<BlueprintViolation> compare(const QString &path, const QByteArray &blueprint,
                                          const QByteArray &pr)
{
    const std::optional<QString> blueprintText = decodeUtf8Strict(blueprint);
    const std::optional<QString> prText = decodeUtf8Strict(pr);
    // When only one side is text the bytes differ too, so the byte comparison below reports it.
    if (blueprintText && prText)
        return compareText(path, *blueprintText, *prText);
    // An image or another file that is no text: equal bytes or a deviation.
    if (blueprint == pr)
        return std::nullopt;
    return BlueprintViolation(path, BlueprintViolationReason::binaryMismatch);
}

// The blueprint's copy as a snippet; a file that is no text shows none.
std::optional<QString> snippetOf(const QByteArray &bytes)
{
    const std::optional<QString> text = decodeUtf8Strict(bytes);
    if (!text)
        return std::nullopt;
    return truncatedSnippet(withoutTrailingSpace(*text));
}

} // namespace

// The reference points at m_rules; a later call with other patterns changes what it refers to.
const PathRules &BlueprintService::rulesFor(const BlueprintConfig &config)
{
    if (m_rules.patterns() != config.protectedPaths())
        m_rules = PathRules(config.protectedPaths());
    return m_rules;
}

bool BlueprintService::isProtected(const QString &path, const BlueprintConfig &config)
{
    return rulesFor(config).matches(path);
}

QCoro::Task<QList<BlueprintViolation>> BlueprintService::check(QList<PrFile> files,
                                                               BlueprintConfig config,
                                                               FileReader fetchBlueprint,
                                                               FileReader fetchPr)
{
    // Every path is matched before anything is fetched: a pattern error ends the check
    // without a request.
    const PathRules &rules = rulesFor(config);
    // rules is read only in the loop below, before the first co_await: while check is suspended,
    // another call may replace m_rules.
    QList<ProtectedFile> protectedFiles;
    for (const PrFile &file : std::as_const(files)) {
        // A rename can add two entries: the old path as removed and, when the new name is
        // protected as well, the new path to be compared on its own.
        const auto &previous = file.previousFilename();
        if (file.status() == renamedStatus && previous && *previous != file.filename() &&
            rules.matches(*previous))
            protectedFiles.append({*previous, true});
        if (rules.matches(file.filename()))
            protectedFiles.append({file.filename(), file.status() == removedStatus});
    }

    QList<BlueprintViolation> violations;
    for (const ProtectedFile &file : std::as_const(protectedFiles)) {
        // The request's copy matters only against the blueprint's: a file the blueprint
        // lacks is not read from the request at all.
        const std::optional<QByteArray> blueprint = co_await fetchBlueprint(file.path);
        if (!blueprint) {
            // Removing a file that the blueprint lacks too brings both sides into line, so it is
            // no violation.
            if (!file.removed)
                violations.append(
                    BlueprintViolation(file.path, BlueprintViolationReason::notInBlueprint));
            continue;
        }
        std::optional<QByteArray> pr;
        if (!file.removed)
            pr = co_await fetchPr(file.path);
        const std::optional<QString> blueprintSnippet = snippetOf(*blueprint);
        // pr is empty for a removed file as well as for one the host does not find, so removed has
        // to be tested first.
        if (file.removed) {
            violations.append(BlueprintViolation(file.path,
                                                 BlueprintViolationReason::contentMismatch,
                                                 blueprintSnippet, deletedNote));
        } else if (!pr) {
            violations.append(BlueprintViolation(
                file.path, BlueprintViolationReason::blueprintFetchFailed, blueprintSnippet));
        } else if (auto violation = compare(file.path, *blueprint, *pr)) {
            violations.append(std::move(*violation));
        }
    }
    co_return violations;
}

} // namespace quillbay
