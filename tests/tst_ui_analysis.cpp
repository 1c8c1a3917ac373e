/*
 * Drives the Ollama panel, its settings dialog, the findings view and the batch panel with
 * simulated clicks and keys, and compares what the widgets show with what the states hold. Apart
 * from the model name test, the tests build a Fixture, which writes a config into a temporary
 * home, registers the states and waits until they have settled. A test then sets the scripted
 * answer, selects a request, starts a run and waits on the Qt event loop for its effects. Replies
 * can be held part way and released later, which keeps a run in progress while its intermediate
 * display is checked.
 */
#include "models/account_config.h"
#include "services/analysis_cache_service.h"
#include "services/config_service.h"
#include "services/memory_credential_store.h"
#include "state/batch_review_state.h"
#include "state/locale_state.h"
#include "state/ollama_state.h"
#include "state/provider_factory.h"
#include "state/review_state.h"
#include "state/state_context.h"
#include "state/training_state.h"
#include "support/fake_ollama_server.h"
#include "support/logged_demo_host.h"
#include "support/run_task.h"
#include "support/scripted_provider_pool.h"
#include "support/temp_home.h"
#include "ui/analysis/analysis_area.h"
#include "ui/analysis/analysis_findings_view.h"
#include "ui/analysis/analysis_text_view.h"
#include "ui/analysis/ollama_panel_widget.h"
#include "ui/analysis/ollama_settings_dialog.h"
#include "ui/batch/batch_queue_view.h"
#include "ui/batch/batch_review_panel.h"
#include "ui/reviews/diff_list_model.h"
#include "ui/reviews/diff_list_view.h"
#include "ui/reviews/diff_viewer_widget.h"
#include "ui/reviews/inline_comment_form.h"
#include "ui/reviews/viewer_wiring.h"
#include "ui/widgets/thin_progress_bar.h"
#include "ui/widgets/widget_kit.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <memory>

#include <qcoro/qcorotimer.h>

#include <nlohmann/json.hpp>

using namespace quillbay;
using quillbay::test::runTask;
using namespace std::chrono_literals;
using quillbay::test::FakeOllamaServer;
using quillbay::test::LoggedDemoHost;
using quillbay::test::TempHome;
using Reply = FakeOllamaServer::Reply;
using Json = nlohmann::ordered_json;

namespace {

// The window's states over the demo host (one GitHub account, unless none) and a fake Ollama.
struct Fixture
{
    // factory: the hosting clients (the real ones against the demo host unless given), with
    // that many pending requests.
    explicit Fixture(bool withAccount = true, bool ollamaUp = true, bool enabled = true,
                     ProviderFactory factory = {}, int pending = 6)
    {
        // The store is filled and the config file written before a state is registered further
        // down, so a state finds both in place however early the context creates it.
        auto store = std::make_shared<MemoryCredentialStore>();
        Json config;
        config["accounts"] = Json::array();
        if (withAccount) {
            const AccountConfig github(QStringLiteral("gh"), QStringLiteral("Work"),
                                       ProviderType::github, QStringLiteral("demo-token"));
            // The token goes into the store under the account's id, and runTask waits for the
            // write, so it is there before the account is listed in the config.
            runTask(store->write(github.id(), github.token()));
            config["accounts"].push_back(github.toJson());
        }
        ConfigService::setCredentialStore(store);
        config["ollama_enabled"] = enabled;
        // With ollamaUp false the address is one where no server is expected to answer, so the
        // availability check fails. The fake server runs all the same, which lets a test switch to
        // its address later.
        config["ollama_url"] = ollamaUp ? ollama.url().toStdString() : "http://127.0.0.1:9";
        config["ollama_model"] = "codellama:7b";
        home.writeConfig(QByteArray::fromStdString(config.dump(2)));

        const QString base = host.base();
        if (!factory)
            factory = makeProviderFactory(base, base);
        context.registerState<LocaleState>(
            [](StateContext &) { return std::make_unique<LocaleState>(); });
        // The factory is captured by value because the context keeps this function beyond the
        // constructor, where the parameter no longer exists.
        context.registerState<ReviewState>([factory](StateContext &) {
            ReviewState::Options options;
            options.providerFactory = factory;
            // An hour is far longer than a test lasts, so no periodic poll changes the inbox
            // between two checks.
            options.pollInterval = std::chrono::hours(1);
            return std::make_unique<ReviewState>(std::move(options));
        });
        context.registerState<BatchReviewState>([](StateContext &) {
            return std::make_unique<BatchReviewState>();
        });
        context.registerState<OllamaState>([](StateContext &) {
            return std::make_unique<OllamaState>();
        });
        context.registerState<TrainingState>([](StateContext &) {
            return std::make_unique<TrainingState>();
        });
        // The default answer has one red finding and a reject verdict. It is in place before the
        // wait below, and tests that need another one replace it before they start a run.
        answer({QStringLiteral("`main.go` — Token aus der URL 🔴\n"), QStringLiteral("Details.\n"),
                QStringLiteral("VERDICT:REJECT")});
        // Without an account the inbox is not looked at. With one, its size must equal the pending
        // argument exactly, so a test with its own factory has to pass the matching number. A
        // server that is down also ends the wait, once its check is over. Running out of time
        // prints a warning and lets the test go on to its own checks.
        if (!QTest::qWaitFor([&] {
                return (!withAccount || review().inbox().pendingReviews().size() == pending) &&
                       !analysis().checking() && !analysis().loadingModels();
            }))
            qWarning("fixture did not get ready");
    }

