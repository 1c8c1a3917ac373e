#pragma once

#include <QString>

namespace quillbay {

// The message a failed refresh or user lookup shows: a short hint for the common
// causes (rate limit, bad token, no network, time-out), otherwise the failure's own text.
QString friendlyRefreshError(const QString &failure);

} // namespace quillbay
