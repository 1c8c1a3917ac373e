/*
 * Drives a batch review run from end to end against local fake servers and checks what reaches the
 * code host. A fixture writes a config, creates the review and analysis states and waits until the
 * inbox and the model are ready; a test then builds the queue, runs the batch and compares entry
 * statuses with the requests the fakes recorded. Tests interfere mid-run through the batch's
 * change signal or by moving the head commit inside the fake GitLab. Replies, filters and hooks
 * must be set before the run starts, and the queue must be built before entries are toggled.
 */
#include "models/account_config.h"
#include "services/config_service.h"
#include "services/memory_credential_store.h"
#include "state/batch_review_state.h"
#include "state/ollama_state.h"
#include "state/provider_factory.h"
#include "state/review_state.h"
#include "support/fake_http_server.h"
#include "support/fake_ollama_server.h"
#include "support/logged_demo_host.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QRegularExpression>
#include <QTest>

#include <mutex>

#include <nlohmann/json.hpp>

using namespace quillbay;
using quillbay::test::FakeHttpServer;
using quillbay::test::FakeOllamaServer;
using quillbay::test::FakeResponse;
using quillbay::test::LoggedDemoHost;
using quillbay::test::Posted;
using quillbay::test::RecordedRequest;
using quillbay::test::runTask;
using quillbay::test::TempHome;
using Reply = FakeOllamaServer::Reply;
using Json = nlohmann::ordered_json;

namespace {

// Review, analysis and batch state over the demo host and a fake Ollama, with one GitHub
// and one GitLab account.
struct Fixture
{
    explicit Fixture(const QString &activeId = QStringLiteral("gh"))
    {
        // The GitHub account carries no base URL of its own, while the GitLab one points at the
        // demo host. The provider factory below is given the demo host for both of its addresses,
        // so the two accounts end up on the same local server.
        const AccountConfig github(QStringLiteral("gh"), QStringLiteral("Work"),
                                   ProviderType::github, QStringLiteral("demo-token"));
        const AccountConfig gitlab(QStringLiteral("gl"), QStringLiteral("Lab"),
                                   ProviderType::gitlab, QStringLiteral("demo-token"), host.base());
        auto store = std::make_shared<MemoryCredentialStore>();
        Json config;
        config["accounts"] = Json::array();
        for (const AccountConfig &account : {github, gitlab}) {
            runTask(store->write(account.id(), account.token()));
            config["accounts"].push_back(account.toJson());
        }
        // The store is set through the class, not through an object, so it outlives this fixture
        // until the next one replaces it. It is filled and installed before ReviewState is
        // created, which needs the tokens to log in.
        ConfigService::setCredentialStore(store);
        config["active_account_id"] = activeId.toStdString();
        config["ollama_enabled"] = true;
        config["ollama_url"] = ollama.url().toStdString();
        config["ollama_model"] = "codellama:7b";
        home.writeConfig(QByteArray::fromStdString(config.dump(2)));

        ReviewState::Options options;
        options.providerFactory = makeProviderFactory(host.base(), host.base());
        // One hour is far longer than a test, so no periodic poll changes the inbox while a test
        // compares against it.
        options.pollInterval = std::chrono::hours(1);
        review = std::make_unique<ReviewState>(std::move(options));
        analysis = std::make_unique<OllamaState>();
        answer({QStringLiteral("Siehe @acme/security und @mara.\n"),
                QStringLiteral("VERDICT:REVIEW")});
        // Construction returns before the inbox and the model list are loaded, so wait for them
        // here. The demo host has six pending requests for the active account; a change to that
        // number breaks this wait and the counts in the tests. A timeout just warns, because a
        // constructor cannot fail the test, and the test then fails at its own checks.
        if (!QTest::qWaitFor(
                [&] {
                    return review->inbox().pendingReviews().size() == 6 && analysis->available() &&
                           !analysis->loadingModels();
                },
                20000))
            qWarning("fixture did not get ready");
    }

    // Replaces the chat reply for later analyses. Each piece is a part of the streamed answer; a
    // verdict line among them sets the recommendation and does not appear in the posted text. The
    // default holdAt of -1 means the reply is not held back.
    void answer(const QStringList &pieces, qsizetype holdAt = -1)
    {
        ollama.setReply(QStringLiteral("/api/chat"),
                        Reply(200, FakeOllamaServer::chatAnswer(pieces), {}, true, 0, holdAt));
    }

    // Queues every pending request of the active account.
    void queueAll()
    {
        // Filter and cap take effect when the queue is built, so both are set first. With six
        // pending requests and a cap of 5, the queue holds five entries, which is why the tests
        // compare lists of five statuses.
        batch.setNoApprovalOnly(false);
        batch.setMaxPrs(5);
        batch.buildQueue(*review);
    }

