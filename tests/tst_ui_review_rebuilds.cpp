/*
 * Checks that an update in the background redraws no more than the part of the review window it
 * concerns. Two loopback GitLab hosts feed one ReviewState, which a diff viewer and a side list
 * display together. The test changes a host's data or calls the state, then compares signal counts
 * and painted areas with what that change should cause. Its steps build on each other and must
 * stay in order. Observers for widgets are created anew in each step, whereas four spies on the
 * state keep counting across the steps.
 */
#include "state/locale_state.h"
#include "state/review_state.h"
#include "support/fake_http_server.h"
#include "support/review_desk.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "ui/reviews/diff_list_model.h"
#include "ui/reviews/diff_list_view.h"
#include "ui/reviews/diff_viewer_widget.h"
#include "ui/reviews/inbox_list.h"
#include "ui/reviews/pr_header_bar.h"
#include "ui/reviews/pr_list_pane.h"

#include <QSignalSpy>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

using namespace quillbay;
using namespace quillbay::test;

namespace {

// Holds an answer back until the test opens it.
struct Gate
{
    // The condition is checked before sleeping and after each wake-up, so a gate opened earlier
    // lets the caller straight through and a spurious wake-up does not.
    void wait()
    {
        std::unique_lock lock(mutex);
        opened.wait(lock, [this] { return isOpen; });
    }
    // The lock is released before the notification, so a woken thread does not run into a mutex
    // still held here. Nothing closes the gate again, and later callers pass without waiting.
    void open()
    {
        {
            std::lock_guard lock(mutex);
            isOpen = true;
        }
        opened.notify_all();
    }

    std::mutex mutex;
    std::condition_variable opened;
    // Open by default: a Host that is not told to hold its user answers at once.
    bool isOpen = true;
};

// A GitLab instance on loopback with two merge requests; titles and pipeline states can
// change between polls. Its user can be held back until the test opens the gate.
struct Host
{
    explicit Host(bool holdUser = false)
    {
        // Set before the handler that reads it is registered, so no other thread can be looking at
        // the flag yet.
        userGate.isOpen = !holdUser;
        // The wait happens on the server's thread; the test's event loop goes on running while the
        // answer is held back.
        server.on("GET", "/api/v4/user", [this](const RecordedRequest &) {
            userGate.wait();
            return FakeResponse::json(R"({"id":7,"username":"wanda"})");
        });
        // No issues, so the inbox consists of the two merge requests and its count is 2.
        server.on("GET", "/api/v4/issues", FakeResponse::json("[]"));
        // The list is put together for each request, so a title changed with set shows up in the
        // next poll. The updated_at value stays the same even then, so a renamed request has to be
        // noticed by its title.
        server.on("GET", "/api/v4/merge_requests", [this](const RecordedRequest &) {
            std::lock_guard lock(mutex);
            nlohmann::json list = nlohmann::json::array();
            for (int iid : {1, 2})
                list.push_back({{"id", 100 + iid},
                                {"iid", iid},
                                {"project_id", 3},
                                {"title", titles[iid]},
                                {"state", "opened"},
                                {"created_at", "2024-05-0" + std::to_string(iid) + "T10:00:00Z"},
                                {"updated_at", "2024-05-03T10:00:00Z"},
                                {"author", {{"username", "jdoe"}}},
                                {"labels", nlohmann::json::array()},
                                {"draft", false},
                                {"sha", "head" + std::to_string(iid)},
                                {"web_url", "https://w.test/team/app/-/merge_requests/" +
                                                std::to_string(iid)}});
            return FakeResponse::json(list.dump());
        });
        // The host offers merge requests 1 and 2, so a path that does not name 1 is taken for 2.
        // The sha matches the one given in the list above.
        server.on("GET", "/api/v4/projects/.*/merge_requests/([0-9]+)/pipelines",
                  [this](const RecordedRequest &request) {
                      std::lock_guard lock(mutex);
                      const int iid =
                          request.path.find("/merge_requests/1/") != std::string::npos ? 1 : 2;
                      return FakeResponse::json(
                          nlohmann::json::array({{{"id", iid},
                                                  {"sha", "head" + std::to_string(iid)},
                                                  {"status", pipelines[iid]},
                                                  {"web_url", "https://ci.w.test/1"}}})
                              .dump());
                  });
        // Just merge request 1 has changes to show: one file in which line b is replaced by c. The
        // \n sequences sit in raw strings, so they reach the JSON parser as escapes and not as
        // line breaks.
        server.on("GET", "/api/v4/projects/.*/merge_requests/1/changes",
                  FakeResponse::json(R"({"diff_refs":{"base_sha":"b","start_sha":"s"},)"
                                     R"("changes":[{"old_path":"app.go","new_path":"app.go",)"
                                     R"("new_file":false,"renamed_file":false,)"
                                     R"("deleted_file":false,)"
                                     R"("diff":"@@ -1,2 +1,2 @@\n a\n-b\n+c\n"}]})"));
        // A submitted review with the comment verdict arrives here as a note.
        server.on("POST", "/api/v4/projects/.*/merge_requests/[0-9]+/notes",
                  FakeResponse::json(R"({"id":1})", 201));
    }
    // A handler still waiting would keep the server from stopping.
    ~Host() { userGate.open(); }