    ReviewState &review() { return context.get<ReviewState>(); }
    OllamaState &analysis() { return context.get<OllamaState>(); }
    BatchReviewState &batch() { return context.get<BatchReviewState>(); }

    // Turns the pieces into one streamed chat reply. holdAt is an offset in bytes into the body at
    // which the reply waits for ollama.release(); with 1 hardly anything arrives before that, and
    // -1 holds nothing.
    void answer(const QStringList &pieces, qsizetype holdAt = -1)
    {
        ollama.setReply(QStringLiteral("/api/chat"),
                        Reply(200, FakeOllamaServer::chatAnswer(pieces), {}, true, 0, holdAt));
    }

    // Returns when the selection has finished, so callers can read the request's files on the next
    // line. The index must be below the number of pending requests, since at() does not accept one
    // out of range.
    void select(int index) { runTask(review().selectPr(review().inbox().pendingReviews().at(index))); }

    // A picture of the widget for people to look at, when QUILLBAY_VIEW_SHOTS names a folder.
    static void shoot(QWidget &widget, const QString &name)
    {
        // Without the variable nothing is waited for or written. The checks of a test must
        // therefore not rely on the 50 ms that pass here when it is set.
        const QString folder = qEnvironmentVariable("QUILLBAY_VIEW_SHOTS");
        if (folder.isEmpty())
            return;
        QTest::qWait(50); // pending layout first
        widget.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // context goes while both servers and the temporary home its states were set up with still
    // exist.
    TempHome home;
    LoggedDemoHost host;
    FakeOllamaServer ollama;
    StateContext context;
};

// File contents that arrive only when released, two at a time. The counts are shared with
// the fetches, which may still wait after the test has ended.
struct GatedContents
{
    // Both numbers are totals since the start, not steps. Raising released from 2 to 4 lets two
    // more contents through, not four.
    struct Gate
    {
        int released = 0;
        int answered = 0;
    };
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();

    OllamaState::ContentFetcher fetcher()
    {
        // The lambda is not a coroutine itself but hands the gate to one as a parameter.
        // Parameters are kept in the coroutine's frame, while captures would be gone if the lambda
        // were destroyed during a wait.
        return [gate = gate](QString path) {
            return fetch(gate, std::move(path));
        };
    }

    static QCoro::Task<std::optional<QString>> fetch(std::shared_ptr<Gate> gate, QString path)
    {
        // With released at 2, the first two fetches pass and raise answered to 2; the third finds
        // 2 >= 2 and looks again every 5 ms. Nothing suspends between the last look and the
        // increment, so on one event loop two fetches cannot take the same place.
        while (gate->answered >= gate->released)
            co_await QCoro::sleepFor(5ms);
        ++gate->answered;
        co_return QStringLiteral("package main // ") + path;
    }
};

} // namespace

class AnalysisViewsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs these slots in the order of their declaration, and modelNames once for each row
    // that modelNames_data adds.
    void modelNames_data();
    void modelNames();
    void serverDownShowsStatusPane();
    void noModelsKeepsAnalyzeGrey();
    void staleAnalysisAndCacheBadge();
    void progressCountsAndCriticalBanner();
    void streamedTextStaysWholeWhenWrapped();
    void settingsDialogIgnoresEmptyAddress();
    void batchPanelNotices();
    void batchPanelRunAndSummary();
    void batchStartDoubleClickedStartsOnce();
    void runKeepsItsRequestWhenTheSelectionMoves();
    void findingLeadsToItsLineAndAPrefilledComment();
    void coverageShownAndMissingFilesOnDemand();
};

void AnalysisViewsTest::modelNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("22 whole") << "deepseek-coder:6.7b-q4"
                              << "deepseek-coder:6.7b-q4";
    // The longest name shown whole has 22 characters. One character more, and the first 20 remain
    // with an ellipsis, 21 in all.
    QTest::newRow("23 cut") << "deepseek-coder:6.7b-q4K" << QStringLiteral("deepseek-coder:6.7b-…");
}

