#pragma once

#include "models/blueprint_violation.h"

#include <QColor>
#include <QString>

#include <optional>

namespace quillbay {

class BlueprintState;
class PrFile;

// How a deviating file is marked: amber for a line-ending change, red for every other
// reason; red marks draw their path in bold.
struct BlueprintMark
{
    QString text;
    QColor color;
    bool bold;
};

QColor blueprintReasonColor(BlueprintViolationReason reason);
BlueprintMark blueprintMarkOf(const BlueprintViolation &violation);

// The mark of a changed file of the selected request, or nullopt when it conforms.
// The diff viewer reads its file headers' marks through this.
std::optional<BlueprintMark> blueprintMarkFor(const BlueprintState &state, const PrFile &file);

} // namespace quillbay
