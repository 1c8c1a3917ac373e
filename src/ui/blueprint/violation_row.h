#pragma once

#include "models/blueprint_violation.h"

#include <QFrame>

namespace quillbay {

// One deviating file: `path`, the reason, and for a code difference with both versions
// at hand the start of each, tinted with the reason's colour.
class ViolationRow : public QFrame
{
    Q_OBJECT
public:
    explicit ViolationRow(const BlueprintViolation &violation, QWidget *parent = nullptr);

    // At most the first 200 characters of a snippet, then "…" when it is longer.
    static QString shortSnippet(const QString &snippet);
};

} // namespace quillbay