void AnalysisViewsTest::modelNames()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(OllamaPanelWidget::shownModelName(name), shown);
}

void AnalysisViewsTest::serverDownShowsStatusPane()
{
    // The second argument makes the configured server unreachable while the account stays usable.
    Fixture f(true, false);
    OllamaPanelWidget panel(f.context);
    panel.resize(360, 560);
    panel.show();
    // A child widget counts as visible only when its window is shown too, so show() has to come
    // before checks like this one.
    QVERIFY(panel.statusPane()->isVisible());
    QVERIFY(panel.statusMessage()->text().startsWith("Ollama nicht erreichbar unter "));
    QCOMPARE(panel.statusAddressField()->text(), QStringLiteral("http://127.0.0.1:9"));
    Fixture::shoot(panel, "panel-server-down");

    // The address field takes the settings rule: trimmed, empty changes nothing.
    panel.statusAddressField()->setText("   ");
    QTest::keyClick(panel.statusAddressField(), Qt::Key_Return);
    QCOMPARE(f.analysis().baseUrl(), QStringLiteral("http://127.0.0.1:9"));
    // The valid address is padded to show that the spaces are dropped before it is stored.
    // Accepting it also leads to a new check of the server, whose result arrives later; hence the
    // waiting checks for availability and for the pane to go away.
    panel.statusAddressField()->setText("  " + f.ollama.url() + "  ");
    QTest::keyClick(panel.statusAddressField(), Qt::Key_Return);
    QTRY_VERIFY(f.analysis().available());
    QCOMPARE(f.analysis().baseUrl(), f.ollama.url());
    QTRY_VERIFY(!panel.statusPane()->isVisible());
}

void AnalysisViewsTest::noModelsKeepsAnalyzeGrey()
{
    Fixture f;
    // The fixture has already loaded the usual models, so the empty list takes effect only when
    // availability and models are asked for again. Both are done before the panel is built, which
    // then starts out from the empty list.
    f.ollama.setReply(QStringLiteral("/api/tags"), Reply(200, R"({"models":[]})"));
    runTask(f.analysis().checkAvailability());
    runTask(f.analysis().loadModels());
    f.select(0);
    OllamaPanelWidget panel(f.context);
    panel.show();
    QVERIFY(!panel.modelSelector()->isVisible());
    // The server answers here, so this is the error of an empty model list in the analysis area,
    // not the status pane of a server that is down.
    QCOMPARE(panel.area()->shown(), AnalysisArea::Shown::error);
    QVERIFY(panel.area()->errorLabel()->text().startsWith("Keine Modelle gefunden"));
}

void AnalysisViewsTest::staleAnalysisAndCacheBadge()
{
    Fixture f;
    OllamaPanelWidget panel(f.context);
    panel.resize(380, 600);
    panel.show();
    QVERIFY(!panel.canAnalyze()); // nothing selected
    QCOMPARE(panel.analyzeButton()->text(), QStringLiteral("Analysieren"));
    Fixture::shoot(panel, "panel-idle");

    f.select(0);
    QVERIFY(panel.canAnalyze());
    QTest::mouseClick(panel.analyzeButton(), Qt::LeftButton);
    // Waiting for the start first matters: analyzing() is also false before a run begins, so
    // waiting for the end alone could pass too early.
    QTRY_VERIFY(f.analysis().analyzing());
    QTRY_VERIFY(!f.analysis().analyzing());
    QCOMPARE(panel.area()->shown(), AnalysisArea::Shown::text);
    QVERIFY(panel.verdictChip()->isVisible());
    QCOMPARE(panel.verdictChip()->text(), QStringLiteral("✗ Reject"));
    QVERIFY(!panel.cacheBadge()->isVisible());
    QCOMPARE(panel.analyzeButton()->text(), QStringLiteral("Neu analysieren"));
    Fixture::shoot(panel, "panel-verdict");

    // Another request: the old analysis is stale, not gone.
    f.select(1);
    QCOMPARE(panel.area()->shown(), AnalysisArea::Shown::placeholder);
    QCOMPARE(panel.analyzeButton()->text(), QStringLiteral("Analysieren"));
    QVERIFY(!panel.verdictChip()->isVisible());
    f.select(0);
    // The text returns without a new run, because the state still holds the analysis of the first
    // request while another one is selected.
    QCOMPARE(panel.area()->shown(), AnalysisArea::Shown::text);
    QVERIFY(panel.verdictChip()->isVisible());

    QTest::mouseClick(panel.analyzeButton(), Qt::LeftButton);
    QTRY_VERIFY(panel.cacheBadge()->isVisible());
    // Two presses but one chat request: the second result came from the cache, as the badge says.
    QCOMPARE(f.ollama.requestsTo(QStringLiteral("/api/chat")).size(), 1);
}

