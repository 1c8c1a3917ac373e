/*
 * Turns a blueprint violation into the text, colour and bold flag that mark a file:
 * blueprintMarkFor looks the violation up and blueprintMarkOf builds the mark.
 */
#include "ui/blueprint/blueprint_marks.h"

#include "state/blueprint_state.h"
#include "ui/widgets/theme.h"

namespace quillbay {

QColor blueprintReasonColor(BlueprintViolationReason reason)
{
    return reason == BlueprintViolationReason::lineEndingChange ? theme::color::amber
                                                                : theme::color::error;
}

BlueprintMark blueprintMarkOf(const BlueprintViolation &violation)
{
    // The values follow the field order of BlueprintMark: text, color, bold.
    return {blueprintReasonText(violation.reason()), blueprintReasonColor(violation.reason()),
            violation.isCodeViolation()};
}

std::optional<BlueprintMark> blueprintMarkFor(const BlueprintState &state, const PrFile &file)
{
    const auto violation = state.violationFor(file);
    if (!violation)
        return std::nullopt;
    return blueprintMarkOf(*violation);
}

} // namespace quillbay
