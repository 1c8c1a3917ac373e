#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace quillbay::json {

using Json = nlohmann::ordered_json;

inline QString toQString(const std::string &text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

inline std::string toStd(const QString &text)
{
    return text.toStdString();
}

// Tolerant readers of the files the app writes: a missing key, null or another type gives
// nothing.
std::optional<QString> optString(const Json &object, std::string_view key);
std::optional<qint64> optInt(const Json &object, std::string_view key);
const Json *optArray(const Json &object, std::string_view key);

QString stringOr(const Json &object, std::string_view key, const QString &fallback = {});

// Pretty form of the stored files: 2-space indent, raw UTF-8, no final line break.
QByteArray dumpPretty(const Json &value);
// Deepest nesting of arrays and objects the app accepts from files and peers.
inline constexpr int maxDepth = 256;

// Parses; nullopt when the text is not JSON or nests deeper than maxDepth.
std::optional<Json> parse(const QByteArray &text);

} // namespace quillbay::json
