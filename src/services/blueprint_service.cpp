#include "services/blueprint_service.h"

#include "models/service_error.h"
#include "services/blueprint_text.h"

#include <exception>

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

QString withoutCarriageReturns(QString text)
{
    return withUnixLineEnds(std::move(text)).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

std::optional<BlueprintViolation> compare(const QString &path, const QString &blueprint,
                                          const QString &pr)
{
    const bool filter = filtersImportLines(path);
    const QString blueprintCode = filter ? stripImportLines(blueprint) : blueprint;
    const QString prCode = filter ? stripImportLines(pr) : pr;
    const QString blueprintText = withoutTrailingSpace(withUnixLineEnds(blueprintCode));
    const QString prText = withoutTrailingSpace(withUnixLineEnds(prCode));
    if (blueprintText == prText)
        return std::nullopt;
    if (withoutTrailingSpace(withoutCarriageReturns(blueprintCode)) ==
        withoutTrailingSpace(withoutCarriageReturns(prCode)))
        return BlueprintViolation(path, BlueprintViolationReason::lineEndingChange);
    return BlueprintViolation(path, BlueprintViolationReason::contentMismatch,
                              truncatedSnippet(blueprintText), truncatedSnippet(prText));
}

} // namespace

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
    QList<ProtectedFile> protectedFiles;
    for (const PrFile &file : std::as_const(files)) {
        const auto &previous = file.previousFilename();
        if (file.status() == renamedStatus && previous && *previous != file.filename() &&
            rules.matches(*previous))
            protectedFiles.append({*previous, true});
        if (rules.matches(file.filename()))
            protectedFiles.append({file.filename(), file.status() == removedStatus});
    }

    QList<BlueprintViolation> violations;
    for (const ProtectedFile &file : std::as_const(protectedFiles)) {
        // Both versions load together; each read is awaited before an error leaves, so
        // no request outlives the check.
        auto blueprintRead = fetchBlueprint(file.path);
        std::optional<QCoro::Task<std::optional<QString>>> prRead;
        if (!file.removed)
            prRead.emplace(fetchPr(file.path));
        std::exception_ptr failure;
        std::optional<QString> blueprint;
        std::optional<QString> pr;
        try {
            blueprint = co_await std::move(blueprintRead);
        } catch (...) {
            failure = std::current_exception();
        }
        if (prRead) {
            try {
                pr = co_await std::move(*prRead);
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        if (failure)
            std::rethrow_exception(failure);

        if (!blueprint) {
            if (!file.removed)
                violations.append(
                    BlueprintViolation(file.path, BlueprintViolationReason::notInBlueprint));
            continue;
        }
        const QString blueprintSnippet = truncatedSnippet(withoutTrailingSpace(*blueprint));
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