    // The field is titles or pipelines of this host. The lock is needed because the handlers read
    // both maps on the server's thread.
    void set(std::map<int, std::string> &field, int iid, const std::string &value)
    {
        std::lock_guard lock(mutex);
        field[iid] = value;
    }
    // Counts what the server has recorded since it started, so callers compare two readings.
    int pipelineAsks(int iid) const
    {
        return int(server
                       .requestsTo("/api/v4/projects/.*/merge_requests/" + std::to_string(iid) +
                                   "/pipelines")
                       .size());
    }

    // Declared before the server and therefore destroyed after it, as a handler may still be
    // inside wait when the server stops.
    Gate userGate;
    FakeHttpServer server;
    std::mutex mutex; // the server answers on its own thread
    std::map<int, std::string> titles{{1, "Selected change"}, {2, "Other change"}};
    std::map<int, std::string> pipelines{{1, "success"}, {2, "running"}};
};

// Counts paint events of a widget and everything inside it.
class PaintCounter : public QObject
{
public:
    // The filter sits on the application, not on the widget, so it also sees children that are
    // created after the counter.
    explicit PaintCounter(QWidget *root)
        : m_root(root)
    {
        qApp->installEventFilter(this);
    }
    ~PaintCounter() override { qApp->removeEventFilter(this); }

    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // isWidgetType comes before the cast because the application's filter receives events for
        // objects of other types too.
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            (watched == m_root || m_root->isAncestorOf(static_cast<QWidget *>(watched))))
            ++count;
        // False passes the event on: counting must not keep the widget from being painted.
        return false;
    }

private:
    QWidget *m_root;
};

// The rows of a list that were painted: those its viewport's paint regions touched.
class RowPaints : public QObject
{
public:
    explicit RowPaints(QAbstractItemView *view)
        : m_view(view)
    {
        // Item views paint their rows on the viewport, so the filter belongs there and not on the
        // view.
        view->viewport()->installEventFilter(this);
    }
    ~RowPaints() override { m_view->viewport()->removeEventFilter(this); }

    // Row rectangles are taken when this is called, while the region was collected earlier. The
    // result is right as long as the list has not scrolled or moved its rows in between.
    QList<int> rows() const
    {
        QList<int> painted;
        for (int row = 0; row < m_view->model()->rowCount(); ++row)
            if (m_region.intersects(m_view->visualRect(m_view->model()->index(row, 0))))
                painted.append(row);
        return painted;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The region and not its bounding rectangle is collected: if the first and third tiles
        // were painted together, the bounding rectangle would wrongly include the second.
        if (event->type() == QEvent::Paint)
            m_region += static_cast<QPaintEvent *>(event)->region();
        return false;
    }

private:
    QAbstractItemView *m_view;
    QRegion m_region;
};

