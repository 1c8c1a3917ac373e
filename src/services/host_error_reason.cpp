#include "services/host_error_reason.h"

#include "models/json_util.h"
#include "models/text_cut.h"

#include <QStringList>

namespace quillbay {

namespace {

using Json = json::Json;

constexpr int maxReasonLength = 200;
// Reasons nest a level or two ({"message": {"note": ["is too long"]}}); deeper parts
// say nothing a user can act on.
constexpr int maxNesting = 3;
// The first entries of a list or map suffice for a reason that is cut anyway.
constexpr int maxEntries = 10;

// Every text in value, a map's texts led by their key ("note: is too long").
void collectTexts(const Json &value, int nesting, QStringList &texts)
{
    if (value.is_string()) {
        texts.append(json::toQString(value.get_ref<const std::string &>()));
        return;
    }
    if (nesting >= maxNesting)
        return;
    int entries = 0;
    if (value.is_array()) {
        for (auto it = value.begin(); it != value.end() && entries < maxEntries; ++it, ++entries)
            collectTexts(*it, nesting + 1, texts);
    } else if (value.is_object()) {
        for (auto it = value.begin(); it != value.end() && entries < maxEntries; ++it, ++entries) {
            QStringList inner;
            collectTexts(it.value(), nesting + 1, inner);
            if (!inner.isEmpty())
                texts.append(json::toQString(it.key()) + QStringLiteral(": ") +
                             inner.join(QStringLiteral(", ")));
        }
    }
}

// One entry of GitHub's "errors": a text, or an object with its own message or the
// resource, field and code it names ("PullRequestReviewComment.line: invalid").
QString gitHubErrorEntry(const Json &entry)
{
    if (entry.is_string())
        return json::toQString(entry.get_ref<const std::string &>());
    if (const auto message = json::optString(entry, "message"))
        return *message;
    QString where = json::stringOr(entry, "resource");
    const QString field = json::stringOr(entry, "field");
    if (!field.isEmpty())
        where += (where.isEmpty() ? QString() : QStringLiteral(".")) + field;
    const QString code = json::stringOr(entry, "code");
    if (where.isEmpty() || code.isEmpty())
        return where + code;
    return where + QStringLiteral(": ") + code;
}

} // namespace

QString hostErrorReason(const QByteArray &body)
{
    const auto parsed = json::parse(body);
    if (!parsed || !parsed->is_object())
        return {};
    QStringList parts;

    QStringList message;
    if (const auto it = parsed->find("message"); it != parsed->end())
        collectTexts(*it, 0, message);
    parts.append(message.join(QStringLiteral("; ")));

    QStringList errors;
    if (const Json *list = json::optArray(*parsed, "errors"))
        for (auto it = list->begin(); it != list->end() && errors.size() < maxEntries; ++it)
            if (const QString text = gitHubErrorEntry(*it); !text.isEmpty())
                errors.append(text);
    parts.append(errors.join(QStringLiteral("; ")));

    if (const auto error = json::optString(*parsed, "error")) {
        const QString description = json::stringOr(*parsed, "error_description");
        parts.append(description.isEmpty() ? *error : *error + QStringLiteral(" – ") + description);
    }

    parts.removeAll(QString());
    return cutWithEllipsis(parts.join(QStringLiteral(": ")).simplified(), maxReasonLength);
}

} // namespace quillbay