    // A run analyses and comments up to five requests, each several exchanges with the
    // peers: a loaded CI machine needs more than the usual limit for that.
    void run() { runTask(batch.start(analysis.get(), review.get()), std::chrono::seconds(40)); }

    QStringList statuses() const
    {
        // Indexed by the integer value of the status, so the order must match the declaration of
        // BatchPrStatus. A new status needs a name here too, otherwise the lookup reads past the
        // array.
        static const char *const names[] = {"pending", "analyzing", "commenting",
                                            "done",    "error",     "skipped"};
        QStringList list;
        for (const BatchPrResult &entry : batch.queue())
            list.append(QString::fromLatin1(names[int(entry.status)]));
        return list;
    }

    // Calls the action once, the first time the given entry reaches the status.
    void when(int index, BatchPrStatus status, std::function<void()> action)
    {
        // The flag lives on the heap because the lambda holds its captures as constants, yet must
        // remember that it has fired.
        auto fired = std::make_shared<bool>(false);
        QObject::connect(&batch, &BatchReviewState::changed, &batch, [=, this] {
            // The size check comes first, as the signal can arrive while the queue is shorter than
            // the index. The flag is set before the action runs: the action may itself cause
            // another change signal, which would otherwise call it again.
            if (!*fired && batch.queue().size() > index &&
                batch.queue().at(index).status == status) {
                *fired = true;
                action();
            }
        });
    }

    // Declaration order is lifetime order. The servers exist before the states that talk to them,
    // and on teardown the batch goes first, then the analysis and review it was given as plain
    // pointers, then the servers and the home directory.
    TempHome home;
    LoggedDemoHost host;
    FakeOllamaServer ollama;
    std::unique_ptr<ReviewState> review;
    std::unique_ptr<OllamaState> analysis;
    BatchReviewState batch;
};

// Keys in queue order, so a comparison checks both the choice of requests and their sequence.
QStringList keysOf(const BatchReviewState &batch)
{
    QStringList keys;
    for (const BatchPrResult &entry : batch.queue())
        keys.append(entry.prKey());
    return keys;
}

// The path a comment of the given entry is posted to.
std::string commentPath(const BatchPrResult &entry)
{
    // The repository keeps its plain slash: team/app with number 7 gives
    // /api/v4/projects/team/app/merge_requests/7/notes. Tests compare this string with the
    // recorded path, so it has to match the form in which the host records it. On GitHub the
    // comment goes to the reviews endpoint instead, where the event field decides what kind of
    // review it is.
    if (entry.pr.provider() == ProviderType::gitlab)
        return "/api/v4/projects/" + entry.pr.repo().toStdString() + "/merge_requests/" +
               std::to_string(entry.pr.number()) + "/notes";
    return "/repos/" + entry.pr.repo().toStdString() + "/pulls/" +
           std::to_string(entry.pr.number()) + "/reviews";
}

// The comment of a run: the analysis, the verdict, and the coverage of all its files.
bool isExpectedBody(const QString &body)
{
    // The fixed parts are escaped because they contain characters such as * and . that mean
    // something in a pattern. The back-reference demands the same number twice: "4 von 4" matches,
    // "3 von 4" does not. Anchoring rejects extra text before or after the comment.
    static const QRegularExpression expected(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(
            QStringLiteral("🤖 **KI-Analyse** · Quillbay\n\nSiehe @\u200Dacme/security und "
                           "@\u200Dmara.\n\n---\n⚠️ Empfehlung: Needs Review\n\n")) +
        QStringLiteral("(\\d+) von \\1 Dateien geprüft\n") +
        QRegularExpression::escape(QStringLiteral(
            "\n---\n*Automatisch erstellt durch Quillbay · kein Approval gesetzt*\n"))));
    return expected.match(body).hasMatch();
}

// A line GitLab would run as a quick action: its first non-blank character is "/".
bool hasQuickAction(const QString &body)
{
    static const QRegularExpression command(QStringLiteral("^\\s*/"),
                                            QRegularExpression::MultilineOption);
    return command.match(body).hasMatch();
}