void AnalysisViewsTest::progressCountsAndCriticalBanner()
{
    Fixture f;
    const QByteArray body =
        FakeOllamaServer::chatAnswer({"`a.go` — Befund 🔴\n", "mehr Text\n", "VERDICT:REJECT"});
    // The reply is held just after the first raw line break of the body. Breaks inside a piece are
    // escaped in JSON, so this one ends the first object of the stream: the red finding arrives,
    // the rest waits.
    f.ollama.setReply("/api/chat", Reply(200, body, {}, true, 0, body.indexOf('\n') + 1));
    OllamaPanelWidget panel(f.context);
    panel.resize(380, 600);
    panel.show();
    f.select(0);
    // Five files, but the removed one has no new content to read, so the progress counts to 4.
    // With two contents released the label ends in "(2 / 4)" and the bar stands at 0.5.
    const QList<PrFile> files{
        PrFile("a.go", std::nullopt, "modified", 1, 0, {}),
        PrFile("b.go", std::nullopt, "modified", 1, 0, {}),
        PrFile("c.go", std::nullopt, "added", 1, 0, {}),
        PrFile("d.go", std::nullopt, "modified", 1, 0, {}),
        PrFile("old.go", std::nullopt, "removed", 0, 1, {}),
    };
    GatedContents contents;
    contents.gate->released = 2;
    bool ended = false;
    // The run is started without waiting for it, since runTask would return only at its end and
    // the stages in between could not be checked. The callback is bound to the panel and sets the
    // flag the last wait looks at.
    QCoro::connect(f.analysis().analyze(contents.fetcher(), files, *f.review().selectedPr()),
                   &panel, [&](const AnalysisOutcome &) { ended = true; });
    QTRY_COMPARE(f.analysis().filesLoaded(), 2);
    QCOMPARE(panel.area()->shown(), AnalysisArea::Shown::progress);
    QVERIFY(panel.area()->stepLabel(0)->text().endsWith("(2 / 4)"));
    QCOMPARE(panel.area()->fileProgress()->fraction(), 0.5);
    QVERIFY(panel.cancelButton()->isVisible());
    Fixture::shoot(panel, "panel-progress");

    // Four contents are all the run needs, so it moves on to the chat request. The part of the
    // answer that is not held then raises the critical prompt while text is still being generated.
    contents.gate->released = 4;
    QTRY_VERIFY(f.analysis().showCriticalPrompt());
    QCOMPARE(panel.area()->shown(), AnalysisArea::Shown::text);
    QTRY_VERIFY(panel.area()->banner()->isVisible());
    QVERIFY(panel.area()->textView()->isGenerating());
    QTest::qWait(250);
    Fixture::shoot(panel, "panel-critical");
    f.analysis().dismissCriticalPrompt();
    QVERIFY(!panel.area()->isBannerOpen());
    // The run cannot end while the reply is held, so the release has to come before the wait for
    // its end.
    f.ollama.release();
    QTRY_VERIFY(ended);
    QCOMPARE(panel.area()->textView()->shownText(), f.analysis().analysisText());
}

void AnalysisViewsTest::streamedTextStaysWholeWhenWrapped()
{
    Fixture f;
    // Long paragraphs in small pieces, cut inside words, with breaks and an empty line.
    QString answer;
    for (int i = 0; i < 240; ++i)
        answer += QStringLiteral("Wort%1 ").arg(i) +
                  (i % 60 == 59 ? QStringLiteral("\n") : QString()) +
                  (i == 119 ? QStringLiteral("\n") : QString());
    QStringList pieces;
    // The 240 words and 5 breaks make 1815 characters, which gives 454 pieces, the last one
    // shorter than 4. Words 59, 119, 179 and 239 end a paragraph, and the second break after word
    // 119 makes the empty line.
    for (qsizetype at = 0; at < answer.size(); at += 4)
        pieces.append(answer.mid(at, 4));
    f.answer(pieces);
    OllamaPanelWidget panel(f.context);
    panel.resize(300, 400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    f.select(0);
    AnalysisTextView *view = panel.area()->textView();
    int checked = 0;
    QStringList mismatches;
    // Qt calls direct slots in the order they were connected, so this one runs after those the
    // panel connected when it was built. Differences are collected because a failing QCOMPARE in
    // here would leave just the lambda, not the test.
    connect(&f.analysis(), &OllamaState::textGrew, this, [&] {
        ++checked;
        if (view->shownText() != f.analysis().analysisText())
            mismatches.append(f.analysis().analysisText().right(20));
        // The view must also follow the text: after each growth the scroll bar has to stand at its
        // end.
        if (view->verticalScrollBar()->value() != view->verticalScrollBar()->maximum())
            mismatches.append(QStringLiteral("not at the end"));
    });
    runTask(f.analysis().analyze({}, {}, *f.review().selectedPr()));
    // Shows that the text really grew in many steps, leaving room for pieces that arrive together.
    // Without it an empty list of mismatches could mean that the check hardly ran.
    QVERIFY(checked > 200);
    QCOMPARE(mismatches, QStringList());
    const QString whole = f.analysis().analysisText();
    QCOMPARE(view->shownText(), whole);
    // Wrapped: more lines on screen than the text has paragraphs.
    QVERIFY(view->document()->blockCount() > whole.count(QLatin1Char('\n')) + 10);

    // Copying gives the text as written, without the breaks of the wrapping.
    view->selectAll();
    // The view breaks lines by adding blocks to its document, and a plain copy would turn those
    // into line breaks. The clipboard must hold just the breaks of the analysis text.
    view->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), whole);

    // A wider view wraps again, to fewer lines, and still shows the whole text.
    const int narrowLines = view->document()->blockCount();
    panel.resize(600, 400);
    QTRY_VERIFY(view->document()->blockCount() < narrowLines);
    QCOMPARE(view->shownText(), whole);
}

