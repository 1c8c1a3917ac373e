/*
 * Condenses the "errors" of GraphQL answers into a tally with one entry per distinct type and
 * message, then prints that tally as German notice lines in the order the kinds first appeared.
 */
#include "services/github_withheld.h"

#include "models/text_cut.h"

#include <algorithm>

namespace quillbay {

namespace {
constexpr int maxMessageLength = 200;
} // namespace

QList<GraphQLError> graphQLErrorsOf(hostjson::Value errors)
{
    QList<GraphQLError> list;
    hostjson::forEachElement(errors, [&](hostjson::Value entry) {
        GraphQLError error;
        hostjson::forEachField(entry, [&](std::string_view key, hostjson::Value value) {
            if (key == "type")
                error.type = hostjson::optString(value).value_or(QString());
            else if (key == "message")
                error.message = hostjson::optString(value).value_or(QString());
        });
        list.append(error);
    });
    return list;
}

void GitHubWithheld::add(const QList<GraphQLError> &errors)
{
    for (const GraphQLError &error : errors) {
        // Whitespace is normalised before comparing, so messages that differ only in line breaks
        // or spacing share one count.
        const QString message = error.message.simplified();
        auto kind = std::find_if(m_kinds.begin(), m_kinds.end(), [&](const Kind &known) {
            return known.type == error.type && known.message == message;
        });
        // Three errors, two of them alike, leave two kinds with counts 2 and 1, and so two notice
        // lines.
        if (kind == m_kinds.end())
            m_kinds.append(Kind{error.type, message, 1});
        else
            ++kind->count;
    }
}

QStringList GitHubWithheld::notices(const QString &singular, const QString &plural) const
{
    QStringList lines;
    for (const Kind &kind : m_kinds) {
        QString line = QStringLiteral("⚠ %1 %2 zurückgehalten")
                           .arg(kind.count)
                           .arg(kind.count == 1 ? singular : plural);
        if (!kind.type.isEmpty())
            line += QStringLiteral(" (%1)").arg(kind.type);
        // Only the printed text is cut. Kinds are compared by their full message, so two that
        // differ after the cut still get separate lines.
        if (!kind.message.isEmpty())
            line += QStringLiteral(": ") + cutWithEllipsis(kind.message, maxMessageLength);
        lines.append(line);
    }
    return lines;
}

} // namespace quillbay