// What the request tiles of the side list did: resets, changed rows, painted rows.
struct TileActivity
{
    // Observation starts with construction, so paints left over from earlier work must be finished
    // by then; the steps wait 100 ms at their end for this.
    explicit TileActivity(InboxListView *list)
        : resets(&list->inboxModel(), &QAbstractItemModel::modelReset)
        , changes(&list->inboxModel(), &QAbstractItemModel::dataChanged)
        , inserted(&list->inboxModel(), &QAbstractItemModel::rowsInserted)
        , removed(&list->inboxModel(), &QAbstractItemModel::rowsRemoved)
        , moved(&list->inboxModel(), &QAbstractItemModel::rowsMoved)
        , painted(list)
    {}

    // Only these rows were told to change and painted again, and none was added or reset.
    void verifyOnly(const QList<int> &rows) const
    {
        // Structural changes are ruled out first. A reset would also show the right rows in the
        // end, but would have rebuilt the list to get there.
        QCOMPARE(resets.count() + inserted.count() + removed.count() + moved.count(), 0);
        QSet<int> told;
        // dataChanged carries the first and last index of a range. A signal for rows 0 to 1 adds
        // both, and the set drops rows that were announced twice.
        for (const QList<QVariant> &change : changes) {
            const int first = change[0].value<QModelIndex>().row();
            const int last = change[1].value<QModelIndex>().row();
            for (int row = first; row <= last; ++row)
                told.insert(row);
        }
        // A set has no order, so the rows are sorted before the comparison; callers have to pass
        // theirs in ascending order.
        QList<int> changed = told.values();
        std::sort(changed.begin(), changed.end());
        QCOMPARE(changed, rows);
        // The painted rows must equal the announced ones: more would be needless work, and fewer
        // would leave an old tile on the screen.
        QCOMPARE(painted.rows(), rows);
    }

    QSignalSpy resets, changes, inserted, removed, moved;
    RowPaints painted;
};

// Stops the test at the first row that should not have changed.
#define TILES_ONLY(activity, ...)                                                                  \
    do {                                                                                           \
        activity.verifyOnly(__VA_ARGS__);                                                          \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

// Everything a view of the selected request could hear or show.
struct Observed
{
    // Like TileActivity, this counts from its construction on. It covers the state's signals about
    // the selection, the diff's model, and the painting of the header and the diff list.
    Observed(ReviewState &state, DiffViewerWidget &viewer)
        : selection(&state, &ReviewState::selectionChanged)
        , files(&state, &ReviewState::selectionFilesChanged)
        , viewed(&state, &ReviewState::viewedFilesChanged)
        , submitting(&state, &ReviewState::submittingChanged)
        , selectedCi(&state, &ReviewState::selectedCiStatusChanged)
        , resets(viewer.listView()->diffModel(), &QAbstractItemModel::modelReset)
        , rowChanges(viewer.listView()->diffModel(), &QAbstractItemModel::dataChanged)
        , headerPaints(viewer.header())
        , listPaints(viewer.listView()->viewport())
    {}

    // A failed comparison leaves this method but not the test. The test is marked as failed,
    // though, and returns at the next TILES_ONLY.
    void verifyUntouched() const
    {
        QCOMPARE(selection.count() + files.count() + viewed.count() + submitting.count() +
                     selectedCi.count(),
                 0);
        QCOMPARE(resets.count() + rowChanges.count(), 0);
        QCOMPARE(headerPaints.count, 0);
        QCOMPARE(listPaints.count, 0);
    }

    QSignalSpy selection, files, viewed, submitting, selectedCi, resets, rowChanges;
    PaintCounter headerPaints, listPaints;
};

} // namespace

class ReviewRebuildsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void quietUpdatesLeaveTheSelectedRequestAlone()
    {
        TempHome home;
        Host host;
        // A second account whose user name arrives only when the test lets it.
        Host side(true);
        const AccountConfig account("g1", "Work", ProviderType::gitlab, "glpat-x",
                                    host.server.baseUrl());
        const AccountConfig sideAccount("g2", "Side", ProviderType::gitlab, "glpat-y",
                                        side.server.baseUrl());
        // The interval of an hour leaves the polling to the explicit refreshes below, so the
        // counted signals belong to the step that caused them.
        auto owned =
            stateWithRealClients(home, {account, sideAccount}, "g1", std::chrono::hours(1));
        ReviewState &state = *owned;
        LocaleState locale;
        runTask(locale.setLocale("en"));

        QTRY_COMPARE(state.inbox().pendingCount(), 2);
        // The first request has to be merge request 1, as the host serves changes for that one
        // alone. The later steps rename 1 and let the pipeline of 2 fail.
        const ReviewRequest selected = state.inbox().pendingReviews()[0];
        const ReviewRequest other = state.inbox().pendingReviews()[1];
        // Pipeline states are fetched separately from the list, so a filled inbox does not mean
        // that they are known.
        QTRY_VERIFY(state.inbox().ciStatusFor(other).has_value());
        QCOMPARE(state.inbox().ciStatusFor(other)->state(), CiState::running);

        DiffViewerWidget viewer(state, locale);
        viewer.resize(900, 600);
        viewer.show();
        // The batch review's comments, as the tiles' "AI" pill hears of them.
        QSet<QString> commentedKeys;
        // Filled when a view calls follow. The test keeps the function and later calls it in place
        // of the batch review.
        std::function<void(const QString &)> announceComment;
        // Both lambdas refer to the local variables above, which are declared before the pane and
        // so outlive it.
        const CommentedLookup commented{
            .wasCommented = [&](const QString &key) { return commentedKeys.contains(key); },
            .follow =
                [&](QObject *, std::function<void(const QString &)> onComment) {
                    announceComment = std::move(onComment);
                }};
        PrListPane pane(state, locale, commented, 280, {});
        pane.resize(280, 600);
        pane.show();
        InboxListModel &tiles = pane.list()->inboxModel();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        // Selected before any observer exists, so opening the diff does not count as an update.
        runTask(state.selectPr(selected));
        QCOMPARE(viewer.page(), DiffViewerWidget::Page::content);
        QTest::qWait(100); // the first paints
        // The tiles are looked up by key instead of assuming rows. The numbers can be reused in
        // later steps because each step also checks that no row was moved, added or removed.
        const int selectedTile = tiles.requestOfCiKey(selected.ciKey());
        const int otherTile = tiles.requestOfCiKey(other.ciKey());
        QVERIFY(selectedTile >= 0 && otherTile >= 0);

        // These four are not reset between the steps, so a later count includes the earlier steps.
        // For example, the inbox count of 1 in the third step also says that the first two sent
        // none.
        QSignalSpy changed(&state, &ReviewState::changed);
        QSignalSpy inbox(&state, &ReviewState::inboxChanged);
        QSignalSpy ciStatuses(&state, &ReviewState::ciStatusesChanged);
        QSignalSpy refreshState(&state, &ReviewState::refreshStateChanged);
        // Works while the state believes that pipeline 2 is running. Once it is known to have
        // failed, waiting for another question could time out, so the later steps refresh without
        // this helper.
        const auto pollAndAwaitCi = [&] {
            const int asked = host.pipelineAsks(2);
            runTask(state.refreshAccount("g1"));
            // The running pipeline is asked again each poll; then one frame for the news.
            QTRY_COMPARE(host.pipelineAsks(2), asked + 1);
            QTest::qWait(100);
        };
        {
            // A poll whose answer equals what is shown: only the spinner moves.
            Observed observed(state, viewer);
            TileActivity tileActivity(pane.list());
            pollAndAwaitCi();
            observed.verifyUntouched();
            TILES_ONLY(tileActivity, {});
            QCOMPARE(changed.count() + inbox.count() + ciStatuses.count(), 0);
            // Two signals for one poll: the loading begins and ends.
            QCOMPARE(refreshState.count(), 2);
        }
        {
            // The other request's pipeline ends: the inbox hears of it, the viewer does not;
            // the list repaints that one tile without making its rows again.
            Observed observed(state, viewer);
            TileActivity tileActivity(pane.list());
            // Changed on the host before the poll; the state still holds the pipeline as running
            // and therefore asks for it again.
            host.set(host.pipelines, 2, "failed");
            pollAndAwaitCi();
            QCOMPARE(state.inbox().ciStatusFor(other)->state(), CiState::failure);
            QCOMPARE(ciStatuses.count(), 1);
            QVERIFY(changed.count() > 0);
            // A pipeline result is announced through ciStatusesChanged and must not pass for a
            // change of the inbox, which would concern the whole list.
            QCOMPARE(inbox.count(), 0);
            observed.verifyUntouched();
            QCOMPARE(tiles.ciStatusAt(otherTile)->state(), CiState::failure);
            TILES_ONLY(tileActivity, {otherTile});
        }
        {
            // The selected request's own record changes: the header shows it, the files
            // stay as they are, the list changes that one row.
            Observed observed(state, viewer);
            TileActivity tileActivity(pane.list());
            host.set(host.titles, 1, "Renamed change");
            runTask(state.refreshAccount("g1"));
            // The selection is announced once although the same request stays selected, because
            // its record is new. The diff model must not be reset by it.
            QCOMPARE(observed.selection.count(), 1);
            QCOMPARE(inbox.count(), 1);
            QTRY_VERIFY(observed.headerPaints.count > 0);
            QCOMPARE(observed.resets.count(), 0);
            QCOMPARE(state.selectedPr()->title(), QStringLiteral("Renamed change"));
            // The tile check below reads finished paints, so the list gets time to draw the new
            // title.
            QTest::qWait(100);
            TILES_ONLY(tileActivity, {selectedTile});
            QVERIFY(tiles.data(tiles.index(selectedTile), Qt::AccessibleTextRole)
                        .toString()
                        .endsWith(QStringLiteral("Renamed change")));
        }
        {
            // A review is submitted: its form changes, no row of the list does.
            TileActivity tileActivity(pane.list());
            runTask(state.submitReview(QStringLiteral("Looks good"), ReviewEvent::comment));
            QCOMPARE(state.submitError(), std::nullopt);
            // The state remembers the commit that was reviewed. The copy taken before the renaming
            // still serves here, since its head did not change.
            QCOMPARE(state.reviewedHead("g1", selected), selected.headSha());
            // The account is asked again after the review.
            QTRY_VERIFY(!state.isLoading());
            QTest::qWait(100);
            TILES_ONLY(tileActivity, {});
        }
        {
            // The batch review comments on the other request: that tile gains its pill.
            TileActivity tileActivity(pane.list());
            // An empty std::function would throw when called. This also shows that the pane asked
            // to follow the comments.
            QVERIFY(announceComment);
            // The key is entered before the announcement, so that a view asking wasCommented in
            // response already gets true.
            commentedKeys.insert(other.key());
            announceComment(other.key());
            QTest::qWait(100);
            TILES_ONLY(tileActivity, {otherTile});
        }
        {
            // The other account's user name arrives: the list is not the user's concern.
            Observed observed(state, viewer);
            TileActivity tileActivity(pane.list());
            QSignalSpy accounts(&state, &ReviewState::accountsChanged);
            side.userGate.open();
            QTRY_COMPARE(state.accountUsernames().value("g2"),
                         std::optional(QStringLiteral("wanda")));
            // The name alone is not enough: the second account's inbox is also awaited, so that
            // its arrival falls within the observed time too.
            QTRY_VERIFY(state.inboxOf("g2") && state.inboxOf("g2")->pendingCount() == 2);
            QTest::qWait(100);
            // Proves that the update did arrive; without it the checks for silence below could
            // pass because nothing had happened.
            QVERIFY(accounts.count() > 0);
            observed.verifyUntouched();
            TILES_ONLY(tileActivity, {});
        }
    }
};

QTEST_MAIN(ReviewRebuildsTest)
#include "tst_ui_review_rebuilds.moc"