void AnalysisViewsTest::settingsDialogIgnoresEmptyAddress()
{
    Fixture f;
    const QString before = f.analysis().baseUrl();
    OllamaSettingsDialog dialog(f.analysis(), f.context.get<LocaleState>());
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Ollama-Server"));
    QCOMPARE(dialog.addressField()->text(), before);
    // Code sent to another machine over plain http is warned about under the field.
    dialog.addressField()->setText("http://192.168.1.50:11434");
    QVERIFY(dialog.addressWarningText().startsWith(QStringLiteral("⚠ Unverschlüsselt")));
    // Plain http to this machine does not leave it, so the warning has to disappear again.
    dialog.addressField()->setText("http://localhost:11434");
    QCOMPARE(dialog.addressWarningText(), QString());
    // Return on a blank field closes the dialog like a normal confirmation, but the address stays
    // as it was.
    dialog.addressField()->setText("  ");
    QTest::keyClick(dialog.addressField(), Qt::Key_Return);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(f.analysis().baseUrl(), before);
}

void AnalysisViewsTest::batchPanelNotices()
{
    {
        // Without an account there is nothing to filter: the click leaves the filter off, the
        // queue stays empty and the button counts 0.
        Fixture f(false);
        BatchReviewPanel panel(f.context);
        panel.show();
        QTest::mouseClick(panel.noApprovalToggle(), Qt::LeftButton);
        QVERIFY(!f.batch().noApprovalOnly());
        QVERIFY(!panel.canStart());
        QCOMPARE(panel.startButton()->text(), QStringLiteral("0 PRs analysieren"));
    }
    {
        // With the analysis switched off in the config a queue can still be loaded, but not
        // started.
        Fixture f(true, true, false);
        BatchReviewPanel panel(f.context);
        panel.show();
        QCOMPARE(panel.aiNotice()->text(), f.context.get<LocaleState>().strings().aiDisabled);
        QTest::mouseClick(panel.loadButton(), Qt::LeftButton);
        QVERIFY(f.batch().hasQueue());
        QVERIFY(!panel.canStart());
    }
    {
        // Enabled but unreachable gets a notice of its own, different from the one for a disabled
        // analysis.
        Fixture f(true, false);
        BatchReviewPanel panel(f.context);
        panel.show();
        QCOMPARE(panel.aiNotice()->text(), f.context.get<LocaleState>().strings().aiUnreachable);
    }
}