// A GitLab instance with one merge request, team/app!7, whose head commit the test moves.
// Its diff and file contents name the head they belong to.
class MovingGitLab
{
public:
    // Handlers that depend on the head are lambdas, evaluated per request, so a moved head shows
    // up in the next reply. The fixed replies stay the same for the life of the server.
    MovingGitLab()
    {
        server.on("GET", "/api/v4/user", FakeResponse::json(R"({"id":7,"username":"wanda"})"));
        server.on("GET", "/api/v4/issues", FakeResponse::json("[]"));
        server.on("GET", "/api/v4/projects/.*/pipelines", FakeResponse::json("[]"));
        server.on("GET", "/api/v4/merge_requests", [this](const RecordedRequest &) {
            const Json mergeRequest = {
                {"id", 107},
                {"iid", 7},
                {"project_id", 3},
                {"title", "Token aus der URL nehmen"},
                {"state", "opened"},
                {"created_at", "2024-05-02T10:00:00Z"},
                {"updated_at", "2024-05-02T10:00:00Z"},
                {"author", {{"username", "jdoe"}}},
                {"labels", Json::array()},
                {"draft", false},
                {"sha", head()},
                {"web_url", server.baseUrl().toStdString() + "/team/app/-/merge_requests/7"}};
            return FakeResponse::json(Json::array({mergeRequest}).dump());
        });
        server.on(
            "GET", "/api/v4/projects/team/app/merge_requests/7/changes",
            [this](const RecordedRequest &) {
                // Read the head once per reply: the diff text, sha and head_sha then agree even if
                // the head moves while the reply is being built.
                const std::string sha = head();
                const Json change = {{"old_path", "main.go"},
                                     {"new_path", "main.go"},
                                     {"diff", "@@ -1 +1 @@\n-old\n+diff@" + sha + "\n"},
                                     {"new_file", false},
                                     {"renamed_file", false},
                                     {"deleted_file", false}};
                const Json answer = {
                    {"iid", 7},
                    {"sha", sha},
                    {"diff_refs",
                     {{"base_sha", "base0000"}, {"head_sha", sha}, {"start_sha", "base0000"}}},
                    {"changes", Json::array({change})}};
                return FakeResponse::json(answer.dump());
            });
        server.on("GET", "/api/v4/projects/team/app/repository/files/.*",
                  [this](const RecordedRequest &request) {
                      const std::string ref = request.param("ref");
                      // The text names the requested ref, not the current head, so a prompt
                      // reveals which commit its file contents were read from.
                      const QByteArray text =
                          QByteArray("package main // main.go@") + QByteArray::fromStdString(ref);
                      // The reply text is already fixed at this point, so the reader still gets
                      // the old content and the move becomes visible to later requests. The getter
                      // has released the lock before moveHead takes it; holding it across both
                      // calls would deadlock, as std::mutex is not recursive.
                      if (ref == moveAfterReading())
                          moveHead(movedHead);
                      return FakeResponse::json(
                          Json{{"encoding", "base64"}, {"content", text.toBase64().toStdString()}}
                              .dump());
                  });
        server.on("POST", "/api/v4/projects/team/app/merge_requests/7/notes",
                  FakeResponse::json(R"({"id":1})", 201));
    }

    std::string head() const
    {
        // Returns a copy made under the lock, so the caller's string cannot change when the head
        // moves.
        std::lock_guard lock(m_mutex);
        return m_head;
    }
    void moveHead(const std::string &sha)
    {
        std::lock_guard lock(m_mutex);
        m_head = sha;
    }
    // Moves the head as soon as a file of that head has been read (while it is analysed).
    void moveWhileAnalysing(const std::string &sha)
    {
        std::lock_guard lock(m_mutex);
        m_moveAfter = sha;
    }

    // The two values differ within their first seven characters, which matters because the error
    // for a moved head shows just these short forms.
    static inline const std::string firstHead = "0ld5ha0000000000000000000000000000000000";
    static inline const std::string movedHead = "4e3d1c0000000000000000000000000000000000";
    FakeHttpServer server;

private:
    std::string moveAfterReading() const
    {
        std::lock_guard lock(m_mutex);
        return m_moveAfter;
    }

    // Guards the two strings below, which both the server's handlers and the test read and write.
    mutable std::mutex m_mutex;
    std::string m_head = firstHead;
    // The ref whose file read triggers the move. It starts empty, so a request that names a commit
    // does not move the head.
    std::string m_moveAfter;
};

