#include "services/host_error_reason.h"

#include "models/host_json.h"
#include "models/text_cut.h"

#include <QStringList>

namespace quillbay {

namespace {

using hostjson::Value;

constexpr int maxReasonLength = 200;
// Reasons nest a level or two ({"message": {"note": ["is too long"]}}); deeper parts
// say nothing a user can act on.
constexpr int maxNesting = 3;
// The first entries of a list or map suffice for a reason that is cut anyway.
constexpr int maxEntries = 10;

// Every text in value, a map's texts led by their key ("note: is too long").
void collectTexts(Value value, int nesting, QStringList &texts)
{
    if (const auto text = hostjson::optString(value)) {
        texts.append(*text);
        return;
    }
    if (nesting >= maxNesting)
        return;
    int entries = 0;
    hostjson::forEachElement(value, [&](Value element) {
        if (entries++ < maxEntries)
            collectTexts(element, nesting + 1, texts);
    });
    hostjson::forEachField(value, [&](std::string_view key, Value member) {
        if (entries++ >= maxEntries)
            return;
        QStringList inner;
        collectTexts(member, nesting + 1, inner);
        if (!inner.isEmpty())
            texts.append(QString::fromUtf8(key.data(), qsizetype(key.size())) +
                         QStringLiteral(": ") + inner.join(QStringLiteral(", ")));
    });
}

// One entry of GitHub's "errors": a text, or an object with its own message or the
// resource, field and code it names ("PullRequestReviewComment.line: invalid").
QString gitHubErrorEntry(Value entry)
{
    if (const auto text = hostjson::optString(entry))
        return *text;
    std::optional<QString> message;
    QString resource;
    QString field;
    QString code;
    hostjson::forEachField(entry, [&](std::string_view key, Value value) {
        if (key == "message")
            message = hostjson::optString(value);
        else if (key == "resource")
            resource = hostjson::optString(value).value_or(QString());
        else if (key == "field")
            field = hostjson::optString(value).value_or(QString());
        else if (key == "code")
            code = hostjson::optString(value).value_or(QString());
    });
    if (message)
        return *message;
    QString where = resource;
    if (!field.isEmpty())
        where += (where.isEmpty() ? QString() : QStringLiteral(".")) + field;
    if (where.isEmpty() || code.isEmpty())
        return where + code;
    return where + QStringLiteral(": ") + code;
}

} // namespace

QString hostErrorReason(const QByteArray &body)
{
    QStringList message;
    QStringList errors;
    std::optional<QString> error;
    QString description;
    try {
        hostjson::Document document(body);
        if (!document.isObject())
            return {};
        hostjson::forEachField(document.root(), [&](std::string_view key, Value value) {
            if (key == "message") {
                message.clear();
                collectTexts(value, 0, message);
            } else if (key == "errors") {
                errors.clear();
                hostjson::forEachElement(value, [&](Value entry) {
                    if (errors.size() < maxEntries)
                        if (const QString text = gitHubErrorEntry(entry); !text.isEmpty())
                            errors.append(text);
                });
            } else if (key == "error") {
                error = hostjson::optString(value);
            } else if (key == "error_description") {
                description = hostjson::optString(value).value_or(QString());
            }
        });
    } catch (const hostjson::NotJson &) {
        return {};
    }
    QStringList parts{message.join(QStringLiteral("; ")), errors.join(QStringLiteral("; "))};
    if (error)
        parts.append(description.isEmpty() ? *error : *error + QStringLiteral(" – ") + description);
    parts.removeAll(QString());
    return cutWithEllipsis(parts.join(QStringLiteral(": ")).simplified(), maxReasonLength);
}

} // namespace quillbay