void AnalysisViewsTest::batchPanelRunAndSummary()
{
    Fixture f;
    runTask(f.context.get<LocaleState>().setLocale(QStringLiteral("en")));
    BatchReviewPanel panel(f.context);
    panel.resize(420, 640);
    panel.show();
    // A filter change loads the queue at once.
    QTest::mouseClick(panel.noApprovalToggle(), Qt::LeftButton);
    QCOMPARE(f.batch().queue().size(), 6);
    QCOMPARE(panel.startButton()->text(), QStringLiteral("Analyze 6 PRs"));
    // Entries 4 and 5 (the locked draft, whose posts the host refuses) are left out by a
    // click on their rows.
    QTest::mouseClick(panel.queueView(), Qt::LeftButton, {}, QPoint(40, 4 * 58 + 20));
    // Rows are 58 pixels high here, so y = 4 * 58 + 20 = 252 falls 20 pixels into row 4 and y =
    // 310 as far into row 5. Two of six entries drop out, and four stay selected.
    QTest::mouseClick(panel.queueView(), Qt::LeftButton, {}, QPoint(40, 5 * 58 + 20));
    QCOMPARE(f.batch().selectedCount(), 4);
    Fixture::shoot(panel, "batch-queue-en");
    // Posting the review of entry 1 will fail. That entry is still selected, so the run is to end
    // with 3 commented and 1 error.
    f.host.failPaths("/repos/.*/pulls/" + std::to_string(f.batch().queue().at(1).pr.number()) +
                     "/reviews");

    bool sawRunning = false;
    // The signal comes many times during a run; the flag limits the checks to the first one that
    // finds it running. The test looks at the flag again at the end, since these checks would
    // otherwise pass unnoticed if they were never reached.
    QObject::connect(&f.batch(), &BatchReviewState::changed, &panel, [&] {
        if (!f.batch().isRunning() || sawRunning)
            return;
        sawRunning = true;
        QVERIFY(!panel.loadButton()->isVisible());
        QVERIFY(!panel.maxPicker()->isEnabled());
        QVERIFY(!panel.binButton()->isVisible());
        QCOMPARE(panel.startButton()->text(), QStringLiteral("Cancel"));
    });
    // The first answer waits, so the run is surely in progress while the stop button's ring
    // is watched turning.
    f.answer({QStringLiteral("`main.go` — Token aus der URL 🔴\n"), QStringLiteral("Details.\n"),
              QStringLiteral("VERDICT:REJECT")},
             1);
    QTest::mouseClick(panel.startButton(), Qt::LeftButton);
    QTRY_VERIFY(f.batch().isRunning());
    const auto ring = [&] {
        return panel.startButton()->icon().pixmap(10, 10).toImage();
    };
    // The ring is compared as a picture: a later one that differs from this proves that it turns.
    // That needs a run which cannot finish meanwhile, hence the held answer set before the click.
    const QImage ringAtStart = ring();
    QTRY_VERIFY(ring() != ringAtStart);
    QVERIFY(f.batch().isRunning());
    f.ollama.release();
    QTRY_VERIFY(f.batch().queue().at(1).status != BatchPrStatus::pending);
    Fixture::shoot(panel, "batch-running-en");
    QTRY_VERIFY_WITH_TIMEOUT(!f.batch().isRunning(), 20000);
    QVERIFY(sawRunning);
    QCOMPARE(panel.summaryDone()->text(), QStringLiteral("✓ 3 commented"));
    QCOMPARE(panel.summaryErrors()->text(), QStringLiteral("✗ 1 errors"));
    QVERIFY(panel.binButton()->isVisible());
    Fixture::shoot(panel, "batch-finished-en");
    runTask(f.context.get<LocaleState>().setLocale(QStringLiteral("de")));
    Fixture::shoot(panel, "batch-finished-de");

    // In a narrow panel the failed post's text takes a second line; its row grows by one
    // and the rows below still answer to their own clicks.
    auto *queue = qobject_cast<BatchQueueView *>(panel.queueView());
    QVERIFY(queue);
    panel.resize(260, 640);
    // Six rows of 58 pixels and one more text line of 14 make 362. Row 1 now covers y = 58 to 129,
    // so 123 must still hit it, though with equal heights that would be row 2. Row 2 starts at 130
    // and is hit at 132.
    QTRY_COMPARE(queue->height(), 6 * 58 + 14);
    QCOMPARE(queue->entryAt(QPoint(40, 58 + 58 + 7)), 1);
    QCOMPARE(queue->entryAt(QPoint(40, 2 * 58 + 14 + 2)), 2);
    Fixture::shoot(panel, "batch-finished-narrow-de");
}