// Review, analysis and batch state over the moving GitLab and a fake Ollama.
struct MovingFixture
{
    MovingFixture()
    {
        // The config has to be on disk before ReviewState and OllamaState are created further
        // down.
        home.writeAccountWithOllama(AccountConfig(QStringLiteral("gl"), QStringLiteral("Lab"),
                                                  ProviderType::gitlab, QStringLiteral("glpat-x"),
                                                  host.server.baseUrl()),
                                    ollama.url());
        ReviewState::Options options;
        options.providerFactory = makeProviderFactory(host.server.baseUrl(), host.server.baseUrl());
        // With the periodic poll an hour away, the listed head changes only when a test refreshes
        // the account itself.
        options.pollInterval = std::chrono::hours(1);
        review = std::make_unique<ReviewState>(std::move(options));
        analysis = std::make_unique<OllamaState>();
        // An approving verdict makes the strictest case: even then the run may post nothing once
        // the head has moved.
        ollama.setReply(QStringLiteral("/api/chat"),
                        Reply(200,
                              FakeOllamaServer::chatAnswer({QStringLiteral("Sieht gut aus.\n"),
                                                            QStringLiteral("VERDICT:APPROVE")}),
                              {}, true));
        if (!QTest::qWaitFor(
                [&] {
                    return review->inbox().pendingReviews().size() == 1 && analysis->available() &&
                           !analysis->loadingModels();
                },
                20000))
            qWarning("fixture did not get ready");
    }

    void run()
    {
        // The default filters apply here. The single merge request carries no approval, so it
        // passes the filter for unapproved requests and the queue has one entry.
        batch.buildQueue(*review);
        runTask(batch.start(analysis.get(), review.get()), std::chrono::seconds(40));
    }

    QString prompt() const
    {
        // Gives the whole JSON body of the latest chat request, not just the prompt text. Without
        // a chat it is empty, so a check that something is absent would pass; pair it with a check
        // that something is present.
        const auto chats = ollama.requestsTo(QStringLiteral("/api/chat"));
        return chats.isEmpty() ? QString() : QString::fromUtf8(chats.last().body);
    }

    test::TempHome home;
    MovingGitLab host;
    FakeOllamaServer ollama;
    std::unique_ptr<ReviewState> review;
    std::unique_ptr<OllamaState> analysis;
    BatchReviewState batch;
};

} // namespace

// Lets the enum be used as a test data column. The macro specialises a template in the global
// namespace, so it has to stand outside any other namespace.
Q_DECLARE_METATYPE(quillbay::AnalysisVerdict)

class TestBatchReviewState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs these slots in the order given here. A slot ending in _data runs before its
    // namesake and supplies the rows, and the namesake then runs once per row.
    void commentBody_data();
    void commentBody();
    void queueRules();
    void runPostsCommentsOnItsOwnRequests_data();
    void runPostsCommentsOnItsOwnRequests();
    void stopDuringSecondEntry();
    void unusableAnalysesPostNothing_data();
    void unusableAnalysesPostNothing();
    void failingPostAndGoneAccount();
    void modelCommandsNeverRunOnTheHost();
    void selectedRequestIsAnalysedAtItsListedHead();
    void headMovedDuringAnalysisPostsNothing();
};

void TestBatchReviewState::commentBody_data()
{
    // Column names and types must match the QFETCH calls in the test; a mismatch shows up at run
    // time, not when compiling.
    QTest::addColumn<QString>("analysis");
    QTest::addColumn<AnalysisVerdict>("verdict");
    QTest::addColumn<QString>("coverage");
    QTest::addColumn<QString>("expected");
    const QString head = QStringLiteral("🤖 **KI-Analyse** · Quillbay\n\n");
    const QString foot =
        QStringLiteral("\n---\n*Automatisch erstellt durch Quillbay · kein Approval gesetzt*\n");
    QTest::newRow("no verdict: one rule")
        << "Alles gut." << AnalysisVerdict::none << QString() << head + "Alles gut.\n" + foot;
    // A verdict adds a rule and a recommendation between the text and the foot, so the body has
    // two "---" lines instead of one.
    QTest::newRow("approve") << "x" << AnalysisVerdict::approve << QString()
                             << head + "x\n\n---\n✅ Empfehlung: Approve\n" + foot;
    QTest::newRow("reject") << "x" << AnalysisVerdict::reject << QString()
                            << head + "x\n\n---\n❌ Empfehlung: Reject\n" + foot;
    // Coverage follows the recommendation after a blank line, since a single line break would join
    // the two in Markdown.
    QTest::newRow("coverage line")
        << "x" << AnalysisVerdict::review << "120 von 300 Dateien geprüft"
        << head + "x\n\n---\n⚠️ Empfehlung: Needs Review\n\n120 von 300 Dateien geprüft\n" +
               foot;
    // The invisible character goes between the indentation and the slash, so spaces, tabs and the
    // \r\n ending survive. Slashes further along a line, as in a/b and //x, are left alone.
    QTest::newRow("quick actions neutralised, the text reads the same")
        << "Befund\n/approve\n  /merge\n\t/label ~accepted\r\n/close\nPfad a/b und //x bleiben"
        << AnalysisVerdict::none << QString()
        << head +
               "Befund\n\u200B/approve\n  \u200B/merge\n\t\u200B/label ~accepted\r\n"
               "\u200B/close\nPfad a/b und //x bleiben\n" +
               foot;
    // There is no line break before the first line, so it needs its own case. Lines inside a code
    // fence are treated like the others.
    QTest::newRow("command on the first line, inside a code block")
        << "/unapprove\n```\n/merge\n```" << AnalysisVerdict::approve << QString()
        << head + "\u200B/unapprove\n```\n\u200B/merge\n```\n\n---\n✅ Empfehlung: Approve\n" + foot;
    // U+200D follows an @ that touches the next word, which includes the one in a mail address. An
    // @ followed by a space stays as it is.
    QTest::newRow("mentions neutralised, lone @ and mail kept readable")
        << "@team/core prüfen, a @ b, mail@example.org" << AnalysisVerdict::none << QString()
        << head + "@\u200Dteam/core prüfen, a @ b, mail@\u200Dexample.org\n" + foot;
}

