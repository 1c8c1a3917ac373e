#include "services/github_withheld.h"

#include "models/json_util.h"
#include "models/text_cut.h"

#include <algorithm>

namespace quillbay {

namespace {
constexpr int maxMessageLength = 200;
} // namespace

void GitHubWithheld::add(const nlohmann::ordered_json &errors)
{
    if (!errors.is_array())
        return;
    for (const auto &error : errors) {
        const QString type = json::stringOr(error, "type");
        const QString message = json::stringOr(error, "message").simplified();
        auto kind = std::find_if(m_kinds.begin(), m_kinds.end(), [&](const Kind &known) {
            return known.type == type && known.message == message;
        });
        if (kind == m_kinds.end())
            m_kinds.append(Kind{type, message, 1});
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
        if (!kind.message.isEmpty())
            line += QStringLiteral(": ") + cutWithEllipsis(kind.message, maxMessageLength);
        lines.append(line);
    }
    return lines;
}

} // namespace quillbay
