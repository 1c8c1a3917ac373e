/*
 * Drives one analysis of a 300-file merge request from the account on disk to the verdict chip.
 * Loopback servers play GitLab and Ollama; the account written to a temporary home points the real
 * clients at them, and the window layout shares one StateContext with the test. The test waits for
 * the inbox and the model list, selects the request, presses the panel's button and then reads
 * back the recorded chat requests. Each file carries its own marker line, so the prompts put
 * together show whether a file was dropped on the way.
 */
#include "app/app_context.h"
#include "models/account_config.h"
#include "state/ollama_state.h"
#include "state/review_state.h"
#include "state/state_context.h"
#include "support/fake_http_server.h"
#include "support/fake_ollama_server.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "ui/analysis/analysis_findings_view.h"
#include "ui/analysis/ollama_panel_widget.h"
#include "ui/reviews/full_mode_layout.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <nlohmann/json.hpp>

using namespace quillbay;
using quillbay::test::FakeHttpServer;
using quillbay::test::FakeOllamaServer;
using quillbay::test::FakeResponse;
using Json = nlohmann::ordered_json;

namespace {

// The coverage text checked below spells out 300, so both change together. Up to 1000 files get
// distinct names; index 1000 would become "000" again.
constexpr int fileCount = 300;

// A loopback GitLab with one merge request of 300 Go files, each holding one marker line.
void serveGitLab(FakeHttpServer &server)
{
    const Json request = {{"id", 1001},
                          {"iid", 5},
                          {"project_id", 3},
                          {"title", "Große Änderung"},
                          {"state", "opened"},
                          {"created_at", "2025-05-01T10:00:00Z"},
                          {"updated_at", "2025-05-02T10:00:00Z"},
                          {"author", {{"username", "jdoe"}}},
                          {"labels", Json::array()},
                          {"draft", false},
                          {"sha", "4f1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f7a8b9c"},
                          {"web_url", "https://gitlab.example/acme/api/-/merge_requests/5"}};
    Json changes = Json::array();
    for (int i = 0; i < fileCount; ++i) {
        // Adding 1000 and dropping the first digit pads the index to three digits: 7 gives "1007",
        // then "007", so the path is pkg/f007.go.
        const std::string path = "pkg/f" + std::to_string(1000 + i).substr(1) + ".go";
        changes.push_back({{"old_path", path},
                           {"new_path", path},
                           {"new_file", false},
                           {"deleted_file", false},
                           {"renamed_file", false},
                           {"generated_file", false},
                           {"diff", "@@ -1,2 +1,3 @@\n package pkg\n+// marker-" +
                                        std::to_string(i) + "\n func F() {}\n"}});
    }
    const Json mergeRequest = {{"diff_refs",
                                {{"base_sha", "b0b0"},
                                 {"head_sha", "4f1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f7a8b9c"},
                                 {"start_sha", "b0b0"}}},
                               {"changes", changes}};
    server.on("GET", "/api/v4/user", FakeResponse::json(R"({"id":7,"username":"mara"})"));
    server.on("GET", "/api/v4/merge_requests", FakeResponse::json(Json::array({request}).dump()));
    server.on("GET", "/api/v4/issues", FakeResponse::json("[]"));
    server.on("GET", "/api/v4/projects/.*/pipelines", FakeResponse::json("[]"));
    server.on("GET", "/api/v4/projects/.*/merge_requests/5/changes",
              FakeResponse::json(mergeRequest.dump()));
    server.on("GET", "/api/v4/projects/.*/repository/files/.*",
              FakeResponse::json(R"({"content":"cGFja2FnZSBwa2cK","encoding":"base64"})"));
}

} // namespace

