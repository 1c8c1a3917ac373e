// A batch over 50 merge requests of a loopback GitLab, analysed by the loopback Ollama fake
// and each commented: the private memory the finished run leaves behind, per 10 entries. The
// peers run in a child process, so their logs and buffers do not count as the app's memory.
#include "models/account_config.h"
#include "peers_process.h"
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

using namespace quillbay;
using quillbay::test::FakeHttpServer;
using quillbay::test::FakeOllamaServer;
using quillbay::test::FakeResponse;
using Json = nlohmann::ordered_json;

namespace {

// Ties the whole run together: the GitLab fake lists this many merge requests, main waits until
// exactly this many are pending, the batch limit is raised to it, and the exit code compares the
// finished entries with it.
constexpr int requestCount = 50;

// Private (clean + dirty) memory of this process in KiB, from /proc.
qint64 privateKiB()
{
    QFile file(QStringLiteral("/proc/self/smaps_rollup"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    qint64 total = 0;
    // A line such as "Private_Dirty:   120 kB" is cut at the colon, trimmed and cut at the first
    // space, which leaves 120. Shared pages are left out, as they are not this process's own cost.
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:"))
            total += line.split(':').at(1).trimmed().split(' ').at(0).toLongLong();
    return total;
}

void serveGitLab(FakeHttpServer &server)
{
    Json requests = Json::array();
    // Every entry gets its own numbers and commit: iid 7 becomes id 1007 with a sha ending in 67.
    // No two entries of the list can be taken for the same request.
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
    // All merge requests share this one change. The extra pair of braces makes "changes" an array
    // holding a single object. The hunk header must agree with its body: three context lines on
    // the old side, and the same three plus one addition, so four, on the new side.
    const Json changes = {
        {"diff_refs", {{"base_sha", "b0"}, {"head_sha", "h1"}, {"start_sha", "b0"}}},
        {"changes",
         {{{"old_path", "src/app.go"},
           {"new_path", "src/app.go"},
           {"new_file", false},
           {"deleted_file", false},
           {"renamed_file", false},
           {"diff", "@@ -1,3 +1,4 @@\n package main\n+import \"os\"\n func main() {\n }\n"}}}}};
    // Path patterns are regular expressions, so one rule answers for all fifty iids.
    server.on("GET", "/api/v4/projects/.*/merge_requests/[0-9]+/changes",
              FakeResponse::json(changes.dump()));
    server.on("GET", "/api/v4/projects/.*/repository/files/.*",
              FakeResponse::json(R"({"content":"cGFja2FnZSBtYWluCg==","encoding":"base64"})"));
    server.on("POST", "/api/v4/projects/.*/notes", FakeResponse::json(R"({"id":1})", 201));
}

// Started before the app starts any thread.
void servePeers(const bench::PeersProcess::Announce &announce)
{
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
    // The order is a contract with main, which reads GitLab at index 0 and Ollama at index 1. Both
    // fakes are locals here and stop existing once this function returns.
    announce({gitlab.baseUrl().toStdString(), ollama.url().toStdString()});
}

} // namespace

int main(int argc, char *argv[])
{
    const bench::PeersProcess peers(servePeers);
    if (peers.addresses().size() != 2) {
        std::fputs("the loopback peers did not start\n", stderr);
        return 1;
    }
    const QString gitlabUrl = QString::fromStdString(peers.addresses().at(0));
    const QString ollamaUrl = QString::fromStdString(peers.addresses().at(1));
    QCoreApplication app(argc, argv);
    test::TempHome home;

    const AccountConfig account(QStringLiteral("gl"), QStringLiteral("Lab"), ProviderType::gitlab,
                                QStringLiteral("glpat-bench"), gitlabUrl);
    // Must come before the states below are constructed: neither the account nor the Ollama
    // address is passed to them as an argument, so they depend on what the home contains.
    home.writeAccountWithOllama(account, ollamaUrl);

    ReviewState::Options options;
    options.providerFactory = makeProviderFactory();
    // An hour is far longer than the run, so no periodic poll adds memory between the two
    // readings.
    options.pollInterval = std::chrono::hours(1);
    ReviewState review(std::move(options));
    OllamaState analysis;
    BatchReviewState batch;
    // Runs the event loop for up to 20 seconds. Starting earlier would build the queue from a
    // partial inbox or analyse without a model.
    if (!QTest::qWaitFor(
            [&] {
                return review.inbox().pendingReviews().size() == requestCount &&
                       analysis.available() && !analysis.loadingModels();
            },
            20000)) {
        std::fputs("the loopback peers did not answer\n", stderr);
        return 1;
    }
    // Set before the queue is built, so that the limit already covers all the requests.
    batch.setMaxPrs(requestCount);
    batch.buildQueue(review);
    QTest::qWait(500);
    // Read after the queue exists and the event loop has had half a second to settle, so the
    // difference covers what the run adds and not the start-up or the queue itself.
    const qint64 before = privateKiB();
    QCoro::waitFor(batch.start(&analysis, &review));
    QTest::qWait(1000); // the refreshes the comments started
    const qint64 after = privateKiB();

    int done = 0;
    // The comparison adds 1 for a finished entry and 0 for one in another status.
    for (const BatchPrResult &entry : batch.queue())
        done += entry.status == BatchPrStatus::done;
    std::printf("entries commented: %d of %d\n", done, requestCount);
    // A growth of 400 KiB over 50 entries gives 400 * 10 / 50 = 80.
    std::printf("private memory added per 10 entries: %.1f KB\n",
                double(after - before) * 10.0 / requestCount);
    // A run with unfinished entries fails, because its memory figure would describe less work than
    // it claims.
    return done == requestCount ? 0 : 1;
}
