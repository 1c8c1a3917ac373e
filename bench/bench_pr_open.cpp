// Opening the largest request GitHub allows, as the app does: a GitHub account on a
// loopback host serves the 3,000-file, 100,000-line files list in pages of 100 (about
// 7.6 MB of JSON with the patches) and the review state selects the request. Prints the
// best open of several and the share of it that reading the JSON costs, each on a line of
// its own.
#include "models/host_json.h"
#include "services/config_service.h"
#include "services/memory_credential_store.h"
#include "state/provider_factory.h"
#include "state/review_state.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

using namespace quillbay;

namespace {

constexpr int fileCount = 3000;
constexpr int lineCount = 100000;
constexpr int pageSize = 100;
constexpr int runs = 7;

// One file's patch of `lines` lines: hunks of context, removals and additions with
// code-like content of typical width.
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
            patch += i % 3 == 0 ? ' ' : (i % 3 == 1 ? '-' : '+');
            patch += "    const auto value" + std::to_string(i) + " = compute(request.field" +
                     std::to_string(written) + ", \"limit\", max * " + std::to_string(i) + ");";
            if (written + 1 < lines)
                patch += '\n';
        }
        oldLine += 40;
    }
    return patch;
}

// The pages of GitHub's files list, shaped as GitHub sends them.
std::vector<std::string> filePages()
{
    std::vector<std::string> pages;
    nlohmann::ordered_json page = nlohmann::ordered_json::array();
    for (int i = 0; i < fileCount; ++i) {
        const int lines = lineCount / fileCount + (i < lineCount % fileCount ? 1 : 0);
        const std::string name =
            "src/module" + std::to_string(i % 40) + "/file" + std::to_string(i) + ".cpp";
        const std::string blob = "https://github.com/acme/api/blob/bbcd538c8e72b8c175046e27cc8f9"
                                 "07076331401/" +
                                 name;
        page.push_back({{"sha", "bbcd538c8e72b8c175046e27cc8f907076331401"},
                        {"filename", name},
                        {"status", "modified"},
                        {"additions", lines / 3},
                        {"deletions", lines / 3},
                        {"changes", 2 * lines / 3},
                        {"blob_url", blob},
                        {"patch", makePatch(i, lines)}});
        if (page.size() == pageSize) {
            pages.push_back(page.dump());
            page = nlohmann::ordered_json::array();
        }
    }
    return pages;
}

// A GitHub-shaped loopback host: an empty inbox and the request's files list.
class LoopbackGitHub
{
public:
    explicit LoopbackGitHub(const std::vector<std::string> &pages)
    {
        const auto json = [](const std::string &body) {
            return [body](const httplib::Request &, httplib::Response &response) {
                response.set_content(body, "application/json");
            };
        };
        m_server.Get("/user", json(R"({"login":"octocat"})"));
        m_server.Get("/search/issues", json(R"({"total_count":0,"items":[]})"));
        m_server.Post("/graphql", json(R"({"data":{}})"));
        m_server.Get("/repos/acme/api/pulls/1/files", [&pages](const httplib::Request &request,
                                                               httplib::Response &response) {
            const size_t page =
                size_t(std::max(1, std::atoi(request.get_param_value("page").c_str())));
            response.set_content(page <= pages.size() ? pages[page - 1] : "[]", "application/json");
        });
        // Without it, each page waits for the client's delayed acknowledgement.
        m_server.set_tcp_nodelay(true);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~LoopbackGitHub()
    {
        m_server.stop();
        m_thread.join();
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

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
    LoopbackGitHub server(pages);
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
        if (review.prFiles().size() != fileCount) {
            std::printf("open failed: %s\n",
                        qPrintable(review.diffError().value_or(QStringLiteral("files missing"))));
            return 1;
        }
        decodes.push_back(jsonMilliseconds(bodies));
    }
    const double open = best(opens);
    const double json = best(decodes);
    std::printf("files list: %d files, %d lines, %.1f MB of JSON\n", fileCount, lineCount,
                double(bytes) / 1e6);
    std::printf("pr open: %.1f\n", open);
    std::printf("json share: %.1f\n", 100.0 * json / open);
    return 0;
}
