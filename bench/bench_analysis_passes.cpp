// The analysis of the largest request a host allows (3,000 files, 100,000 diff lines) in
// passes against a loopback Ollama-shaped peer that logs every chat request: how many
// prompt tokens each diff token costs (headings, rules and repeated instructions), how
// many passes, how many file contents are fetched for context and how many of those
// reached the model, and how long planning the passes takes. The peer runs in a child
// process; its log is read after the run.
#include "large_pull_request.h"
#include "peers_process.h"
#include "state/analysis_plan.h"
#include "state/analysis_prompt.h"
#include "state/ollama_state.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace quillbay;
using Json = nlohmann::ordered_json;

namespace {

constexpr int planningRounds = 9;
const char *const separator = "\n\x1e\n"; // between logged prompts

std::string ndjsonAnswer(const std::vector<std::string> &pieces)
{
    std::string body;
    for (const std::string &piece : pieces)
        body +=
            Json{{"message", {{"role", "assistant"}, {"content", piece}}}, {"done", false}}.dump() +
            "\n";
    return body +
           Json{{"message", {{"role", "assistant"}, {"content", ""}}}, {"done", true}}.dump() +
           "\n";
}

// An Ollama-shaped peer: one model, no description, a short review for every chat request,
// whose prompt it appends to the log.
void servePeer(const std::string &logPath, const bench::PeersProcess::Announce &announce)
{
    httplib::Server server;
    std::mutex mutex;
    std::ofstream log(logPath, std::ios::binary);
    server.Get("/api/version", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(R"({"version":"0.6.5"})", "application/json");
    });
    server.Get("/api/tags", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(R"({"models":[{"name":"codellama:7b"}]})", "application/json");
    });
    server.Post("/api/chat", [&](const httplib::Request &request, httplib::Response &response) {
        const Json body = Json::parse(request.body, nullptr, false);
        {
            const std::lock_guard lock(mutex);
            log << body["messages"][0]["content"].get<std::string>() << separator;
            log.flush();
        }
        response.set_content(
            ndjsonAnswer({"`src/module1/file1.cpp:2` — ok 🟢\n", "VERDICT:APPROVE"}),
            "application/x-ndjson");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    announce({"http://127.0.0.1:" + std::to_string(port)});
    server.stop();
    serving.join();
}

QList<PrFile> largeRequest()
{
    QList<PrFile> files;
    files.reserve(bench::fileCount);
    for (int i = 0; i < bench::fileCount; ++i) {
        const int lines = bench::linesOfFile(i);
        const QString patch = QString::fromStdString(bench::makePatch(i, lines));
        files.append(PrFile(QStringLiteral("src/module%1/file%2.cpp").arg(i % 40).arg(i),
                            std::nullopt, QStringLiteral("modified"), lines / 3, lines / 3,
                            parsePatch(patch)));
    }
    return files;
}

double medianMs(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

QStringList loggedPrompts(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList prompts = QString::fromUtf8(file.readAll()).split(QString::fromLatin1(separator));
    prompts.removeAll(QString());
    return prompts;
}

QCoro::Task<std::optional<QString>> contentOf(int *fetched, QString path)
{
    ++*fetched;
    co_return QStringLiteral("// context-of ") + path + QStringLiteral("\nint unchanged = 0;\n");
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir logs;
    const QString logPath = logs.filePath(QStringLiteral("chat.log"));
    const std::string logFile = logPath.toStdString();
    const bench::PeersProcess peers(
        [&](const bench::PeersProcess::Announce &announce) { servePeer(logFile, announce); });
    if (peers.addresses().size() != 1) {
        std::fputs("the loopback peer did not start\n", stderr);
        return 1;
    }
    QCoreApplication app(argc, argv);
    test::TempHome home;
    home.writeConfig(QStringLiteral(R"({"ollama_enabled": true, "ollama_url": "%1"})")
                         .arg(QString::fromStdString(peers.addresses().front()))
                         .toUtf8());

    const QList<PrFile> files = largeRequest();
    // No head commit: nothing is cached, every run goes to the peer.
    const ReviewRequest pr(1, QStringLiteral("Large change"), QStringLiteral("acme/api"),
                           QStringLiteral("mara"), {}, {}, {}, {}, false, 0, std::nullopt, false,
                           ProviderType::github);

    // Planning, and its floor: one pass over every diff line that sums its length.
    std::vector<double> planning;
    std::vector<double> floor;
    int passes = 0;
    volatile qint64 sink = 0; // keeps the floor's sum from being optimised away
    for (int round = 0; round < planningRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        passes = int(AnalysisPlanner::plan(pr, files, "de", ContextBudget(), true).passes.size());
        planning.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        qint64 units = 0;
        for (const PrFile &file : files)
            for (const PrDiffLine &line : file.lines())
                units += line.content().size() + 2;
        floor.push_back(double(timer.nsecsElapsed()) / 1e6);
        sink = units;
    }

    OllamaState analysis;
    if (!QTest::qWaitFor([&] { return analysis.available() && !analysis.loadingModels(); },
                         20000)) {
        std::fputs("the loopback peer did not answer\n", stderr);
        return 1;
    }

    // Without file context: what the prompts add to the diff.
    QCoro::waitFor(analysis.analyze({}, files, pr));
    const QStringList withoutContext = loggedPrompts(logPath);
    qint64 promptTokens = 0;
    for (const QString &prompt : withoutContext)
        promptTokens += ContextBudget::tokens(prompt);
    QString diff;
    for (const PrFile &file : files)
        for (const PrDiffLine &line : file.lines())
            diff += AnalysisPrompt::diffLine(line);
    const qint64 diffTokens = ContextBudget::tokens(diff);
    const bool whole = analysis.coverage() && analysis.coverage()->isComplete();

    // With file context: fetched against sent.
    int fetched = 0;
    const ContentFetcher fetcher = [&fetched](QString path) {
        return contentOf(&fetched, std::move(path));
    };
    QCoro::waitFor(analysis.analyze(fetcher, files, pr));
    const QStringList all = loggedPrompts(logPath);
    const QString withContext = all.mid(withoutContext.size()).join(QLatin1Char('\n'));
    int sent = 0;
    for (const PrFile &file : files)
        sent += withContext.contains(QStringLiteral("// context-of ") + file.filename() +
                                     QLatin1Char('\n'));

    std::printf("prompt tokens per diff token: %.3f\n", double(promptTokens) / double(diffTokens));
    std::printf("floor (the diff alone): 1.000\n");
    std::printf("passes: %d\n", passes);
    std::printf("chat requests: %lld\n", static_cast<long long>(withoutContext.size()));
    std::printf("files fetched for context: %d\n", fetched);
    std::printf("files whose context was sent: %d\n", sent);
    std::printf("planning: %.1f ms\n", medianMs(planning));
    std::printf("planning floor (one pass summing line lengths): %.1f ms\n", medianMs(floor));
    std::printf("coverage: %s\n",
                analysis.coverage() ? qPrintable(analysis.coverage()->line()) : "none");
    return whole ? 0 : 1;
}
