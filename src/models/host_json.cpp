#include "models/host_json.h"

#include "models/host_text.h"
#include "models/json_util.h"

#include <QTextCodec>

namespace quillbay::hostjson {

namespace {

using simdjson::ondemand::json_type;

void check(simdjson::error_code error)
{
    if (error)
        throwNotJson();
}

void checkScalar(json_type type, auto &source)
{
    switch (type) {
    case json_type::number: {
        // As a double, so that integers beyond 64 bits pass as they do in other parsers.
        double number = 0;
        check(source.get_double().get(number));
        break;
    }
    case json_type::boolean: {
        bool flag = false;
        check(source.get_bool().get(flag));
        break;
    }
    case json_type::null: {
        bool isNull = false;
        check(source.is_null().get(isNull));
        if (!isNull)
            throwNotJson();
        break;
    }
    default:
        // Strings are checked for UTF-8 and closed quotes before; escapes when read.
        break;
    }
}

} // namespace

// Walks every value once: the structure, the scalars and the depth. Recursion stops at
// maxDepth, so the stack stays small whatever the text.
void validate(Value value, int depth)
{
    json_type type{};
    check(value.type().get(type));
    if (type == json_type::object || type == json_type::array) {
        if (depth >= json::maxDepth)
            throwNotJson();
        if (type == json_type::object)
            forEachField(value,
                         [&](std::string_view, Value member) { validate(member, depth + 1); });
        else
            forEachElement(value, [&](Value element) { validate(element, depth + 1); });
        return;
    }
    checkScalar(type, value);
}

namespace {

// The text with every invalid UTF-8 sequence replaced by U+FFFD. Outside strings such a
// byte makes no JSON either way; inside one it spoils that text alone, not the answer.
QByteArray withInvalidUtf8Replaced(const QByteArray &text)
{
    static QTextCodec *const codec = QTextCodec::codecForMib(106);
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return codec->toUnicode(text.constData(), int(text.size()), &state).toUtf8();
}

} // namespace

NotJson::NotJson()
    : std::runtime_error("no JSON")
{}

void throwNotJson()
{
    throw NotJson();
}

namespace {

// One parser kept per thread between answers: a fresh one allocates and faults in its
// buffers (several times the text's size) for every page read. A parser grown for a large
// answer is let go, so that idle memory stays small.
constexpr size_t keptParserCapacity = 512 * 1024;
thread_local std::unique_ptr<simdjson::ondemand::parser> keptParser;

std::unique_ptr<simdjson::ondemand::parser> takeParser()
{
    if (keptParser)
        return std::move(keptParser);
    return std::make_unique<simdjson::ondemand::parser>();
}

} // namespace

Document::Document(const QByteArray &text, Check mode)
    : m_parser(takeParser())
{
    simdjson::padded_string_view view;
    if (!simdjson::validate_utf8(text.constData(), size_t(text.size()))) {
        const QByteArray repaired = withInvalidUtf8Replaced(text);
        m_copy = simdjson::padded_string(repaired.constData(), size_t(repaired.size()));
        view = m_copy;
    } else if (text.capacity() - text.size() >= padding) {
        view = simdjson::padded_string_view(text.constData(), size_t(text.size()),
                                            size_t(text.capacity()));
    } else {
        m_copy = simdjson::padded_string(text.constData(), size_t(text.size()));
        view = m_copy;
    }
    check(m_parser->iterate(view).get(m_document));
    check(m_document.type().get(m_rootType));
    if (mode == Check::whileReading && (isObject() || isArray()))
        return;
    if (isObject() || isArray()) {
        Value value;
        check(m_document.get_value().get(value));
        validate(value, 0);
    } else {
        checkScalar(m_rootType, m_document);
    }
    finish();
    m_document.rewind();
}

void Document::finish()
{
    // Anything after the value ("[1]]", "{} x") makes the text no JSON.
    const char *rest = nullptr;
    if (m_document.current_location().get(rest) != simdjson::OUT_OF_BOUNDS)
        throwNotJson();
}

Document::~Document()
{
    if (m_parser->capacity() <= keptParserCapacity)
        keptParser = std::move(m_parser);
}

Value Document::root()
{
    Value value;
    check(m_document.get_value().get(value));
    return value;
}

std::optional<std::string_view> optText(Value value)
{
    json_type type{};
    check(value.type().get(type));
    if (type != json_type::string)
        return std::nullopt;
    std::string_view text;
    check(value.get_string().get(text));
    return text;
}

std::optional<QString> optString(Value value)
{
    const auto text = optText(value);
    if (!text)
        return std::nullopt;
    return QString::fromUtf8(text->data(), qsizetype(text->size()));
}

std::optional<qint64> optInt(Value value)
{
    json_type type{};
    check(value.type().get(type));
    if (type != json_type::number)
        return std::nullopt;
    // A fraction, an exponent or a number beyond 64 bits is no count.
    int64_t number = 0;
    if (value.get_int64().get(number)) {
        double other = 0;
        check(value.get_double().get(other));
        return std::nullopt;
    }
    return qint64(number);
}

std::optional<bool> optBool(Value value)
{
    json_type type{};
    check(value.type().get(type));
    if (type != json_type::boolean)
        return std::nullopt;
    bool flag = false;
    check(value.get_bool().get(flag));
    return flag;
}

json_type typeOf(Value value)
{
    json_type type{};
    check(value.type().get(type));
    return type;
}

bool isObject(Value value)
{
    json_type type{};
    check(value.type().get(type));
    return type == json_type::object;
}

bool isArray(Value value)
{
    json_type type{};
    check(value.type().get(type));
    return type == json_type::array;
}

bool isNull(Value value)
{
    json_type type{};
    check(value.type().get(type));
    return type == json_type::null;
}

namespace {

// read(member) of the last member of that key; nothing without one.
template<typename Read>
std::optional<QString> readMember(Value value, std::string_view key, Read read)
{
    std::optional<QString> text;
    forEachField(value, [&](std::string_view name, Value member) {
        if (name == key)
            text = read(member);
    });
    return text;
}

} // namespace

std::optional<QString> memberString(Value value, std::string_view key)
{
    return readMember(value, key, optString);
}

std::optional<QString> optShownText(Value value)
{
    const auto text = optText(value);
    if (!text)
        return std::nullopt;
    return shownHostText(*text);
}

std::optional<QString> memberShownText(Value value, std::string_view key)
{
    return readMember(value, key, optShownText);
}

} // namespace quillbay::hostjson
