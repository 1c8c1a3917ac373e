// A batch over 50 merge requests of a loopback GitLab, analysed by the loopback Ollama fake
// and each commented: the private memory the finished run leaves behind, per 10 entries. The
// peers run in a child process, so their logs and buffers do not count as the app's memory.
#include "models/account_config.h"
#include "state/batch_review_state.h"
#include "state/ollama_state.h"
#include "state/provider_factory.h"
#include "state/review_state.h"
#include "support/fake_http_server.h"
#include "support/fake_ollama_server.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

using namespace quillbay;
using quillbay::test::FakeHttpServer;
using quillbay::test::FakeOllamaServer;
using quillbay::test::FakeResponse;
using Json = nlohmann::ordered_json;

namespace {

constexpr int requestCount = 50;

// Private (clean + dirty) memory of this process in KiB, from /proc.
qint64 privateKiB()
{
    QFile file(QStringLiteral("/proc/self/smaps_rollup"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    qint64 total = 0;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:"))
            total += line.split(':').at(1).trimmed().split(' ').at(0).toLongLong();
    return total;
}

void serveGitLab(FakeHttpServer &server)
{
    Json requests = Json::array();
    for (int iid = 1; iid <= requestCount; ++iid)
        requests.push_back({{"id", 1000 + iid},
                            {"iid", iid},
                            {"project_id", 3},
                            {"title", "Change number " + std::to_string(iid)},
                            {"state", "opened"},
                            {"created_at", "2025-05-01T10:00:00Z"},
                            {"updated_at", "2025-05-02T10:00:00Z"},
                            {"author", {{"username", "jdoe"}}},
                            {"labels", Json::array()},
                            {"draft", false},
                            {"sha", "a1b2c3d4e5f6" + std::to_string(iid)},
                            {"web_url", "https://gitlab.example/acme/api/-/merge_requests/" +
                                            std::to_string(iid)}});
    server.on("GET", "/api/v4/user", FakeResponse::json(R"({"id":7,"username":"mara"})"));
    server.on("GET", "/api/v4/merge_requests", FakeResponse::json(requests.dump()));
    server.on("GET", "/api/v4/issues", FakeResponse::json("[]"));
    server.on("GET", "/api/v4/projects/.*/pipelines", FakeResponse::json("[]"));
    const Json changes = {
        {"diff_refs", {{"base_sha", "b0"}, {"head_sha", "h1"}, {"start_sha", "b0"}}},
        {"changes",
         {{{"old_path", "src/app.go"},
           {"new_path", "src/app.go"},
           {"new_file", false},
           {"deleted_file", false},
           {"renamed_file", false},
           {"diff", "@@ -1,3 +1,4 @@\n package main\n+import \"os\"\n func main() {\n }\n"}}}}};
    server.on("GET", "/api/v4/projects/.*/merge_requests/[0-9]+/changes",
              FakeResponse::json(changes.dump()));
    server.on("GET", "/api/v4/projects/.*/repository/files/.*",
              FakeResponse::json(R"({"content":"cGFja2FnZSBtYWluCg==","encoding":"base64"})"));
    server.on("POST", "/api/v4/projects/.*/notes", FakeResponse::json(R"({"id":1})", 201));
}

// The child process that serves the peers; ends with this object.
struct Peers
{
    Peers() = default;
    Peers(const Peers &) = delete;
    Peers &operator=(const Peers &) = delete;
    ~Peers()
    {
        if (process <= 0)
            return;
        close(stop);
        waitpid(process, nullptr, 0);
    }

    pid_t process = -1;
    int stop = -1;
    QString gitlabUrl;
    QString ollamaUrl;
};

std::string readLine(int fd)
{
    std::string line;
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

// Forks before the app starts any thread. The peers live until the pipe they wait on closes.
void startPeers(Peers &peers)
{
    int urls[2];
    int stop[2];
    if (pipe(urls) != 0 || pipe(stop) != 0)
        return;
    const pid_t child = fork();
    if (child == 0) {
        close(urls[0]);
        close(stop[1]);
        FakeHttpServer gitlab;
        serveGitLab(gitlab);
        FakeOllamaServer ollama;
        ollama.setReply(
            QStringLiteral("/api/chat"),
            FakeOllamaServer::Reply(
                200,
                FakeOllamaServer::chatAnswer(
                    {QStringLiteral("`src/app.go` — Import ungenutzt 🟡\n"),
                     QStringLiteral("Empfehlung: entfernen.\n"), QStringLiteral("VERDICT:REVIEW")}),
                {}, true));
        const std::string told =
            gitlab.baseUrl().toStdString() + "\n" + ollama.url().toStdString() + "\n";
        if (write(urls[1], told.data(), told.size()) == ssize_t(told.size())) {
            char ignored = 0;
            while (read(stop[0], &ignored, 1) > 0) {
            }
        }
        _exit(0);
    }
    close(urls[1]);
    close(stop[0]);
    peers.process = child;
    peers.stop = stop[1];
    peers.gitlabUrl = QString::fromStdString(readLine(urls[0]));
    peers.ollamaUrl = QString::fromStdString(readLine(urls[0]));
    close(urls[0]);
}

} // namespace

int main(int argc, char *argv[])
{
    Peers peers;
    startPeers(peers);
    if (peers.process <= 0 || peers.gitlabUrl.isEmpty() || peers.ollamaUrl.isEmpty()) {
        std::fputs("the loopback peers did not start\n", stderr);
        return 1;
    }
    QCoreApplication app(argc, argv);
    test::TempHome home;

    const AccountConfig account(QStringLiteral("gl"), QStringLiteral("Lab"), ProviderType::gitlab,
                                QStringLiteral("glpat-bench"), peers.gitlabUrl);
    home.writeAccountWithOllama(account, peers.ollamaUrl);

    ReviewState::Options options;
    options.providerFactory = makeProviderFactory();
    options.pollInterval = std::chrono::hours(1);
    ReviewState review(std::move(options));
    OllamaState analysis;
    BatchReviewState batch;
    if (!QTest::qWaitFor(
            [&] {
                return review.inbox().pendingReviews().size() == requestCount &&
                       analysis.available() && !analysis.loadingModels();
            },
            20000)) {
        std::fputs("the loopback peers did not answer\n", stderr);
        return 1;
    }
    batch.setMaxPrs(requestCount);
    batch.buildQueue(review);
    QTest::qWait(500);
    const qint64 before = privateKiB();
    QCoro::waitFor(batch.start(&analysis, &review));
    QTest::qWait(1000); // the refreshes the comments started
    const qint64 after = privateKiB();

    int done = 0;
    for (const BatchPrResult &entry : batch.queue())
        done += entry.status == BatchPrStatus::done;
    std::printf("entries commented: %d of %d\n", done, requestCount);
    std::printf("private memory added per 10 entries: %.1f KB\n",
                double(after - before) * 10.0 / requestCount);
    return done == requestCount ? 0 : 1;
}
