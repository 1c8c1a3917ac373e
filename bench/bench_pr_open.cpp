// Opening the largest request GitHub allows, as the app does: a GitHub account on a
// loopback host serves the 3,000-file, 100,000-line files list in pages of 100 (about
// 7.6 MB of JSON with the patches) and the review state selects the request. Prints the
// best open of several and the share of it that reading the JSON costs, each on a line of
// its own.
#include "large_pull_request.h"
#include "models/host_json.h"
#include "services/config_service.h"
#include "services/memory_credential_store.h"
#include "state/provider_factory.h"
#include "state/review_state.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillbay;

namespace {

constexpr int pageSize = 100;
constexpr int runs = 7;

// The pages of GitHub's files list, shaped as GitHub sends them.
std::vector<std::string> filePages()
{
    std::vector<std::string> pages;
    nlohmann::ordered_json page = nlohmann::ordered_json::array();
    for (int i = 0; i < bench::fileCount; ++i) {
        page.push_back(bench::fileEntry(i, bench::makePatch(i, bench::linesOfFile(i))));
        if (page.size() == pageSize) {
            pages.push_back(page.dump());
            page = nlohmann::ordered_json::array();
        }
    }
    return pages;
}

// A GitHub-shaped loopback host: an empty inbox and the request's files list.
void serveGitHub(test::FakeHttpServer &server, const std::vector<std::string> &pages)
{
    server.on("GET", "/user", test::FakeResponse::json(R"({"login":"octocat"})"));
    server.on("GET", "/search/issues", test::FakeResponse::json(R"({"total_count":0,"items":[]})"));
    server.on("POST", "/graphql", test::FakeResponse::json(R"({"data":{}})"));
    server.on("GET", "/repos/acme/api/pulls/1/files",
              [&pages](const test::RecordedRequest &request) {
                  const size_t page = size_t(std::max(1, std::atoi(request.param("page").c_str())));
                  return test::FakeResponse::json(page <= pages.size() ? pages[page - 1] : "[]");
              });
}

// The best of several runs: on a shared machine the others are slowed by other work.
double best(const std::vector<double> &values)
{
    return *std::min_element(values.begin(), values.end());
}

// The JSON reading alone of what the open reads: every page decoded and every member a
// file record takes read as its value (texts unescaped), without building records.
double jsonMilliseconds(const std::vector<QByteArray> &bodies)
{
    QElapsedTimer timer;
    timer.start();
    size_t seen = 0;
    for (const QByteArray &body : bodies) {
        hostjson::Document document(body);
        hostjson::forEachElement(document.root(), [&](hostjson::Value file) {
            hostjson::forEachField(file, [&](std::string_view key, hostjson::Value value) {
                if (key == "additions" || key == "deletions")
                    seen += size_t(hostjson::optInt(value).value_or(0));
                else if (key == "filename" || key == "previous_filename" || key == "status" ||
                         key == "patch")
                    seen += hostjson::optText(value).value_or(std::string_view()).size();
            });
        });
    }
    const double elapsed = timer.nsecsElapsed() / 1e6;
    if (seen == 0)
        std::printf("nothing read\n");
    return elapsed;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    test::TempHome home;
    const std::vector<std::string> pages = filePages();
    test::FakeHttpServer server;
    serveGitHub(server, pages);
    std::vector<QByteArray> bodies;
    size_t bytes = 0;
    for (const std::string &page : pages) {
        bodies.push_back(QByteArray::fromStdString(page));
        bytes += page.size();
    }

    auto store = std::make_shared<MemoryCredentialStore>();
    const AccountConfig account(QStringLiteral("gh"), QStringLiteral("GitHub"),
                                ProviderType::github, QStringLiteral("token"));
    test::runTask(store->write(account.id(), account.token()));
    ConfigService::setCredentialStore(store);
    nlohmann::ordered_json config;
    config["accounts"] = nlohmann::ordered_json::array({account.toJson()});
    home.writeConfig(QByteArray::fromStdString(config.dump(2)));
    ReviewState::Options options;
    options.providerFactory = makeProviderFactory(server.baseUrl(), server.baseUrl());
    options.pollInterval = std::chrono::hours(1);
    ReviewState review(std::move(options));
    while (review.isInitializing())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    const QDateTime created = QDateTime::currentDateTimeUtc().addDays(-1);
    const GitHubPullRequest request(1, QStringLiteral("Large change"), QStringLiteral("acme/api"),
                                    QStringLiteral("dev"), created, created,
                                    QStringLiteral("https://github.com/acme/api/pull/1"), {}, false,
                                    0, std::nullopt, false, ProviderType::github,
                                    QStringLiteral("bbcd538c8e72b8c175046e27cc8f907076331401"));
    std::vector<double> opens;
    std::vector<double> decodes;
    for (int run = 0; run < runs; ++run) {
        test::runTask(review.selectPr(std::nullopt));
        QElapsedTimer timer;
        timer.start();
        test::runTask(review.selectPr(request));
        opens.push_back(timer.nsecsElapsed() / 1e6);
        if (review.prFiles().size() != bench::fileCount) {
            std::printf("open failed: %s\n",
                        qPrintable(review.diffError().value_or(QStringLiteral("files missing"))));
            return 1;
        }
        decodes.push_back(jsonMilliseconds(bodies));
    }
    const double open = best(opens);
    const double json = best(decodes);
    std::printf("files list: %d files, %d lines, %.1f MB of JSON\n", bench::fileCount,
                bench::totalLines, double(bytes) / 1e6);
    std::printf("pr open: %.1f\n", open);
    std::printf("json share: %.1f\n", 100.0 * json / open);
    return 0;
}