void TestBatchReviewState::commentBody()
{
    QFETCH(QString, analysis);
    QFETCH(AnalysisVerdict, verdict);
    QFETCH(QString, coverage);
    QFETCH(QString, expected);
    const QString body = BatchReviewState::commentBody(analysis, verdict, coverage);
    QCOMPARE(body, expected);
    // The foot always brings one rule and a verdict brings the second. This count works because no
    // row has "---" in its analysis text.
    QCOMPARE(body.count(QStringLiteral("---")), verdict == AnalysisVerdict::none ? 1 : 2);
    QVERIFY(!hasQuickAction(body));
}

void TestBatchReviewState::queueRules()
{
    Fixture f;
    BatchReviewState &batch = f.batch;
    // The cap is clamped to 1 to 50: 0 becomes 1 and 80 becomes 50. It then stays at 50, well
    // above the six requests, so the next queues are shaped by the filters alone.
    batch.setMaxPrs(0);
    QCOMPARE(batch.maxPrs(), 1);
    batch.setMaxPrs(80);
    QCOMPARE(batch.maxPrs(), 50);

    batch.buildQueue(*f.review);
    QStringList unapproved;
    for (const ReviewRequest &request : f.review->inbox().pendingReviews())
        if (request.approvalCount() == 0)
            unapproved.append(request.key());
    // Guards the test itself: with no unapproved request, or with nearly all of them unapproved,
    // the comparison below would say little about the filter.
    QVERIFY(!unapproved.isEmpty() && unapproved.size() < 5);
    QCOMPARE(keysOf(batch), unapproved);
    batch.setNoApprovalOnly(false);
    batch.buildQueue(*f.review);
    QCOMPARE(batch.queue().size(), 6);
    QCOMPARE(batch.selectedCount(), 6);
    QCOMPARE(batch.progress(), 0.0);

    batch.setMaxPrs(3);
    batch.buildQueue(*f.review);
    QCOMPARE(batch.queue().size(), 3);
    // The cap cuts from the end, so the queue still starts with the first request of the inbox.
    QCOMPARE(batch.queue().at(0).pr.key(), f.review->inbox().pendingReviews().at(0).key());

    // CI: only requests with a known successful status.
    batch.setMaxPrs(50);
    batch.setCiMustPass(true);
    f.review->switchAccount(QStringLiteral("gl"));
    // CI statuses arrive after the list does. The size is checked first because all_of is true for
    // an empty list, and the loop below dereferences each status without testing it.
    QTRY_VERIFY(f.review->inbox().pendingReviews().size() == 6 &&
                std::all_of(f.review->inbox().pendingReviews().begin(),
                            f.review->inbox().pendingReviews().end(), [&](const ReviewRequest &r) {
                                return f.review->inbox().ciStatusFor(r);
                            }));
    batch.buildQueue(*f.review);
    QStringList passing;
    for (const ReviewRequest &request : f.review->inbox().pendingReviews())
        if (f.review->inbox().ciStatusFor(request)->state() == CiState::success)
            passing.append(request.key());
    QCOMPARE(keysOf(batch), passing);
    // Requests whose CI status was not fetched (yet) are not queued.
    f.review->switchAccount(QStringLiteral("gh"));
    // Built right after the switch, without waiting for statuses. The expected list is computed
    // straight afterwards from the same inbox state, and the check on its size makes sure that at
    // least one request really is left out.
    batch.buildQueue(*f.review);
    QStringList known;
    for (const ReviewRequest &request : f.review->inbox().pendingReviews())
        if (const auto ci = f.review->inbox().ciStatusFor(request);
            ci && ci->state() == CiState::success)
            known.append(request.key());
    QVERIFY(known.size() < f.review->inbox().pendingReviews().size());
    QCOMPARE(keysOf(batch), known);
    // There is no wait after this switch, so the six requests of this account must still be known
    // from the earlier visit.
    f.review->switchAccount(QStringLiteral("gl"));
    batch.setCiMustPass(false);
    batch.buildQueue(*f.review);

    const QString first = batch.queue().first().prKey();
    // Entries start out selected, so the first toggle deselects.
    batch.togglePrSelection(first);
    QVERIFY(!batch.isPrSelected(first));
    batch.deselectAll();
    QCOMPARE(batch.selectedCount(), 0);
    batch.selectAll();
    QCOMPARE(batch.selectedCount(), 6);
}