// The analysis of a large merge request through the full layout of the window: the real
// GitLab and Ollama clients against loopback peers, driven by the panel's button.
class AnalysisEndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void largeMergeRequestIsReviewedWhole()
    {
        test::TempHome home;
        FakeHttpServer gitlab;
        serveGitLab(gitlab);
        FakeOllamaServer ollama;
        // The answer comes in two pieces, a finding line and a verdict line; the chip checked at
        // the end takes its text from the verdict.
        ollama.setReply(
            QStringLiteral("/api/chat"),
            FakeOllamaServer::Reply(
                200,
                FakeOllamaServer::chatAnswer({QStringLiteral("`pkg/f001.go:2` — ok 🟢\n"),
                                              QStringLiteral("VERDICT:APPROVE")}),
                {}, true));
        home.writeAccountWithOllama(AccountConfig(QStringLiteral("gl"), QStringLiteral("Lab"),
                                                  ProviderType::gitlab,
                                                  QStringLiteral("glpat-test"), gitlab.baseUrl()),
                                    ollama.url());
        // Locals are destroyed in reverse order: the layout goes before the context whose states
        // it uses, and the servers and the home go last.
        StateContext context;
        registerStateObjects(context);
        FullModeLayout layout(context, CommentedLookup());
        layout.resize(1400, 820);
        // isVisible() is true only when the ancestors are shown too, so the checks on the panel
        // and the chip need the layout on screen.
        layout.show();
        ReviewState &review = context.get<ReviewState>();
        OllamaState &analysis = context.get<OllamaState>();
        // Both loads run on the event loop, which this macro keeps turning. A timeout leaves the
        // test here, so first() below isn't called on an empty list.
        QTRY_VERIFY_WITH_TIMEOUT(review.inbox().pendingReviews().size() == 1 &&
                                     analysis.available() && !analysis.loadingModels(),
                                 20000);
        test::runTask(review.selectPr(review.inbox().pendingReviews().first()));
        QCOMPARE(review.prFiles().size(), fileCount);

        auto *panel = qobject_cast<OllamaPanelWidget *>(layout.aiPanel());
        QVERIFY(panel && panel->isVisible());
        QCOMPARE(panel->analyzeButton()->text(), QStringLiteral("Analysieren"));
        QTest::mouseClick(panel->analyzeButton(), Qt::LeftButton);
        // The start is awaited before the end: right after the click, !analyzing() could still
        // hold because the run hasn't begun.
        QTRY_VERIFY(analysis.analyzing());
        QTRY_VERIFY_WITH_TIMEOUT(!analysis.analyzing(), 60000);

        QString everything;
        const auto chats = ollama.requestsTo(QStringLiteral("/api/chat"));
        QVERIFY(chats.size() >= 3);
        for (const auto &chat : chats) {
            const Json body = Json::parse(chat.body.toStdString());
            QCOMPARE(body["options"]["num_ctx"].get<int>(), 8192);
            // The bound works out at 7168 * 3 = 21504, in the UTF-16 units QString::size() counts.
            const QString prompt = QString::fromStdString(body["messages"][0]["content"]);
            // At most three characters per token, 1,024 tokens kept for the answer.
            QVERIFY(prompt.size() <= (8192 - 1024) * 3);
            everything += prompt;
        }
        // The newline ends the search text, so marker-1 isn't found inside marker-10. A failure
        // names the missing index.
        for (int i = 0; i < fileCount; ++i)
            QVERIFY2(everything.contains(QStringLiteral("+// marker-%1\n").arg(i)),
                     qPrintable(QString::number(i)));
        QCOMPARE(panel->findingsView()->coverageLabel()->text(),
                 QStringLiteral("300 von 300 Dateien geprüft"));
        QVERIFY(panel->verdictChip()->isVisible());
        QCOMPARE(panel->verdictChip()->text(), QStringLiteral("✓ Approve"));

        // Saving a picture is optional: with the variable unset or empty the test ends here. The
        // short wait lets pending paint events run before the grab.
        const QString shots = qEnvironmentVariable("QUILLBAY_VIEW_SHOTS");
        if (!shots.isEmpty()) {
            QTest::qWait(100);
            layout.grab().save(QDir(shots).filePath(QStringLiteral("analysis-passes.png")));
        }
    }
};

QTEST_MAIN(AnalysisEndToEndTest)
#include "tst_ui_analysis_e2e.moc"