void AnalysisViewsTest::runKeepsItsRequestWhenTheSelectionMoves()
{
    // Declared before the fixture, so that the pool outlives the states using its factory.
    test::ScriptedProviderPool pool;
    pool.setup = [](test::ScriptedProvider &provider, const AccountConfig &) {
        provider.pending = {test::makeRequest("acme/a", 1, 10, 0, false, QStringLiteral("aaa111")),
                            test::makeRequest("acme/b", 2, 20, 0, false, QStringLiteral("bbb222"))};
        // Twelve files whose contents take 300 ms each to arrive keep the run reading long enough
        // for the selection to move in the middle of it.
        for (int i = 0; i < 12; ++i)
            provider.files.append(PrFile(
                QStringLiteral("src/f%1.go").arg(i), std::nullopt, QStringLiteral("modified"), 1, 0,
                {PrDiffLine(DiffLineType::add, QStringLiteral("use(%1)").arg(i), std::nullopt,
                            1)}));
        provider.contentDelay = 300ms;
    };
    // The 2 must match the two requests scripted above, because the fixture waits for exactly that
    // many.
    Fixture f(true, true, true, pool.factory(), 2);
    f.answer({QStringLiteral("`src/f1.go` — ok 🟢\n"), QStringLiteral("VERDICT:APPROVE")});
    OllamaPanelWidget panel(f.context);
    panel.show();
    f.select(0);
    QTest::mouseClick(panel.analyzeButton(), Qt::LeftButton);
    // A total above zero shows that the run has taken up its files. Moving the selection before
    // that would not test a change during the reading.
    QTRY_VERIFY(f.analysis().filesTotal() > 0);
    f.select(1); // while the contents of the first request are read
    QTRY_VERIFY_WITH_TIMEOUT(!f.analysis().analyzing(), 15000);

    const auto chats = f.ollama.requestsTo("/api/chat");
    QCOMPARE(chats.size(), 1);
    const QString prompt =
        QString::fromStdString(Json::parse(chats[0].body.toStdString())["messages"][0]["content"]);
    QVERIFY(prompt.contains(QStringLiteral("@aaa111")));
    QVERIFY(!prompt.contains(QStringLiteral("@bbb222")));
    QVERIFY(prompt.contains(QStringLiteral("PR: Change")) && prompt.contains("Repo: acme/a"));
    // Its result belongs to its own request: cached there, shown only there.
    QVERIFY(runTask(AnalysisCacheService::get("aaa111", "de", "codellama:7b", 1, "acme/a")));
    // The second request was selected when the run ended, so a result stored by the current
    // selection would be found here.
    QVERIFY(!runTask(AnalysisCacheService::get("bbb222", "de", "codellama:7b", 2, "acme/b")));
    QCOMPARE(panel.area()->shown(), AnalysisArea::Shown::placeholder);
    f.select(0);
    QCOMPARE(panel.area()->shown(), AnalysisArea::Shown::text);
}

void AnalysisViewsTest::findingLeadsToItsLineAndAPrefilledComment()
{
    Fixture f;
    f.select(0);
    // The second added line of the first file with one.
    const QList<PrFile> files = f.review().prFiles();
    int file = 0;
    QList<int> added;
    // The list is emptied for each file, so at the end it holds the added lines of the last file
    // looked at. The counter has by then moved one further: if file 0 has two such lines, the loop
    // stops with file at 1, and the step back gives 0.
    for (; file < files.size() && added.size() < 2; ++file) {
        added.clear();
        for (int i = 0; i < files[file].lines().size(); ++i)
            if (files[file].lines()[i].type() == DiffLineType::add)
                added.append(i);
    }
    --file;
    // The loop also ends when no file has two added lines. This check must come before the
    // indexing below, which would otherwise go out of range.
    QVERIFY(added.size() >= 2);
    const QString path = files[file].filename();
    const int number = *files[file].lines()[added[1]].newLine();
    const QString finding =
        QStringLiteral("`%1:%2` — Eingabe ungeprüft 🟡").arg(path).arg(number);
    // The answer can be set only after the selection, as it names a path and line from the files
    // of that request. The indented second line belongs to the finding, not to a finding of its
    // own.
    f.answer({finding + "\n", QStringLiteral("  `x`\n"), QStringLiteral("VERDICT:REVIEW")});

    // The window owns the viewer and the panel. It is declared after the fixture and so destroyed
    // first, while the states both widgets refer to still exist.
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    auto *viewer = new DiffViewerWidget(f.review(), f.context.get<LocaleState>(), {}, &window);
    auto *panel = new OllamaPanelWidget(f.context, &window);
    row->addWidget(viewer, 2);
    row->addWidget(panel, 1);
    // Connects the buttons of the findings with the viewer; the clicks below depend on it.
    leadFindingsTo(*panel, *viewer);
    window.resize(1100, 700);
    window.show();
    QTest::mouseClick(panel->analyzeButton(), Qt::LeftButton);
    QTRY_VERIFY(f.analysis().analyzing());
    QTRY_VERIFY(!f.analysis().analyzing());
    AnalysisFindingsView *findings = panel->findingsView();
    QTRY_COMPARE(findings->findingCount(), 1);

    DiffListView *list = viewer->listView();
    QTest::mouseClick(findings->showButton(0), Qt::LeftButton);
    const DiffRow &shown = list->diffModel()->row(list->currentIndex().row());
    QCOMPARE(shown.file, file);
    QCOMPARE(shown.a, added[1]);
    QVERIFY(list->viewport()->rect().intersects(list->visualRect(list->currentIndex())));
    // Showing a finding moves to its line but opens no comment form. That takes the other button.
    QVERIFY(!list->commentForm(file));

    QTest::mouseClick(findings->commentButton(0), Qt::LeftButton);
    auto *form = qobject_cast<InlineCommentForm *>(list->commentForm(file));
    QVERIFY(form);
    QCOMPARE(list->diffModel()->commentLine(file), added[1]);
    // The form gets the finding as the answer wrote it, with the indentation of its second line
    // removed.
    QCOMPARE(form->editor()->toPlainText(), finding + QStringLiteral("\n`x`"));
    Fixture::shoot(window, "finding-comment");
    // Nothing is posted without the reviewer.
    QVERIFY(f.host.posts().empty());
}

