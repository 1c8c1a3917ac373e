// libFuzzer target: the patch parser and the JSON mappings of the hosting records must
// turn any input into records or a ServiceError, never crash or break their invariants.
// The first byte picks the mapping, the rest is its input. Inputs that are no JSON or nest
// deeper than the decoder accepts are refused as a whole, never half read.

#include "../support/host_json_text.h"
#include "models/host_timestamp.h"
#include "models/hosting_records.h"
#include "models/pr_diff_models.h"
#include "models/service_error.h"

#include <cstdint>
#include <cstdlib>

using namespace quillbay;
using hostjson::Value;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkLines(const PrDiffLines &lines)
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
            check(!line.oldLine() && !line.newLine() &&
                  line.content().startsWith(QLatin1String("@@ -")));
            break;
        }
    }
}

template<typename Mapping> void map(const QByteArray &input, Mapping mapping)
{
    try {
        test::decodeHostJson(input, mapping);
    } catch (const ServiceError &) {
    } catch (const hostjson::NotJson &) {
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
    switch (data[0] % 8) {
    case 2:
        map(input, [](Value v) { checkLines(PrFile::fromGitHubJson(v).lines()); });
        break;
    case 3:
        map(input, [](Value v) {
            const PrFile file = PrFile::fromGitLabChange(v);
            checkLines(file.lines());
            for (const PrDiffLine &line : file.lines())
                LineComment::forLine(file, line, QStringLiteral("x"));
        });
        break;
    case 4:
        map(input, [](Value v) {
            const auto request = ReviewRequest::fromGraphQL(v, true);
            check(request.approvedBy().has_value() <= (request.approvalCount() > 0));
            request.ageLabel();
            request.ciKey();
        });
        break;
    case 5:
        map(input,
            [](Value v) { ReviewRequest::fromGitLab(v, QStringLiteral("/gl")).repoShortName(); });
        break;
    case 6:
        map(input, [](Value v) { AssignedIssue::fromSearchItem(v); });
        map(input, [](Value v) { AssignedIssue::fromGitLab(v); });
        break;
    default:
        map(input, [](Value v) { ProjectBoardItem::fromContent(v, std::nullopt).repoShortName(); });
        break;
    }
    return 0;
}
