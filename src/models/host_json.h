#pragma once

#include <QByteArray>
#include <QString>

#include <simdjson.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

// Reading the JSON answers of hosts and peers straight into records, without building a
// tree first. A Document is checked whole when it is made (valid JSON, nested at most
// json::maxDepth deep); its values are then read once, front to back: a value read after
// a later one, or after its document is gone, is undefined.
namespace quillbay::hostjson {

using Value = simdjson::ondemand::value;

// Bytes readable after a text's end that the decoder needs; a text with this much spare
// capacity is read in place, others are copied.
inline constexpr qsizetype padding = qsizetype(simdjson::SIMDJSON_PADDING);

// The text is no JSON (or breaks while read, such as a bad escape in a string). Fails a
// whole answer; unlike ServiceError it is not taken for one malformed entry of a list.
class NotJson : public std::runtime_error
{
public:
    NotJson();
};

[[noreturn]] void throwNotJson();

class Document
{
public:
    // whole: the text is checked before anything is read. whileReading: only its framing
    // (UTF-8, strings, brackets) is; the reader reads or validate()s every value and calls
    // finish(), so a large answer is walked once instead of twice.
    enum class Check { whole, whileReading };

    // Throws NotJson for anything but one JSON value nested at most maxDepth deep. An
    // invalid UTF-8 sequence inside a string reads as U+FFFD. A valid text with room for
    // the padding is read in place: it must outlive the document.
    explicit Document(const QByteArray &text, Check check = Check::whole);
    ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    bool isObject() const { return m_rootType == simdjson::ondemand::json_type::object; }
    bool isArray() const { return m_rootType == simdjson::ondemand::json_type::array; }
    // The root, when it is an object or an array (isObject() or isArray()); call once.
    Value root();
    // After a read that checked while reading: throws NotJson when anything follows the
    // value.
    void finish();

private:
    std::unique_ptr<simdjson::ondemand::parser> m_parser;
    simdjson::padded_string m_copy;
    simdjson::ondemand::document m_document;
    simdjson::ondemand::json_type m_rootType{};
};

// Checks a value the reader skips, nested `depth` levels below the root, as the whole
// check would; throws NotJson.
void validate(Value value, int depth);

// Typed reads. A value of another type (or null) yields nothing and is skipped; a broken
// value throws NotJson.
std::optional<std::string_view> optText(Value value);
std::optional<QString> optString(Value value);
std::optional<qint64> optInt(Value value);
std::optional<bool> optBool(Value value);
simdjson::ondemand::json_type typeOf(Value value);
bool isObject(Value value);
bool isArray(Value value);
bool isNull(Value value);

// Calls onField(key, value) for each member of an object, in the text's order; false (and
// no call) when the value is no object. A key that occurs twice is seen twice.
template<typename OnField> bool forEachField(Value value, OnField onField)
{
    if (!isObject(value))
        return false;
    simdjson::ondemand::object object;
    if (value.get_object().get(object))
        throwNotJson();
    for (auto member : object) {
        simdjson::ondemand::field field;
        std::string_view key;
        if (std::move(member).get(field) || field.unescaped_key().get(key))
            throwNotJson();
        onField(key, field.value());
    }
    return true;
}

// Calls onElement(value) for each element of an array; the number of elements, or
// nothing when the value is no array.
template<typename OnElement> std::optional<qint64> forEachElement(Value value, OnElement onElement)
{
    if (!isArray(value))
        return std::nullopt;
    simdjson::ondemand::array array;
    if (value.get_array().get(array))
        throwNotJson();
    qint64 count = 0;
    for (auto element : array) {
        Value item;
        if (std::move(element).get(item))
            throwNotJson();
        onElement(item);
        ++count;
    }
    return count;
}

// Calls onMember(value) for the member of that key when it is an object; whether there was
// one.
template<typename OnMember>
bool forObjectMember(Value value, std::string_view key, OnMember onMember)
{
    bool found = false;
    forEachField(value, [&](std::string_view name, Value member) {
        if (name == key && isObject(member)) {
            found = true;
            onMember(member);
        }
    });
    return found;
}

// Calls onElement(value) for each element of the array under that key of an object.
template<typename OnElement>
void forEachMemberElement(Value value, std::string_view key, OnElement onElement)
{
    forEachField(value, [&](std::string_view name, Value member) {
        if (name == key)
            forEachElement(member, onElement);
    });
}

// The text of one member of an object ("author" → "login"); nothing when the value is no
// object or the member is missing or no text. The last of repeated keys wins.
std::optional<QString> memberString(Value value, std::string_view key);

// A text for showing (a title, a name, a label) in the form of shownHostText: bounded,
// without bidirectional controls. Nothing when the value is no text.
std::optional<QString> optShownText(Value value);
std::optional<QString> memberShownText(Value value, std::string_view key);

} // namespace quillbay::hostjson
