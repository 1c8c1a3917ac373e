#pragma once

#include "models/host_json.h"

#include <QByteArray>

#include <nlohmann/json.hpp>

namespace quillbay::test {

// Reads text as a host answer and hands its value to decode; wrapped in a list first, so
// that a text, a number or null may stand alone as well.
template<typename Decode> auto decodeHostJson(const QByteArray &text, Decode decode)
{
    // Nothing but spaces is no JSON, though wrapped it would be an empty list.
    if (text.trimmed().isEmpty())
        throw hostjson::NotJson();
    // The document may read the text in place: it must outlive the document.
    const QByteArray wrapped = "[" + text + "]";
    hostjson::Document document(wrapped);
    simdjson::ondemand::array list;
    hostjson::Value value;
    if (document.root().get_array().get(list) || (*list.begin()).get(value))
        throw hostjson::NotJson();
    return decode(value);
}

template<typename Decode> auto decodeHostJson(const nlohmann::ordered_json &json, Decode decode)
{
    return decodeHostJson(QByteArray::fromStdString(json.dump()), decode);
}

} // namespace quillbay::test
