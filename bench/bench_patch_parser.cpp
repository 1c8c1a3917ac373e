// Parsing the changed files of a pull request at GitHub's limits: 3,000 files with
// 100,000 patch lines in all, as GitHub's "files" list sends them.

#include "models/pr_diff_models.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string>

namespace {

using Json = nlohmann::ordered_json;

constexpr int fileCount = 3000;
constexpr int totalLines = 100000;

// One file's patch of about `lines` lines: hunks of context, removals and additions
// with code-like content of typical width.
std::string makePatch(int fileIndex, int lines)
{
    std::string patch;
    int written = 0;
    int oldLine = 1 + fileIndex % 50;
    while (written < lines) {
        patch += "@@ -" + std::to_string(oldLine) + ",7 +" + std::to_string(oldLine) +
                 ",8 @@ void process" + std::to_string(fileIndex) + "(Request &request)\n";
        ++written;
        for (int i = 0; i < 9 && written < lines; ++i, ++written) {
            const char prefix = i % 3 == 0 ? ' ' : (i % 3 == 1 ? '-' : '+');
            patch += prefix;
            patch += "    const auto value" + std::to_string(i) + " = compute(request.field" +
                     std::to_string(written) + ", options.limit * " + std::to_string(i) + ");";
            if (written + 1 < lines)
                patch += '\n';
        }
        oldLine += 40;
    }
    return patch;
}

struct PullRequestFixture
{
    std::vector<QString> patches;
    std::string filesJson;
    size_t patchBytes = 0;

    PullRequestFixture()
    {
        Json files = Json::array();
        for (int i = 0; i < fileCount; ++i) {
            const int lines = totalLines / fileCount + (i < totalLines % fileCount ? 1 : 0);
            const std::string patch = makePatch(i, lines);
            patchBytes += patch.size();
            patches.push_back(QString::fromStdString(patch));
            files.push_back({{"sha", "bbcd538c8e72b8c175046e27cc8f907076331401"},
                             {"filename", "src/module" + std::to_string(i % 40) + "/file" +
                                              std::to_string(i) + ".cpp"},
                             {"status", "modified"},
                             {"additions", lines / 3},
                             {"deletions", lines / 3},
                             {"changes", 2 * lines / 3},
                             {"blob_url", "https://github.com/acme/api/blob/abc/file.cpp"},
                             {"patch", patch}});
        }
        filesJson = files.dump();
    }
};

const PullRequestFixture &fixture()
{
    static const PullRequestFixture data;
    return data;
}

void patchParsing(benchmark::State &state)
{
    const auto &data = fixture();
    for (auto _ : state) {
        size_t lines = 0;
        for (const QString &patch : data.patches)
            lines += quillbay::parsePatch(patch).size();
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.patchBytes));
}
BENCHMARK(patchParsing)->Unit(benchmark::kMillisecond);

// What getPrFiles does with the host's answer: decode the JSON list and map every file.
void pullRequestFileList(benchmark::State &state)
{
    const auto &data = fixture();
    for (auto _ : state) {
        const Json files = Json::parse(data.filesJson);
        QList<quillbay::PrFile> mapped;
        mapped.reserve(qsizetype(files.size()));
        for (const Json &file : files)
            mapped.append(quillbay::PrFile::fromGitHubJson(file));
        benchmark::DoNotOptimize(mapped);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.filesJson.size()));
    state.counters["files"] = fileCount;
    state.counters["lines"] = totalLines;
}
BENCHMARK(pullRequestFileList)->Unit(benchmark::kMillisecond);

// The JSON decoding share of the above, to tell the parser's cost from the mapping's.
void fileListJsonOnly(benchmark::State &state)
{
    const auto &data = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(Json::parse(data.filesJson));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.filesJson.size()));
}
BENCHMARK(fileListJsonOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
