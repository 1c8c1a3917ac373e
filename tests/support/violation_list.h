#pragma once

#include "models/blueprint_violation.h"

#include <QList>
#include <QStringList>

namespace quillbay::test {

// "path:reason …" of a violation list (reasons by number), for one-line comparisons.
inline QString describeViolations(const QList<BlueprintViolation> &violations)
{
    QStringList parts;
    for (const BlueprintViolation &violation : violations)
        parts.append(QStringLiteral("%1:%2").arg(violation.path()).arg(int(violation.reason())));
    return parts.join(QLatin1Char(' '));
}

} // namespace quillbay::test
