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
#include <map>
#include <memory>
#include <mutex>

using namespace quillbay;
using namespace quillbay::test;

namespace {

// A GitLab instance on loopback with two merge requests; titles and pipeline states can
// change between polls.
struct Host
{
    Host()
    {
        server.on("GET", "/api/v4/user", FakeResponse::json(R"({"id":7,"username":"wanda"})"));
        server.on("GET", "/api/v4/issues", FakeResponse::json("[]"));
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
        server.on("GET", "/api/v4/projects/.*/merge_requests/1/changes",
                  FakeResponse::json(R"({"diff_refs":{"base_sha":"b","start_sha":"s"},)"
                                     R"("changes":[{"old_path":"app.go","new_path":"app.go",)"
                                     R"("new_file":false,"renamed_file":false,)"
                                     R"("deleted_file":false,)"
                                     R"("diff":"@@ -1,2 +1,2 @@\n a\n-b\n+c\n"}]})"));
    }

    void set(std::map<int, std::string> &field, int iid, const std::string &value)
    {
        std::lock_guard lock(mutex);
        field[iid] = value;
    }
    int pipelineAsks(int iid) const
    {
        return int(server
                       .requestsTo("/api/v4/projects/.*/merge_requests/" + std::to_string(iid) +
                                   "/pipelines")
                       .size());
    }

    FakeHttpServer server;
    std::mutex mutex; // the server answers on its own thread
    std::map<int, std::string> titles{{1, "Selected change"}, {2, "Other change"}};
    std::map<int, std::string> pipelines{{1, "success"}, {2, "running"}};
};

// Counts paint events of a widget and everything inside it.
class PaintCounter : public QObject
{
public:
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
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            (watched == m_root || m_root->isAncestorOf(static_cast<QWidget *>(watched))))
            ++count;
        return false;
    }

private:
    QWidget *m_root;
};

// Everything a view of the selected request could hear or show.
struct Observed
{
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
        const AccountConfig account("g1", "Work", ProviderType::gitlab, "glpat-x",
                                    host.server.baseUrl());
        auto owned = stateWithRealClients(home, {account}, {}, std::chrono::hours(1));
        ReviewState &state = *owned;
        LocaleState locale;
        runTask(locale.setLocale("en"));

        QTRY_COMPARE(state.inbox().pendingCount(), 2);
        const GitHubPullRequest selected = state.inbox().pendingReviews()[0];
        const GitHubPullRequest other = state.inbox().pendingReviews()[1];
        QTRY_VERIFY(state.inbox().ciStatusFor(other).has_value());
        QCOMPARE(state.inbox().ciStatusFor(other)->state(), CiState::running);

        DiffViewerWidget viewer(state, locale);
        viewer.resize(900, 600);
        viewer.show();
        PrListPane pane(state, locale, {}, 280, {});
        pane.resize(280, 600);
        pane.show();
        InboxListModel &tiles = pane.list()->inboxModel();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        runTask(state.selectPr(selected));
        QCOMPARE(viewer.page(), DiffViewerWidget::Page::content);
        QTest::qWait(100); // the first paints

        QSignalSpy changed(&state, &ReviewState::changed);
        QSignalSpy inbox(&state, &ReviewState::inboxChanged);
        QSignalSpy ciStatuses(&state, &ReviewState::ciStatusesChanged);
        QSignalSpy refreshState(&state, &ReviewState::refreshStateChanged);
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
            pollAndAwaitCi();
            observed.verifyUntouched();
            QCOMPARE(changed.count() + inbox.count() + ciStatuses.count(), 0);
            QCOMPARE(refreshState.count(), 2);
        }
        {
            // The other request's pipeline ends: the inbox hears of it, the viewer does not;
            // the list repaints that one tile without making its rows again.
            Observed observed(state, viewer);
            QSignalSpy tileResets(&tiles, &QAbstractItemModel::modelReset);
            QSignalSpy tileChanges(&tiles, &QAbstractItemModel::dataChanged);
            const int otherTile = tiles.requestOfCiKey(other.ciKey());
            QVERIFY(otherTile >= 0);
            host.set(host.pipelines, 2, "failed");
            pollAndAwaitCi();
            QCOMPARE(state.inbox().ciStatusFor(other)->state(), CiState::failure);
            QCOMPARE(ciStatuses.count(), 1);
            QVERIFY(changed.count() > 0);
            QCOMPARE(inbox.count(), 0);
            observed.verifyUntouched();
            QCOMPARE(tiles.ciStatusAt(otherTile)->state(), CiState::failure);
            QCOMPARE(tileResets.count(), 0);
            QVERIFY(!tileChanges.isEmpty());
            for (const QList<QVariant> &change : tileChanges) {
                QCOMPARE(change[0].value<QModelIndex>().row(), otherTile);
                QCOMPARE(change[1].value<QModelIndex>().row(), otherTile);
            }
        }
        {
            // The selected request's own record changes: the header shows it, the files
            // stay as they are.
            Observed observed(state, viewer);
            host.set(host.titles, 1, "Renamed change");
            runTask(state.refreshAccount("g1"));
            QCOMPARE(observed.selection.count(), 1);
            QCOMPARE(inbox.count(), 1);
            QTRY_VERIFY(observed.headerPaints.count > 0);
            QCOMPARE(observed.resets.count(), 0);
            QCOMPARE(state.selectedPr()->title(), QStringLiteral("Renamed change"));
        }
    }
};

QTEST_MAIN(ReviewRebuildsTest)
#include "tst_ui_review_rebuilds.moc"
