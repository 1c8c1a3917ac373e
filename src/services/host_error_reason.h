#pragma once

#include <QByteArray>
#include <QString>

namespace quillbay {

// Why a host refused a request, in its own words, on one line and cut to a readable
// length: GitHub's "message" with its "errors" (texts, or objects with "message" or
// "resource"/"field"/"code"); GitLab's "message" (a text, a list, or a map of field to
// texts) or "error" with "error_description". Empty when the body says nothing of the
// kind (no JSON, an HTML page, none of these keys).
QString hostErrorReason(const QByteArray &body);

} // namespace quillbay
