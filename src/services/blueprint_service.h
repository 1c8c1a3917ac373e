#pragma once

#include "models/blueprint_config.h"
#include "models/blueprint_violation.h"
#include "models/pr_diff_models.h"
#include "services/path_rules.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace quillbay {

// Compares a request's protected files with the blueprint. Keeps nothing but the
// compiled patterns of the configuration it last saw.
class BlueprintService
{
public:
    // A file's bytes, or nullopt when the host says the file does not exist. Any other
    // failure throws, and ends the whole check with that error.
    using FileReader = std::function<QCoro::Task<std::optional<QByteArray>>(QString path)>;

    // The violations in the order of files. A file renamed away from a protected path
    // counts as the removal of that path. UTF-8 files are compared as text, others byte
    // for byte; the request's copy is read only when the blueprint has the file. Throws
    // ServiceError for an unusable pattern.
    QCoro::Task<QList<BlueprintViolation>> check(QList<PrFile> files, BlueprintConfig config,
                                                 FileReader fetchBlueprint, FileReader fetchPr);

    // Throws ServiceError for an unusable pattern.
    bool isProtected(const QString &path, const BlueprintConfig &config);

private:
    const PathRules &rulesFor(const BlueprintConfig &config);

    PathRules m_rules;
};

} // namespace quillbay