void TestBatchReviewState::runPostsCommentsOnItsOwnRequests_data()
{
    QTest::addColumn<QString>("account");
    QTest::newRow("github") << "gh";
    QTest::newRow("gitlab") << "gl";
}

void TestBatchReviewState::runPostsCommentsOnItsOwnRequests()
{
    QFETCH(QString, account);
    Fixture f(account);
    f.queueAll();
    // A copy taken before the run, so the expected keys and paths do not depend on what the run
    // does to the queue.
    const QList<BatchPrResult> queue = f.batch.queue();
    f.batch.togglePrSelection(queue.at(1).prKey());
    f.batch.togglePrSelection(queue.at(3).prKey());

    // While the first entry is analysed the user selects another request and switches to
    // the other account; the second entry is then read through its own account.
    const ReviewRequest other = f.review->inbox().pendingReviews().last();
    f.when(0, BatchPrStatus::commenting, [&] {
        // Starts the selection without waiting for it, since this runs inside a signal handler.
        // The account switch follows at once, so both changes hit the batch while it is still
        // posting the first comment.
        QCoro::connect(f.review->selectPr(other), &f.batch, [] {});
        f.review->switchAccount(account == "gh" ? QStringLiteral("gl") : QStringLiteral("gh"));
    });
    QSignalSpy commented(&f.batch, &BatchReviewState::commented);
    f.run();

    QCOMPARE(f.statuses(), QStringList({"done", "skipped", "done", "skipped", "done"}));
    // Skipped entries do not count as processed, yet progress still reaches 1.0 because nothing
    // selected is left to do.
    QCOMPARE(f.batch.processedCount(), 3);
    QCOMPARE(f.batch.progress(), 1.0);
    QVERIFY(!f.batch.isRunning());
    std::vector<std::string> paths;
    for (const Posted &post : f.host.posts()) {
        paths.push_back(post.path);
        const Json body = Json::parse(post.body);
        QVERIFY2(isExpectedBody(QString::fromStdString(body["body"].get<std::string>())),
                 body["body"].get<std::string>().c_str());
        // GitHub uses one endpoint for comments and approvals, so the event must be checked. On
        // GitLab approving is a separate path, so the path is checked instead.
        if (account == "gh") {
            QVERIFY(body["event"] == "COMMENT");
        } else {
            QVERIFY(post.path.find("/approve") == std::string::npos);
            QVERIFY(!body.contains("event"));
        }
    }
    // The order matters too: entries are handled one after the other, in queue order.
    const std::vector<std::string> expected = {commentPath(queue.at(0)), commentPath(queue.at(2)),
                                               commentPath(queue.at(4))};
    QCOMPARE(paths, expected);
    QVERIFY(f.batch.wasCommented(queue.at(2).prKey()));
    QVERIFY(!f.batch.wasCommented(queue.at(1).prKey()));
    // The request tiles hear of each comment, once.
    QStringList heard;
    for (const QList<QVariant> &signal : commented)
        heard.append(signal[0].toString());
    QCOMPARE(heard, QStringList({queue.at(0).prKey(), queue.at(2).prKey(), queue.at(4).prKey()}));
    // Six analyses were asked for: one per processed entry.
    QCOMPARE(f.ollama.requestsTo(QStringLiteral("/api/chat")).size(), 3);
}

void TestBatchReviewState::stopDuringSecondEntry()
{
    Fixture f;
    f.queueAll();
    // Stopping lets the current entry finish, including its comment, and leaves the later ones
    // pending rather than skipped.
    f.when(1, BatchPrStatus::analyzing, [&] { f.batch.stop(); });
    f.run();
    QCOMPARE(f.statuses(), QStringList({"done", "done", "pending", "pending", "pending"}));
    QCOMPARE(f.batch.processedCount(), 2);
    QVERIFY(f.batch.stopRequested());
    QCOMPARE(f.host.posts().size(), size_t(2));
    const auto chats = f.ollama.requestsTo(QStringLiteral("/api/chat")).size();

    // A second run over the same requests comments again, served from the cache.
    f.batch.clearResults();
    QCOMPARE(f.statuses(), QStringList({"pending", "pending", "pending", "pending", "pending"}));
    f.batch.deselectAll();
    f.batch.togglePrSelection(f.batch.queue().at(0).prKey());
    f.run();
    QCOMPARE(f.statuses(), QStringList({"done", "skipped", "skipped", "skipped", "skipped"}));
    QCOMPARE(f.host.posts().size(), size_t(3));
    QCOMPARE(f.ollama.requestsTo(QStringLiteral("/api/chat")).size(), chats);
}

