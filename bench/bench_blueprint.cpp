// The blueprint check's two costs: matching the paths of a large request against the
// protected patterns (compiled once per configuration), and a check of 50 protected
// files against a loopback GitLab host (both versions of a file are read together, the
// files one after another).

#include "services/blueprint_service.h"
#include "services/gitlab_service.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillbay;

namespace {

// The index picks the folder by its last digit, the part by the remaining digits and the name by a
// third of it: 47 gives tests/unit/parser/part4/README.md. Folder and part together determine the
// index, so no path occurs twice.
QStringList largeRequestPaths()
{
    static const char *const folders[] = {"src/app",       "src/core/model",    "lib/net",
                                          "docs/guide",    "deploy/k8s/prod",   ".github/workflows",
                                          "infra/tf",      "tests/unit/parser", "tools/scripts",
                                          "web/components"};
    static const char *const names[] = {"main.go",        "Makefile",  "values.yaml", "ci.yml",
                                        "index.ts",       "README.md", "network.tf",  "run.sh",
                                        "parser_test.py", "Button.tsx"};
    QStringList paths;
    for (int i = 0; paths.size() < 3000; ++i)
        paths.append(QStringLiteral("%1/part%2/%3")
                         .arg(QLatin1String(folders[i % 10]))
                         .arg(i / 10)
                         .arg(QLatin1String(names[(i / 3) % 10])));
    return paths;
}

// Ten patterns of different shapes, then forty generated ones, svc0 to svc39. None of the paths
// above lies under services/, so the forty enlarge the pattern set without adding matches.
QStringList fiftyPatterns()
{
    QStringList patterns = {".github/workflows/**",
                            "**/Makefile",
                            "*.tf",
                            "deploy/**/*.yaml",
                            "docker-compose.yml",
                            "infra/**",
                            "**/Dockerfile",
                            "src/?.c",
                            "**/go.mod",
                            "tools/scripts/*.sh"};
    for (int i = 0; patterns.size() < 50; ++i)
        patterns.append(QStringLiteral("services/svc%1/**/config-*.json").arg(i));
    return patterns;
}

// Takes a copy, so sorting leaves the caller's samples in order. Nine samples give the fifth
// smallest, fifty give the 26th, the upper of the two middle ones. The list must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Configuration and service are created once, outside the timed loop, so a one-time cost such as
// compiling the patterns falls into the first run, and the median keeps that run from shaping the
// result.
void benchIsProtected()
{
    const QStringList paths = largeRequestPaths();
    const BlueprintConfig config(QStringLiteral("acme/blueprint"), QStringLiteral("main"),
                                 std::nullopt, fiftyPatterns());
    BlueprintService service;
    int matched = 0;
    std::vector<double> runs;
    for (int run = 0; run < 50; ++run) {
        QElapsedTimer clock;
        clock.start();
        // Reset in each run, so the printed count describes one pass over the paths and not the
        // sum of fifty.
        matched = 0;
        for (const QString &path : paths)
            matched += service.isProtected(path, config);
        runs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    const double ms = median(runs);
    std::printf("isProtected: %lld paths x %lld patterns, %d protected\n", qlonglong(paths.size()),
                qlonglong(config.protectedPaths().size()), matched);
    std::printf("isProtected whole set: %.3f ms\n", ms);
    // Milliseconds become seconds first: 3,000 paths in 3 ms are 3000 / 0.003, a million per
    // second.
    std::printf("isProtected paths per second: %.0f\n", double(paths.size()) / (ms / 1000.0));
}

void benchCheck()
{
    test::TempHome home;
    test::FakeHttpServer server;
    const std::string content = std::string(40, '#') + "\nsteps:\n  - run: make build\n";
    // Base64 has no quotes or backslashes, so the text can be placed in the JSON string below
    // without escaping.
    const std::string base64 = QByteArray::fromStdString(content).toBase64().toStdString();
    // The pattern accepts any project and file, so the blueprint and the request read identical
    // bytes and no file should differ.
    server.on("GET", "/api/v4/projects/.*/repository/files/.*",
              test::FakeResponse::json(R"({"encoding":"base64","content":")" + base64 + "\"}"));
    GitLabService client(AccountConfig(QStringLiteral("a"), QStringLiteral("Bench"),
                                       ProviderType::gitlab, QStringLiteral("tok"),
                                       server.baseUrl()));
    QList<PrFile> files;
    for (int i = 0; i < 50; ++i)
        files.append(PrFile(QStringLiteral("ci/job%1.yml").arg(i), std::nullopt,
                            QStringLiteral("modified"), 1, 1, {}));
    const BlueprintConfig config(QStringLiteral("acme/blueprint"), QStringLiteral("main"),
                                 std::nullopt, {QStringLiteral("ci/**")});
    // The two readers differ only in project and ref. They hold the client by reference, so it has
    // to outlive each check, which it does because runTask hands back the result before this
    // function goes on.
    BlueprintService::FileReader fetchBlueprint = [&](QString path) {
        return client.readFileBytes(QStringLiteral("acme/blueprint"), path, QStringLiteral("main"));
    };
    BlueprintService::FileReader fetchPr = [&](QString path) {
        return client.readFileBytes(QStringLiteral("team/app"), path, QStringLiteral("head"));
    };
    BlueprintService service;
    std::vector<double> runs;
    for (int run = 0; run < 9; ++run) {
        QElapsedTimer clock;
        clock.start();
        const auto violations =
            test::runTask(service.check(files, config, fetchBlueprint, fetchPr));
        runs.push_back(double(clock.nsecsElapsed()) / 1e6);
        // Tested after the clock was read, so it costs the sample nothing. With equal content on
        // both sides, a violation means the fake or the check did not work as set up and the
        // timing is not meaningful.
        if (!violations.isEmpty())
            std::printf("unexpected violations\n");
    }
    const double ms = median(runs);
    std::printf("check of %lld files against loopback: total %.1f ms\n", qlonglong(files.size()),
                ms);
    // A median of 20 ms over 50 files is 0.40 ms each, covering both reads of a file.
    std::printf("check per file: %.2f ms\n", ms / double(files.size()));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    benchIsProtected();
    benchCheck();
    return 0;
}
