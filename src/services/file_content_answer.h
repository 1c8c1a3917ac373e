#pragma once

#include "services/http_client.h"

#include <QString>

#include <optional>

namespace quillbay {

// What a host's file-content answer ({"encoding": "base64", "content": …}, as GitHub
// and GitLab send it) holds.
struct FileAnswer
{
    enum class Kind {
        missing, // 404
        bytes,   // the file's bytes
        rawOnly, // too large for this form ("encoding": "none"): ask for the raw form
    };
    Kind kind;
    QByteArray bytes;
};

// ServiceError for any status but 200 and 404 and for a malformed answer.
FileAnswer fileBytesFromAnswer(const HttpResponse &response, const QString &peer,
                               const QString &path);

// The ServiceError for a file path that no request may carry ("." or ".." segments).
[[noreturn]] void throwInvalidFilePath(const QString &path);

} // namespace quillbay
