// The analysis stream at its longest: an answer of up to 6,000 characters delivered one
// character per NDJSON line (1-token pieces) from a loopback Ollama peer, through the
// client's line reading and the analysis state's per-piece work (critical mark, length
// stop, repetition check, notification to a listener that reads the text). Reports the
// UI thread's CPU time per piece; the complexity fit shows whether it grows linearly.
// The wall time of each run also holds the fixed 80 ms pause before the prompt.

#include "state/ollama_state.h"
#include "support/fake_ollama_server.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QObject>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

namespace {

using namespace quillbay;

// "0000 0001 …": no stretch repeats, so the repetition check runs on every piece.
QString answerOf(int length)
{
    QString text;
    for (int i = 0; text.size() < length; ++i)
        text += QStringLiteral("%1 ").arg(i, 4, 10, QLatin1Char('0'));
    return text.left(length);
}

void streamPieces(benchmark::State &bench)
{
    const int pieces = int(bench.range(0));
    test::TempHome home;
    test::FakeOllamaServer server;
    home.writeConfig(QStringLiteral(R"({"ollama_enabled": true, "ollama_url": "%1"})")
                         .arg(server.url())
                         .toUtf8());
    QStringList tokens;
    for (QChar c : answerOf(pieces))
        tokens.append(QString(c));
    server.setReply(QStringLiteral("/api/chat"), {200, test::FakeOllamaServer::chatAnswer(tokens)});

    OllamaState state;
    while (!(state.available() && !state.loadingModels()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    qsizetype seen = 0;
    const auto look = [&] {
        seen += state.analysisText().size();
    };
    QObject::connect(&state, &OllamaState::changed, look);
    QObject::connect(&state, &OllamaState::textGrew, look);
    // Without a head commit nothing is cached, so every iteration streams.
    const ReviewRequest pr(1, QStringLiteral("Bench"), QStringLiteral("acme/api"),
                           QStringLiteral("mara"), {}, {}, {}, {}, false, 0, std::nullopt, false,
                           ProviderType::github);
    for (auto _ : bench) {
        QCoro::waitFor(state.analyze({}, {}, pr));
        if (state.error() || state.analysisText().size() < pieces - 1)
            bench.SkipWithError("the analysis did not stream the whole answer");
    }
    benchmark::DoNotOptimize(seen);
    bench.SetComplexityN(pieces);
    bench.counters["per_piece"] =
        benchmark::Counter(double(pieces), benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(streamPieces)
    ->Arg(750)
    ->Arg(1500)
    ->Arg(3000)
    ->Arg(6000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
