/*
 * Follows a merge request that was reviewed at one head and then pushed to another, from the
 * stored head through the inbox mark to the diff viewer. Host plays the GitLab server: its answers
 * carry the current head, which push() moves, and forcePushed makes the merge base disappear.
 * ReviewState runs with real clients against it and compares that head with the one kept by
 * SeenHeadsStore, so the store has to be filled before the push is noticed. The viewer tests then
 * switch between the whole diff and the changes since the review. The last test uses the store
 * alone and checks its size limit and its handling of damaged files.
 */
#include "models/json_util.h"
#include "services/seen_heads_store.h"
#include "state/locale_state.h"
#include "state/review_state.h"
#include "support/fake_http_server.h"
#include "support/review_desk.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "ui/reviews/diff_list_model.h"
#include "ui/reviews/diff_list_view.h"
#include "ui/reviews/diff_scope_bar.h"
#include "ui/reviews/diff_viewer_widget.h"
#include "ui/reviews/inbox_list.h"
#include "ui/reviews/inline_comment_form.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <mutex>

using namespace quillbay;
using namespace quillbay::test;
using Json = nlohmann::ordered_json;

namespace {

// The first seven characters, "aaaaaaa", are what the viewer's notice shows as the short name of
// this head.
const std::string reviewedHead = "aaaaaaa1111";
const std::string pushedHead = "bbbbbbb2222";

// The whole change of the request at its newest head.
const char *const fullDiff = "@@ -1,3 +1,4 @@\n keep1\n-old\n+new\n+added in B\n keep2\n";
// What changed after the reviewed head: a line replaced inside the request's change, and
// one outside it (line 20, which the request's diff does not show).
const char *const interDiff =
    "@@ -1,4 +1,4 @@\n keep1\n new\n-added in A\n+added in B\n keep2\n@@ -20,1 +20,1 @@\n-x\n+y\n";

// Both diffs use the same path, so a line in the changes since the review can be matched to the
// same file in the request's whole diff.
Json change(const char *diff)
{
    return {{"old_path", "app/retry.rb"},
            {"new_path", "app/retry.rb"},
            {"a_mode", "100644"},
            {"b_mode", "100644"},
            {"diff", diff},
            {"new_file", false},
            {"renamed_file", false},
            {"deleted_file", false}};
}

// A GitLab instance with merge request 7 of team/app whose head the test moves on.
struct Host
{
    Host()
    {
        server.on("GET", "/api/v4/user", FakeResponse::json(R"({"id":7,"username":"wanda"})"));
        server.on("GET", "/api/v4/issues", FakeResponse::json("[]"));
        server.on("GET", "/api/v4/projects/.*/pipelines", FakeResponse::json("[]"));
        // The handlers capture this and build the answer per request, so a push() between two
        // requests is seen by the next one.
        server.on("GET", "/api/v4/merge_requests", [this](const RecordedRequest &) {
            return FakeResponse::json(Json::array({mergeRequest()}).dump());
        });
        server.on("GET", "/api/v4/projects/team/app/merge_requests/7/changes",
                  [this](const RecordedRequest &) {
                      Json answer = mergeRequest();
                      answer["changes"] = Json::array({change(fullDiff)});
                      return FakeResponse::json(answer.dump());
                  });
        server.on("POST", "/api/v4/projects/.*/notes", FakeResponse::json(R"({"id":1})", 201));
        server.on("POST", "/api/v4/projects/.*/discussions",
                  FakeResponse::json(R"({"id":"d1","notes":[]})", 201));
        server.on("GET", "/api/v4/projects/team/app/repository/merge_base",
                  [this](const RecordedRequest &) {
                      // Answering with the reviewed head itself means the new head still builds on
                      // it, an ordinary push. The 404 plays the case where history was rewritten
                      // and no common base is found.
                      if (forcePushed)
                          return FakeResponse::json(R"({"message":"404 Not Found"})", 404);
                      return FakeResponse::json(Json{{"id", reviewedHead}}.dump());
                  });
        server.on("GET", "/api/v4/projects/team/app/repository/compare",
                  [](const RecordedRequest &) {
                      // Two commits are listed, which is where the "(2 Commits)" on the button
                      // comes from.
                      const Json answer = {
                          {"commit", {{"id", pushedHead}}},
                          {"commits", Json::array({{{"id", "c1"}}, {{"id", pushedHead}}})},
                          {"diffs", Json::array({change(interDiff)})},
                          {"compare_timeout", false},
                          {"compare_same_ref", false}};
                      return FakeResponse::json(answer.dump());
                  });
    }

