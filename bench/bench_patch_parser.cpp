// Parsing the changed files of a pull request at GitHub's limits: 3,000 files with
// 100,000 patch lines in all, as GitHub's "files" list sends them.

#include "large_pull_request.h"
#include "models/host_json.h"
#include "models/pr_diff_models.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace quillbay::bench;
using Json = nlohmann::ordered_json;

struct PullRequestFixture
{
    std::vector<QString> patches;
    std::vector<std::string> utf8Patches;
    QByteArray filesJson;
    size_t patchBytes = 0;

    PullRequestFixture()
    {
        Json files = Json::array();
        for (int i = 0; i < fileCount; ++i) {
            const std::string patch = makePatch(i, linesOfFile(i));
            patchBytes += patch.size();
            patches.push_back(QString::fromStdString(patch));
            utf8Patches.push_back(patch);
            files.push_back(fileEntry(i, patch));
        }
        filesJson = QByteArray::fromStdString(files.dump());
        // As the HTTP client leaves a body: room for the decoder to read it in place.
        filesJson.reserve(filesJson.size() + quillbay::hostjson::padding);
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

// The floor of the above: the start of every line of the same text found by memchr.
void lineSplitFloor(benchmark::State &state)
{
    const auto &data = fixture();
    std::vector<qint32> starts;
    for (auto _ : state) {
        size_t lines = 0;
        for (const std::string &patch : data.utf8Patches) {
            starts.clear();
            const char *begin = patch.data();
            const char *end = begin + patch.size();
            for (const char *at = begin; at < end;) {
                starts.push_back(qint32(at - begin));
                const void *next = std::memchr(at, '\n', size_t(end - at));
                at = next ? static_cast<const char *>(next) + 1 : end;
            }
            lines += starts.size();
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.patchBytes));
}
BENCHMARK(lineSplitFloor)->Unit(benchmark::kMillisecond);

// What getPrFiles does with the host's answer: read the JSON list into file records.
void pullRequestFileList(benchmark::State &state)
{
    const auto &data = fixture();
    for (auto _ : state) {
        quillbay::hostjson::Document files(data.filesJson);
        QList<quillbay::PrFile> mapped;
        quillbay::hostjson::forEachElement(files.root(), [&](quillbay::hostjson::Value file) {
            mapped.append(quillbay::PrFile::fromGitHubJson(file));
        });
        benchmark::DoNotOptimize(mapped);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.filesJson.size()));
    state.counters["files"] = fileCount;
    state.counters["lines"] = totalLines;
}
BENCHMARK(pullRequestFileList)->Unit(benchmark::kMillisecond);

// The JSON share of the above: the document checked whole, as every answer is.
void fileListJsonOnly(benchmark::State &state)
{
    const auto &data = fixture();
    for (auto _ : state) {
        quillbay::hostjson::Document files(data.filesJson);
        benchmark::DoNotOptimize(files.isArray());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.filesJson.size()));
}
BENCHMARK(fileListJsonOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
