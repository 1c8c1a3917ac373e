// Opening the largest request GitHub allows, as the app does: a GitHub account on a
// loopback host selects a request whose files list is 3,000 files with 100,000 patch lines
// in pages of 100 (about 7.6 MB of JSON with the patches). The host runs in a child
// process and serves every page gzipped ahead of time, as a real host serves without cost
// to the client. Prints, each on a line of its own, the median of several runs of:
//   pr open: <ms>         selecting the request until its files are there (wall clock)
//   pr open ui cpu: <ms>  the UI thread's CPU time in it
//   pr open floor: <ms>   the main thread's least work for the same answer (CPU): read the
//                         same JSON once, turn the texts into UTF-16, split the patch
//                         lines, copy
//   pr open ratio: ui cpu / floor
//   pr open network floor: <ms>  for comparison, the main thread's CPU time for Qt alone
//                         to receive the same pages on this event loop: a plain
//                         QNetworkAccessManager asks for each in turn and reads it whole
//                         when it is complete, nothing else
//   pr open ratio to both floors: ui cpu / (floor + network floor)
//   pr close: <ms>        the UI thread's CPU time to drop the request again
#include "large_pull_request.h"
#include "loopback_serving.h"
#include "peers_process.h"
#include "services/config_service.h"
#include "services/memory_credential_store.h"
#include "state/provider_factory.h"
#include "state/review_state.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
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

