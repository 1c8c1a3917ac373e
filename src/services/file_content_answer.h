#pragma once

#include "services/http_client.h"

#include <QString>

#include <optional>

namespace quillbay {

// The text of a host's file-content answer ({"encoding": "base64", "content": …}, as
// GitHub and GitLab send it): nullopt for 404, ServiceError for any other status, a
// malformed answer or content that is not UTF-8 text.
std::optional<QString> fileContentFromAnswer(const HttpResponse &response, const QString &peer,
                                             const QString &path);

// The ServiceError for a file path that no request may carry ("." or ".." segments).
[[noreturn]] void throwInvalidFilePath(const QString &path);

} // namespace quillbay