    Json mergeRequest() const
    {
        // One lock covers the whole answer, so sha and head_sha name the same head. The mutex is
        // not recursive: do not call this while holding it.
        std::lock_guard lock(mutex);
        return {{"id", 107},
                {"iid", 7},
                {"title", "Retry captures"},
                {"created_at", "2024-05-01T10:00:00Z"},
                {"updated_at", "2024-05-02T10:00:00Z"},
                {"author", {{"username", "jdoe"}}},
                {"sha", head},
                {"diff_refs",
                 {{"base_sha", "ccccccc0"}, {"head_sha", head}, {"start_sha", "ccccccc0"}}},
                {"web_url", "https://w.test/team/app/-/merge_requests/7"}};
    }

    void push(const std::string &sha)
    {
        std::lock_guard lock(mutex);
        head = sha;
    }

    mutable std::mutex mutex;
    std::string head = reviewedHead;
    // Atomic because it is read in a handler without taking the mutex.
    std::atomic<bool> forcePushed = false;
    // Declared last so that it is destroyed first, while the head and mutex used by its handlers
    // still exist.
    FakeHttpServer server;
};

AccountConfig account(const Host &host)
{
    // The id "gl1" is also part of the keys passed to SeenHeadsStore; if the two differed, the
    // stored head would not be found for this account.
    return AccountConfig("gl1", "Work", ProviderType::gitlab, "glpat-work", host.server.baseUrl());
}

// Starts the app's review state on the host and selects its one request.
std::unique_ptr<ReviewState> startAndSelect(TempHome &home, Host &host)
{
    auto state = stateWithRealClients(home, {account(host)}, "gl1");
    // A timeout returns null instead of using QVERIFY, which needs a void function. It also keeps
    // first() from running on an empty list; callers check the result.
    if (!QTest::qWaitFor([&] { return state->inbox().pendingCount() == 1; }, 5000))
        return nullptr;
    runTask(state->selectPr(state->inbox().pendingReviews().first()));
    return state;
}

// The request was reviewed at its first head, and the author pushed since.
std::unique_ptr<ReviewState> reviewedThenPushed(TempHome &home, Host &host)
{
    // Order matters: the reviewed head is on disk and the new head on the server before the state
    // starts, so its first load already finds the two apart.
    if (!SeenHeadsStore::setReviewedHead(SeenHeadsStore::keyOf("gl1", "team/app", 7),
                                         QString::fromStdString(reviewedHead)))
        return nullptr;
    host.push(pushedHead);
    return startAndSelect(home, host);
}

} // namespace

class SinceReviewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reviewedHeadSurvivesARestartAndMarksTheTile()
    {
        TempHome home;
        Host host;
        {
            auto state = startAndSelect(home, host);
            QVERIFY(state);
            // Nothing has been reviewed yet, so there is no head to have moved away from.
            QVERIFY(!state->movedSinceReview(*state->selectedPr()));
            runTask(state->submitReview(QStringLiteral("Please retry fewer times"),
                                        ReviewEvent::requestChanges));
            QVERIFY(!state->submitError());
        }
        const auto stored = SeenHeadsStore::get(SeenHeadsStore::keyOf("gl1", "team/app", 7));
        QVERIFY(stored);
        QCOMPARE(stored->reviewedHead,
                 std::optional<QString>(QString::fromStdString(reviewedHead)));

        // The author pushes; the app starts again.
        host.push(pushedHead);
        // Started without selecting the request: the mark has to come from the inbox data and the
        // store alone.
        auto state = stateWithRealClients(home, {account(host)}, "gl1");
        QTRY_COMPARE(state->inbox().pendingCount(), 1);
        QVERIFY(state->movedSinceReview(state->inbox().pendingReviews().first()));
        InboxListView list(*state, true);
        InboxListModel::Content content;
        content.requests = state->inbox().pendingReviews();
        list.setContent(content);
        QVERIFY(list.inboxModel().isNewSinceReviewAt(0));
        QVERIFY(list.inboxModel()
                    .data(list.inboxModel().index(0), Qt::AccessibleTextRole)
                    .toString()
                    .endsWith(QStringLiteral("neu seit Review")));

        // Reviewing the new head clears the mark.
        runTask(state->selectPr(state->inbox().pendingReviews().first()));
        // A plain comment is enough to record the new head. The request is selected first because
        // submitReview names no request itself.
        runTask(state->submitReview(QStringLiteral("Thanks"), ReviewEvent::comment));
        QVERIFY(!state->movedSinceReview(state->inbox().pendingReviews().first()));
    }

    void commentsOnTheChangesLandOnTheCurrentDiff()
    {
        TempHome home;
        Host host;
        auto state = reviewedThenPushed(home, host);
        QVERIFY(state);
        LocaleState locale;
        DiffViewerWidget viewer(*state, locale);
        viewer.resize(900, 700);
        viewer.show();
        DiffScopeBar *bar = viewer.scopeBar();
        // The comparison is loaded from the server after selection; before it is finished, the
        // commit count on the button is not settled.
        QTRY_VERIFY(!state->interdiff().isLoading());
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->allButton()->text(), QStringLiteral("Alle Änderungen"));
        QCOMPARE(bar->sinceButton()->text(),
                 QStringLiteral("Seit meinem letzten Review (2 Commits)"));
        QVERIFY(bar->allButton()->isChecked());

        QTest::mouseClick(bar->sinceButton(), Qt::LeftButton);
        QVERIFY(viewer.showsChangesSinceReview());
        DiffListView *list = viewer.listView();
        const PrDiffLines &shown = list->diffModel()->files().first().lines();
        // Seven diff lines plus two hunk headers, which count as rows of their own.
        QCOMPARE(shown.size(), 9);
        QVERIFY(bar->notice()->text().startsWith(QStringLiteral("Änderungen seit aaaaaaa.")));
        // Only lines the request's current diff shows take a comment.
        QCOMPARE(list->gatedCommentLine(0, 4), 4);  // + added in B, line 3 of the diff
        QCOMPARE(list->gatedCommentLine(0, 1), 1);  // keep1, a context line of both
        QCOMPARE(list->gatedCommentLine(0, 3), -1); // removed since the review
        QCOMPARE(list->gatedCommentLine(0, 8), -1); // line 20: outside the request's diff
        // The toggle goes through the same gate, so a refused row must not open a form.
        list->toggleComment(0, 8);
        QVERIFY(!list->commentForm(0));

        list->toggleComment(0, 4);
        auto *form = qobject_cast<InlineCommentForm *>(list->commentForm(0));
        QVERIFY(form);
        form->editor()->setPlainText(QStringLiteral("Why B?"));
        form->post();
        // Posting is asynchronous, and the wait also makes sure that element 0 exists below. The
        // cast gives QCOMPARE two values of the same type.
        QTRY_COMPARE(int(host.server.requestsTo(".*/discussions").size()), 1);
        const Json body = Json::parse(host.server.requestsTo(".*/discussions")[0].body);
        QCOMPARE(body["position"]["new_line"].get<int>(), 3);
        QCOMPARE(body["position"]["new_path"].get<std::string>(), std::string("app/retry.rb"));
        QCOMPARE(body["position"]["head_sha"].get<std::string>(), pushedHead);
        // An added line has no place on the old side, so old_line may be absent or null but must
        // not hold a number.
        QVERIFY(!body["position"].contains("old_line") || body["position"]["old_line"].is_null());
        // The comment counts as a look at the new head, but the changes stay on screen.
        QTRY_VERIFY(!state->movedSinceReview(*state->selectedPr()));
        QVERIFY(viewer.showsChangesSinceReview());
        QVERIFY(bar->isVisible());
    }

    void forcePushSaysSoAndOffersTheWholeDiff()
    {
        TempHome home;
        Host host;
        // Has to be set before the state starts, since the merge base is asked for while the
        // comparison loads.
        host.forcePushed = true;
        auto state = reviewedThenPushed(home, host);
        QVERIFY(state);
        LocaleState locale;
        DiffViewerWidget viewer(*state, locale);
        viewer.show();
        QTRY_VERIFY(!state->interdiff().isLoading());
        QVERIFY(state->interdiff().baseGone());
        DiffScopeBar *bar = viewer.scopeBar();
        // Without a usable base there is no commit count to show, so the label ends after the
        // plain text.
        QCOMPARE(bar->sinceButton()->text(), QStringLiteral("Seit meinem letzten Review"));
        QTest::mouseClick(bar->sinceButton(), Qt::LeftButton);
        QVERIFY(bar->notice()->text().contains(QStringLiteral("Force-Push")));
        QVERIFY(bar->wholeDiffButton()->isVisible());
        // With nothing to compare, the list stays empty and the notice explains why; the whole
        // diff appears only after the button is clicked.
        QVERIFY(viewer.listView()->diffModel()->files().isEmpty());

        QTest::mouseClick(bar->wholeDiffButton(), Qt::LeftButton);
        QVERIFY(!viewer.showsChangesSinceReview());
        QCOMPARE(viewer.listView()->diffModel()->files(), state->prFiles());
        QVERIFY(!bar->wholeDiffButton()->isVisible());
    }

    void storeIsBoundedAndKeepsItsFileRules()
    {
        TempHome home;
        // Writes two entries more than fit, so exactly keys 0 and 1 must be dropped and key 2 is
        // the oldest left. The digit i % 10 keeps each value at seven hex characters: i = 12 gives
        // "abcdef2".
        for (int i = 0; i < SeenHeadsStore::maxEntries + 2; ++i)
            QVERIFY(SeenHeadsStore::setReviewedHead(SeenHeadsStore::keyOf("a", "o/r", i),
                                                    QStringLiteral("abcdef%1").arg(i % 10)));
        const auto all = SeenHeadsStore::loadAll();
        QCOMPARE(int(all.size()), SeenHeadsStore::maxEntries);
        // The least recently updated go first.
        QVERIFY(!all.contains(SeenHeadsStore::keyOf("a", "o/r", 0)));
        QVERIFY(!all.contains(SeenHeadsStore::keyOf("a", "o/r", 1)));
        QVERIFY(all.contains(SeenHeadsStore::keyOf("a", "o/r", 2)));

        // A corrupt file is kept aside, and what is no commit name is never read back.
        QFile file(SeenHeadsStore::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The text after the closing brace makes the whole document invalid JSON, and the value is
        // a path where a commit name belongs.
        file.write("{\"a|o/r#1\": {\"reviewedHead\": \"../../etc\"}} trailing");
        file.close();
        QVERIFY(SeenHeadsStore::loadAll().isEmpty());
        // Writing after the damage must start from an empty store and work. Exactly one copy set
        // aside shows that loading, writing and reading did not each make their own.
        QVERIFY(
            SeenHeadsStore::setAnalyzedHead(QStringLiteral("a|o/r#1"), QStringLiteral("1234567")));
        QCOMPARE(SeenHeadsStore::get(QStringLiteral("a|o/r#1"))->analyzedHead,
                 std::optional<QString>(QStringLiteral("1234567")));
        QCOMPARE(QDir(QFileInfo(file).path())
                     .entryList({QStringLiteral("seen_heads.json.corrupt-*")})
                     .size(),
                 1);

        // A folder in the file's place is neither read nor written over.
        QVERIFY(QFile::remove(SeenHeadsStore::filePath()));
        QVERIFY(QDir().mkpath(SeenHeadsStore::filePath()));
        QVERIFY(
            !SeenHeadsStore::setReviewedHead(QStringLiteral("a|o/r#2"), QStringLiteral("1234567")));
        QVERIFY(QFileInfo(SeenHeadsStore::filePath()).isDir());
    }
};

QTEST_MAIN(SinceReviewTest)
#include "tst_ui_since_review.moc"
