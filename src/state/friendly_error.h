#pragma once

#include <QString>

#include <exception>

namespace quillbay {

// The message a failed refresh or user lookup shows: a short hint for the common
// causes (rate limit, bad token, no network, time-out), otherwise the failure's own text.
QString friendlyRefreshError(const QString &failure);

// A failure's text as the messages show it: a client's failure reads "Exception: " and
// its message.
QString failureText(const std::exception &error);

} // namespace quillbay