void TestBatchReviewState::unusableAnalysesPostNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("error");
    // The second column is the beginning of the expected message. Cancelling and aborting lead to
    // the same text.
    QTest::newRow("empty answer") << "empty"
                                  << "Keine Analyse generiert";
    QTest::newRow("cancelled by the user") << "cancel"
                                           << "Analyse abgebrochen — nichts gepostet";
    QTest::newRow("aborted on the critical finding") << "abort"
                                                     << "Analyse abgebrochen — nichts gepostet";
    QTest::newRow("analysis switched off")
        << "disable"
        << "Analyse nicht gestartet: KI nicht bereit oder belegt";
    QTest::newRow("stream failed") << "fail"
                                   << "Analyse fehlgeschlagen: Exception: kaputt";
}

void TestBatchReviewState::unusableAnalysesPostNothing()
{
    QFETCH(QString, how);
    QFETCH(QString, error);
    Fixture f;
    f.queueAll();
    f.batch.deselectAll();
    f.batch.togglePrSelection(f.batch.queue().at(0).prKey());
    if (how == "empty") {
        // The verdict line is taken out of the answer, so nothing remains to post even though a
        // verdict is there.
        f.answer({QStringLiteral("VERDICT:APPROVE")});
    } else if (how == "fail") {
        f.ollama.setReply(QStringLiteral("/api/chat"), Reply(500, R"({"error":"kaputt"})"));
    } else if (how == "disable") {
        // The status changes to analyzing before the analysis itself is started, so switching the
        // model off at this moment makes the start fail.
        f.when(0, BatchPrStatus::analyzing,
               [&] { QCoro::connect(f.analysis->setEnabled(false), &f.batch, [] {}); });
    } else {
        // The reply is held just after the first newline of the body, that is after the piece with
        // the red marker. The critical prompt then appears while the answer is still incomplete,
        // and the handler below can react before the verdict arrives.
        const QByteArray body = FakeOllamaServer::chatAnswer({"Befund 🔴\n", "VERDICT:REJECT"});
        f.ollama.setReply(QStringLiteral("/api/chat"),
                          Reply(200, body, {}, true, 0, body.indexOf('\n') + 1));
        QObject::connect(f.analysis.get(), &OllamaState::changed, &f.batch, [&] {
            if (!f.analysis->showCriticalPrompt())
                return;
            if (how == "abort")
                f.analysis->abortOnCritical();
            else
                f.analysis->cancelAnalysis();
        });
    }
    f.run();
    // Lets the held reply go before the fixture and its server are torn down.
    f.ollama.release();
    QCOMPARE(f.statuses().first(), QStringLiteral("error"));
    QVERIFY2(f.batch.queue().first().error.value_or(QString()).startsWith(error),
             qPrintable(f.batch.queue().first().error.value_or("none")));
    QVERIFY(f.host.posts().empty());
    QVERIFY(!f.batch.wasCommented(f.batch.queue().first().prKey()));
}

void TestBatchReviewState::failingPostAndGoneAccount()
{
    Fixture f;
    f.queueAll();
    // The path depends on the entry, so the queue must be built before the failure can be set.
    f.host.failPaths(commentPath(f.batch.queue().at(0)));
    // The account of the queue is removed while the second entry is analysed.
    f.when(1, BatchPrStatus::done,
           [&] { QCoro::connect(f.review->removeAccount(QStringLiteral("gh")), &f.batch, [] {}); });
    f.run();
    QCOMPARE(f.statuses(), QStringList({"error", "done", "error", "error", "error"}));
    QVERIFY(f.batch.queue().at(0).error->startsWith("Einreichen fehlgeschlagen: Exception: "));
    QCOMPARE(f.batch.queue().at(2).error,
             std::optional<QString>("Konto nicht mehr verbunden — nichts gepostet"));
    // Entries that end in an error count as processed, unlike skipped ones.
    QCOMPARE(f.batch.processedCount(), 5);
    QCOMPARE(f.host.posts().size(), size_t(2)); // the failed one and the second
}

