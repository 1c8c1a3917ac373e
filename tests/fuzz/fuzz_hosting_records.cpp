// libFuzzer target: the patch parser and the JSON mappings of the hosting records must
// turn any input into records or a ServiceError, never crash or break their invariants.
// The first byte picks the mapping, the rest is its input. Inputs nested deeper than the
// parser accepts are refused, never parsed into a tree that overflows the stack.

#include "models/github_models.h"
#include "models/host_timestamp.h"
#include "models/json_util.h"
#include "models/pr_diff_models.h"
#include "models/service_error.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>

using namespace quillbay;
using Json = nlohmann::ordered_json;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkLines(const QList<PrDiffLine> &lines)
{
    for (const PrDiffLine &line : lines) {
        switch (line.type()) {
        case DiffLineType::add:
            check(line.newLine() && !line.oldLine() && *line.newLine() >= 0);
            break;
        case DiffLineType::remove:
            check(line.oldLine() && !line.newLine() && *line.oldLine() >= 0);
            break;
        case DiffLineType::context:
            check(line.oldLine().has_value() == line.newLine().has_value());
            break;
        case DiffLineType::hunkHeader:
            check(!line.oldLine() && !line.newLine() && line.content().startsWith(QLatin1String("@@ -")));
            break;
        }
    }
}

template<typename Mapping>
void map(const Json &value, Mapping mapping)
{
    try {
        mapping(value);
    } catch (const ServiceError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QString text = QString::fromUtf8(input);
    switch (data[0] % 8) {
    case 0:
        checkLines(parsePatch(text));
        return 0;
    case 1:
        parseHostTimestamp(text);
        gitLabRepoFromWebUrl(text, QStringLiteral("/gitlab"));
        return 0;
    default:
        break;
    }
    const auto parsed = json::parse(input);
    if (!parsed)
        return 0;
    // Copying and printing recurse per level: accepted documents must survive both.
    const Json value = *parsed;
    check(json::dumpPretty(value).size() > 0);
    switch (data[0] % 8) {
    case 2:
        map(value, [](const Json &v) { checkLines(PrFile::fromGitHubJson(v).lines()); });
        break;
    case 3:
        map(value, [](const Json &v) {
            const PrFile file = PrFile::fromGitLabChange(v);
            checkLines(file.lines());
            for (const PrDiffLine &line : file.lines())
                LineComment::forLine(file, line, QStringLiteral("x"));
        });
        break;
    case 4:
        map(value, [](const Json &v) {
            const auto request = GitHubPullRequest::fromGraphQL(v, true);
            check(request.approvedBy().has_value() <= (request.approvalCount() > 0));
            request.ageLabel();
            request.ciKey();
        });
        break;
    case 5:
        map(value, [](const Json &v) { GitHubPullRequest::fromGitLab(v, QStringLiteral("/gl")).repoShortName(); });
        break;
    case 6:
        map(value, [](const Json &v) { GitHubIssue::fromSearchItem(v); });
        map(value, [](const Json &v) { GitHubIssue::fromGitLab(v); });
        break;
    default:
        map(value, [](const Json &v) { ProjectBoardItem::fromContent(v, std::nullopt).repoShortName(); });
        break;
    }
    return 0;
}