void AnalysisViewsTest::coverageShownAndMissingFilesOnDemand()
{
    Fixture f;
    f.select(0);
    const QByteArray body = FakeOllamaServer::chatAnswer({"ok\n", "VERDICT:APPROVE"});
    // The last object of an Ollama stream can report how many prompt tokens were read. Adding that
    // count to the "done" line makes the panel report that the input was cut off at the context
    // limit. The body is copied first because replace() changes it in place.
    f.ollama.setReply(
        QStringLiteral("/api/chat"),
        Reply(200,
              QByteArray(body).replace("\"done\":true", "\"done\":true,\"prompt_eval_count\":8192"),
              {}, true));
    OllamaPanelWidget panel(f.context);
    panel.resize(380, 640);
    panel.show();
    QTest::mouseClick(panel.analyzeButton(), Qt::LeftButton);
    QTRY_VERIFY(f.analysis().analyzing());
    QTRY_VERIFY(!f.analysis().analyzing());
    AnalysisFindingsView *view = panel.findingsView();
    const QString line = view->coverageLabel()->text();
    // The answer names no file, so none counts as covered and the line starts with 0.
    QVERIFY2(line.startsWith(QStringLiteral("0 von ")) &&
                 line.endsWith(QStringLiteral(" · Eingabe am Kontextlimit abgeschnitten")),
             qPrintable(line));
    // Below full coverage the verdict reads "Review" at best.
    QCOMPARE(panel.verdictChip()->text(), QStringLiteral("⚠ Review"));
    QVERIFY(view->missingToggle()->isVisible());
    QVERIFY(!view->missingList()->isVisible());
    QTest::mouseClick(view->missingToggle(), Qt::LeftButton);
    QVERIFY(view->missingList()->isVisible());
    QVERIFY(view->missingList()->text().contains(f.review().prFiles().first().filename()));
    Fixture::shoot(panel, "panel-coverage");
}

// The second press of a double click on the start button lands on the stop button: it
// neither stops the run nor starts another. Only a later, deliberate press stops it.
void AnalysisViewsTest::batchStartDoubleClickedStartsOnce()
{
    Fixture f;
    BatchReviewPanel panel(f.context);
    panel.resize(420, 640);
    panel.show();
    QTest::mouseClick(panel.noApprovalToggle(), Qt::LeftButton);
    // Toggling flips an entry, so everything is deselected first; after the loop exactly the first
    // three entries are selected.
    f.batch().deselectAll();
    for (int i = 0; i < 3; ++i)
        f.batch().togglePrSelection(f.batch().queue().at(i).prKey());

    // The first answer waits until released, so the run is surely in progress.
    f.answer({QStringLiteral("Befund.\n"), QStringLiteral("VERDICT:REVIEW")}, 1);
    QTest::mouseClick(panel.startButton(), Qt::LeftButton);
    QVERIFY(f.batch().isRunning());
    // Waiting longer than the double click interval makes the next press a separate one, which may
    // stop the run.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(panel.startButton(), Qt::LeftButton);
    QVERIFY(f.batch().stopRequested());
    f.ollama.release();
    QTRY_VERIFY_WITH_TIMEOUT(!f.batch().isRunning(), 30000);
    // A stop lets the entry in progress finish once its answer is released, and the other two are
    // not begun: 1 of 3 processed.
    QCOMPARE(f.batch().processedCount(), 1);

    f.batch().clearResults();
    QTest::mouseClick(panel.startButton(), Qt::LeftButton);
    QVERIFY(f.batch().isRunning());
    // These presses follow the start at once, within the double click interval, so they must not
    // count as a request to stop.
    QTest::mouseDClick(panel.startButton(), Qt::LeftButton);
    QTest::mouseClick(panel.startButton(), Qt::LeftButton);
    QVERIFY(!f.batch().stopRequested());
    QTRY_VERIFY_WITH_TIMEOUT(!f.batch().isRunning(), 30000);
    QCOMPARE(f.batch().processedCount(), 3);
    // One post from the stopped run and three from the full one. The first entry is posted in
    // both, which is why there are 4 posts for 3 entries.
    QCOMPARE(f.host.posts().size(), size_t(4));
}

QTEST_MAIN(AnalysisViewsTest)
#include "tst_ui_analysis.moc"