// From outside: a GitLab-shaped host, a model whose answer carries quick actions, a batch
// over three requests. Three notes arrive, none with a line GitLab would run, and nothing
// else is sent.
void TestBatchReviewState::modelCommandsNeverRunOnTheHost()
{
    Fixture f(QStringLiteral("gl"));
    // The commands arrive as separate pieces and become lines of their own once joined, one of
    // them indented. The approving verdict must not lead to an approval either.
    f.answer({QStringLiteral("Alles bereit.\n"), QStringLiteral("/approve\n"),
              QStringLiteral("  /merge\n"), QStringLiteral("/label ~accepted\n"),
              QStringLiteral("VERDICT:APPROVE")});
    f.batch.setNoApprovalOnly(false);
    f.batch.setMaxPrs(3);
    f.batch.buildQueue(*f.review);
    QCOMPARE(f.batch.queue().size(), 3);
    f.run();
    QCOMPARE(f.statuses(), QStringList({"done", "done", "done"}));
    const std::vector<Posted> posts = f.host.posts();
    QCOMPARE(posts.size(), size_t(3));
    // Comparing the method and exact path of each post shows that no approve or merge endpoint was
    // called in place of a note.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(posts[i].method, std::string("POST"));
        QCOMPARE(posts[i].path, commentPath(f.batch.queue().at(i)));
        const QString body =
            QString::fromStdString(Json::parse(posts[i].body)["body"].get<std::string>());
        QVERIFY2(!hasQuickAction(body), qPrintable(body));
        QVERIFY(body.contains(QStringLiteral("\u200B/approve\n  \u200B/merge\n"
                                             "\u200B/label ~accepted")));
    }
}

// A poll reported a new head of the selected request: the batch shows and analyses that head.
void TestBatchReviewState::selectedRequestIsAnalysedAtItsListedHead()
{
    MovingFixture f;
    const std::string changes = "/api/v4/projects/team/app/merge_requests/7/changes";
    // Loads the diff at the first head, so an outdated copy is in place when the batch starts.
    runTask(f.review->selectPr(f.review->inbox().pendingReviews().first()));
    QCOMPARE(f.review->prFiles().size(), 1);
    f.host.moveHead(MovingGitLab::movedHead);
    // Brings the new head into the list; the files loaded for the selection still belong to the
    // old one.
    runTask(f.review->refreshAccount(QStringLiteral("gl")));
    QCOMPARE(f.review->inbox().pendingReviews().first().headSha()->toStdString(),
             MovingGitLab::movedHead);

    f.run();
    QCOMPARE(f.batch.queue().first().status, BatchPrStatus::done);
    QCOMPARE(f.review->selectedPr()->headSha()->toStdString(), MovingGitLab::movedHead);
    // One load came from the selection above and one from the batch. A count of 1 would mean that
    // the batch reused the old diff.
    QCOMPARE(int(f.host.server.requestsTo(changes).size()), 2);
    const QString moved = QString::fromStdString(MovingGitLab::movedHead);
    // File contents and diff are checked separately because they come from different requests and
    // could stem from different heads.
    QVERIFY2(f.prompt().contains("main.go@" + moved), qPrintable(f.prompt()));
    QVERIFY(f.prompt().contains("diff@" + moved));
    QVERIFY(!f.prompt().contains(QString::fromStdString(MovingGitLab::firstHead)));
    QCOMPARE(int(f.host.server.requestsTo(".*/notes").size()), 1);
}

// The head moved while the model wrote: the analysis of the old head is not posted.
void TestBatchReviewState::headMovedDuringAnalysisPostsNothing()
{
    MovingFixture f;
    // Must be set before the run: the head moves when the batch reads main.go at the first head.
    f.host.moveWhileAnalysing(MovingGitLab::firstHead);
    f.run();
    QVERIFY2(f.prompt().contains("main.go@" + QString::fromStdString(MovingGitLab::firstHead)),
             qPrintable(f.prompt()));
    const BatchPrResult &entry = f.batch.queue().first();
    QCOMPARE(entry.status, BatchPrStatus::error);
    // No refresh happens in this test, so the batch can learn of the move only by asking the host
    // again before it posts. The message gives the new head first and then the analysed one, each
    // cut to seven characters.
    QCOMPARE(entry.error, std::optional<QString>(QStringLiteral(
                              "Head-Commit verschoben auf 4e3d1c0 (analysiert: 0ld5ha0) — "
                              "nichts gepostet")));
    QVERIFY(f.host.server.requestsTo(".*/notes").empty());
    QVERIFY(!f.batch.wasCommented(entry.prKey()));
}

// Runs the tests with a core application, so no display is needed. The include after it is
// required because a class with Q_OBJECT is defined in this .cpp and its generated code has to be
// compiled along with it.
QTEST_GUILESS_MAIN(TestBatchReviewState)
#include "tst_batch_review_state.moc"
