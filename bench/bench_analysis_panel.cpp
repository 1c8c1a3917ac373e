// The analysis panel on screen while the loopback Ollama fake streams 6,000 characters in
// 2,000 pieces: the main-thread time each piece costs the panel, layout and paint included,
// and whether that cost grows with the text.
#include "models/account_config.h"
#include "state/batch_review_state.h"
#include "state/locale_state.h"
#include "state/ollama_state.h"
#include "state/provider_factory.h"
#include "state/review_state.h"
#include "state/state_context.h"
#include "state/training_state.h"
#include "support/fake_ollama_server.h"
#include "support/logged_demo_host.h"
#include "support/temp_home.h"
#include "ui/analysis/analysis_area.h"
#include "ui/analysis/analysis_text_view.h"
#include "ui/analysis/ollama_panel_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <numeric>
#include <vector>

using namespace quillbay;
using quillbay::test::FakeOllamaServer;

namespace {

constexpr int pieceCount = 2000;
constexpr int pieceLength = 3;
constexpr int window = 200;

// "0000 0001 0002 …": text without repeats, so the model's answer is never cut short.
QStringList answerPieces()
{
    QString text;
    for (int i = 0; text.size() < pieceCount * pieceLength; ++i)
        text += QStringLiteral("%1 ").arg(i, 4, 10, QLatin1Char('0'));
    QStringList pieces;
    for (int i = 0; i < pieceCount; ++i)
        pieces.append(text.mid(i * pieceLength, pieceLength));
    return pieces;
}

double mean(std::vector<qint64>::const_iterator from, std::vector<qint64>::const_iterator to)
{
    return double(std::accumulate(from, to, qint64(0))) / double(std::distance(from, to));
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    test::TempHome home;
    // The analysed request is the selected one, so the panel shows its text as it grows.
    test::LoggedDemoHost host;
    FakeOllamaServer ollama;
    ollama.setReply(
        QStringLiteral("/api/chat"),
        FakeOllamaServer::Reply(200, FakeOllamaServer::chatAnswer(answerPieces()), {}, true));
    const AccountConfig account(QStringLiteral("gh"), QStringLiteral("Work"), ProviderType::github,
                                QStringLiteral("demo-token"));
    home.writeAccountWithOllama(account, ollama.url());

    StateContext context;
    context.registerState<LocaleState>(
        [](StateContext &) { return std::make_unique<LocaleState>(); });
    const QString base = host.base();
    context.registerState<ReviewState>([base](StateContext &) {
        ReviewState::Options options;
        options.providerFactory = makeProviderFactory(base, base);
        options.pollInterval = std::chrono::hours(1);
        return std::make_unique<ReviewState>(std::move(options));
    });
    context.registerState<BatchReviewState>(
        [](StateContext &) { return std::make_unique<BatchReviewState>(); });
    context.registerState<OllamaState>(
        [](StateContext &) { return std::make_unique<OllamaState>(); });
    context.registerState<TrainingState>(
        [](StateContext &) { return std::make_unique<TrainingState>(); });
    ReviewState &review = context.get<ReviewState>();
    OllamaState &analysis = context.get<OllamaState>();
    if (!QTest::qWaitFor([&] {
            return !review.inbox().pendingReviews().isEmpty() && analysis.available() &&
                   !analysis.loadingModels();
        })) {
        std::fputs("the loopback peers did not answer\n", stderr);
        return 1;
    }
    QCoro::waitFor(review.selectPr(review.inbox().pendingReviews().first()));

    // Connected before the panel: starts the clock of each notification.
    QElapsedTimer clock;
    const auto startClock = [&] {
        clock.start();
    };
    QObject::connect(&analysis, &OllamaState::changed, startClock);
    QObject::connect(&analysis, &OllamaState::textGrew, startClock);
    OllamaPanelWidget panel(context);
    panel.resize(380, 640);
    panel.show();
    if (!QTest::qWaitForWindowExposed(&panel))
        return 1;
    QObjectList panelObjects = panel.findChildren<QObject *>();
    panelObjects.append(&panel);
    // Connected after the panel: does now what the piece left for later in the panel (calls
    // queued to its widgets, layout, painting what it marked dirty), as the next frame would,
    // and stops the clock.
    std::vector<qint64> costs;
    qsizetype lastLength = 0;
    const auto finishPiece = [&] {
        for (QObject *object : qAsConst(panelObjects))
            QCoreApplication::sendPostedEvents(object, 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(&panel, QEvent::UpdateRequest);
        if (analysis.analyzing() && analysis.analysisText().size() > lastLength) {
            lastLength = analysis.analysisText().size();
            costs.push_back(clock.nsecsElapsed());
        }
    };
    QObject::connect(&analysis, &OllamaState::changed, finishPiece);
    QObject::connect(&analysis, &OllamaState::textGrew, finishPiece);

    // The cache of the fresh home is empty: the answer streams in full.
    QCoro::waitFor(analysis.analyze({}, {}, *review.selectedPr()));
    if (panel.area()->shown() != AnalysisArea::Shown::text ||
        panel.area()->textView()->shownText() != analysis.analysisText()) {
        std::fputs("the panel did not show the streamed text\n", stderr);
        return 1;
    }
    if (int(costs.size()) < 2 * window) {
        std::fprintf(stderr, "only %zu pieces arrived\n", costs.size());
        return 1;
    }
    const double perPiece = mean(costs.cbegin(), costs.cend()) / 1000.0;
    const double ratio =
        mean(costs.cend() - window, costs.cend()) / mean(costs.cbegin(), costs.cbegin() + window);
    std::printf("pieces: %zu\n", costs.size());
    std::printf("ui cost per piece: %.1f\n", perPiece);
    std::printf("last/first: %.2f\n", ratio);
    return 0;
}
