#include "models/json_util.h"

namespace quillbay::json {

namespace {

const Json *member(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Deepest nesting of arrays and objects, counted without parsing; stops counting once
// past limit. Brackets inside strings do not count.
int nestingDepth(const QByteArray &text, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return depth;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return depth;
}

} // namespace

std::optional<QString> optString(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return toQString(value->get_ref<const std::string &>());
}

std::optional<qint64> optInt(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_number_integer())
        return std::nullopt;
    return value->get<qint64>();
}

const Json *optArray(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    return value && value->is_array() ? value : nullptr;
}

QString stringOr(const Json &object, std::string_view key, const QString &fallback)
{
    return optString(object, key).value_or(fallback);
}

QByteArray dumpPretty(const Json &value)
{
    const std::string text = value.dump(2, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), int(text.size()));
}

std::optional<Json> parse(const QByteArray &text)
{
    // Copying, printing or comparing a value recurses once per level: a deep document
    // would overflow the stack, so it counts as no JSON at all.
    if (nestingDepth(text, maxDepth) > maxDepth)
        return std::nullopt;
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

} // namespace quillbay::json
