#pragma once

#include "models/validation_result.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace quillbay {

struct ValidationOutcome
{
    ValidationResult result;
    DetectedLanguage language;
};

// The quality gate of a working copy: runs the changed language's formatter check and
// linter over the unstaged changes and places the findings on the diff. Stateless.
// A program that cannot be started throws a ServiceError naming it.
class ValidatorService
{
public:
    static QCoro::Task<ValidationOutcome> validate(QString path);
    static DetectedLanguage detectLanguage(const QStringList &files);
    // Runs the formatter in writing mode; its exit code and output are ignored.
    static QCoro::Task<void> fixFormatting(QString path, DetectedLanguage language);
};

} // namespace quillbay