std::string gzip(const std::string &text)
{
    z_stream stream{};
    // 15 window bits, +16 for the gzip wrapper.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        std::abort();
    std::string out(deflateBound(&stream, uLong(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        std::abort();
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A GitHub-shaped loopback host: an empty inbox and the request's files list, every page
// compressed once before serving starts.
class LoopbackGitHub
{
public:
    explicit LoopbackGitHub(const std::vector<std::string> &pages)
    {
        for (const std::string &page : pages)
            m_gzipped.push_back(gzip(page));
        const auto json = [](const std::string &body) {
            return [body](const httplib::Request &, httplib::Response &response) {
                response.set_content(body, "application/json");
            };
        };
        m_server.Get("/user", json(R"({"login":"octocat"})"));
        m_server.Get("/search/issues", json(R"({"total_count":0,"items":[]})"));
        m_server.Post("/graphql", json(R"({"data":{}})"));
        m_server.Get("/repos/acme/api/pulls/1/files", [this](const httplib::Request &request,
                                                             httplib::Response &response) {
            const size_t page =
                size_t(std::max(1, std::atoi(request.get_param_value("page").c_str())));
            if (page > m_gzipped.size()) {
                response.set_content("[]", "application/json");
                return;
            }
            // GitHub's own type: with the charset the server leaves the body as it is.
            response.set_header("Content-Encoding", "gzip");
            response.set_content(m_gzipped[page - 1], "application/json; charset=utf-8");
        });
        m_serving.start();
    }
    std::string baseUrl() const { return m_serving.base(); }

private:
    static httplib::Server &answeringAtOnce(httplib::Server &server)
    {
        server.set_tcp_nodelay(true);
        return server;
    }

    std::vector<std::string> m_gzipped;
    httplib::Server m_server;
    demo::LoopbackServing m_serving{answeringAtOnce(m_server)};
};

// The calling thread's CPU time in milliseconds: on a loaded machine the wall clock also
// counts the time others had the processor.
double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The least the main thread must do with the answer: take each body as the network
// leaves it (a copy with room for the decoder), read every member of every file once,
// turn the texts into UTF-16 and find the start of every patch line.
double floorMilliseconds(const std::vector<std::string> &pages)
{
    const double start = threadCpuMilliseconds();
    simdjson::ondemand::parser parser;
    size_t seen = 0;
    std::vector<qint32> lineStarts;
    for (const std::string &page : pages) {
        QByteArray body(page.data(), qsizetype(page.size()));
        body.reserve(body.size() + qsizetype(simdjson::SIMDJSON_PADDING));
        simdjson::ondemand::document document = parser.iterate(simdjson::padded_string_view(
            body.constData(), size_t(body.size()), size_t(body.capacity())));
        for (simdjson::ondemand::object file : document.get_array()) {
            for (auto field : file) {
                const std::string_view key = field.unescaped_key().value();
                simdjson::ondemand::value value = field.value();
                if (key == "additions" || key == "deletions") {
                    seen += size_t(value.get_int64().value());
                } else if (key == "filename" || key == "status") {
                    const std::string_view text = value.get_string().value();
                    seen += size_t(QString::fromUtf8(text.data(), qsizetype(text.size())).size());
                } else if (key == "patch") {
                    const std::string_view text = value.get_string().value();
                    const QString patch = QString::fromUtf8(text.data(), qsizetype(text.size()));
                    lineStarts.clear();
                    lineStarts.push_back(0);
                    const char16_t *begin = reinterpret_cast<const char16_t *>(patch.utf16());
                    const char16_t *end = begin + patch.size();
                    for (const char16_t *at = begin;
                         (at = std::char_traits<char16_t>::find(at, size_t(end - at), u'\n')); ++at)
                        lineStarts.push_back(qint32(at - begin + 1));
                    seen += lineStarts.size();
                }
            }
        }
    }
    const double elapsed = threadCpuMilliseconds() - start;
    if (seen == 0)
        std::printf("nothing read\n");
    return elapsed;
}

// Qt's own cost of receiving the pages the app asks for, the empty one after the last
// full page included.
double networkFloorMilliseconds(QNetworkAccessManager &manager, const QString &baseUrl,
                                int pageCount)
{
    const double start = threadCpuMilliseconds();
    qint64 received = 0;
    for (int page = 1; page <= pageCount + 1; ++page) {
        QNetworkReply *reply = manager.get(QNetworkRequest(
            QUrl(baseUrl + QStringLiteral("/repos/acme/api/pulls/1/files?per_page=%1&page=%2")
                               .arg(pageSize)
                               .arg(page))));
        QEventLoop wait;
        QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
        wait.exec();
        received += reply->readAll().size();
        reply->deleteLater();
    }
    const double elapsed = threadCpuMilliseconds() - start;
    if (received == 0)
        std::printf("nothing received\n");
    return elapsed;
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> pages = filePages();
    // Before the app starts any thread: the child copies only this one.
    const bench::PeersProcess host([&pages](const bench::PeersProcess::Announce &announce) {
        LoopbackGitHub github(pages);
        announce({github.baseUrl()});
    });
    if (host.addresses().empty()) {
        std::fputs("the loopback host did not start\n", stderr);
        return 1;
    }
    const QString baseUrl = QString::fromStdString(host.addresses().front());
    size_t bytes = 0;
    for (const std::string &page : pages)
        bytes += page.size();

    QCoreApplication app(argc, argv);
    test::TempHome home;
    auto store = std::make_shared<MemoryCredentialStore>();
    const AccountConfig account(QStringLiteral("gh"), QStringLiteral("GitHub"),
                                ProviderType::github, QStringLiteral("token"));
    test::runTask(store->write(account.id(), account.token()));
    ConfigService::setCredentialStore(store);
    nlohmann::ordered_json config;
    config["accounts"] = nlohmann::ordered_json::array({account.toJson()});
    home.writeConfig(QByteArray::fromStdString(config.dump(2)));
    ReviewState::Options options;
    options.providerFactory = makeProviderFactory(baseUrl, baseUrl);
    options.pollInterval = std::chrono::hours(1);
    ReviewState review(std::move(options));
    while (review.isInitializing())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    const QDateTime created = QDateTime::currentDateTimeUtc().addDays(-1);
    const ReviewRequest request(1, QStringLiteral("Large change"), QStringLiteral("acme/api"),
                                QStringLiteral("dev"), created, created,
                                QStringLiteral("https://github.com/acme/api/pull/1"), {}, false, 0,
                                std::nullopt, false, ProviderType::github,
                                QStringLiteral("bbcd538c8e72b8c175046e27cc8f907076331401"));
    std::vector<double> opens;
    std::vector<double> openCpus;
    std::vector<double> closes;
    std::vector<double> floors;
    std::vector<double> networkFloors;
    QNetworkAccessManager floorManager;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMilliseconds();
        test::runTask(review.selectPr(request));
        openCpus.push_back(threadCpuMilliseconds() - cpuStart);
        opens.push_back(timer.nsecsElapsed() / 1e6);
        if (review.prFiles().size() != bench::fileCount) {
            std::printf("open failed: %s\n",
                        qPrintable(review.diffError().value_or(QStringLiteral("files missing"))));
            return 1;
        }
        const double closeStart = threadCpuMilliseconds();
        test::runTask(review.selectPr(std::nullopt));
        closes.push_back(threadCpuMilliseconds() - closeStart);
        floors.push_back(floorMilliseconds(pages));
        networkFloors.push_back(networkFloorMilliseconds(floorManager, baseUrl, int(pages.size())));
    }
    std::printf("files list: %d files, %d lines, %.1f MB of JSON\n", bench::fileCount,
                bench::totalLines, double(bytes) / 1e6);
    std::printf("pr open: %.1f\n", median(opens));
    std::printf("pr open ui cpu: %.1f\n", median(openCpus));
    std::printf("pr open floor: %.1f\n", median(floors));
    std::printf("pr open ratio: %.2f\n", median(openCpus) / median(floors));
    std::printf("pr open network floor: %.1f\n", median(networkFloors));
    std::printf("pr open ratio to both floors: %.2f\n",
                median(openCpus) / (median(floors) + median(networkFloors)));
    std::printf("pr close: %.1f\n", median(closes));
    return 0;
}
