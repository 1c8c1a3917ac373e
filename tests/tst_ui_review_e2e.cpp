/*
 * Runs the review state with its GitHub and GitLab clients against an HTTP host in the same
 * process, clicks through the diff viewer and compares the requests the host recorded. One host is
 * started before the first test and shared by the later ones, so its list of posts keeps growing
 * and a test has to count from where it began. The tests build their own home, state and viewer,
 * in that order, because each depends on the one before it.
 */
#include "loopback_demo_host.h"
#include "services/config_service.h"
#include "services/memory_credential_store.h"
#include "state/locale_state.h"
#include "state/review_state.h"
#include "support/json_compare.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "ui/reviews/diff_list_model.h"
#include "ui/reviews/diff_list_view.h"
#include "ui/reviews/diff_row_delegate.h"
#include "ui/reviews/diff_viewer_widget.h"
#include "ui/reviews/inline_comment_form.h"
#include "ui/reviews/review_composer_widget.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace quillbay;
using namespace quillbay::test;
using Json = nlohmann::ordered_json;

// Reviewing a request end to end: the real clients against the demo host, driven through
// the viewer's buttons, and what the host received.
class ReviewEndToEndTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<demo::LoopbackDemoHost> host;
    // Points into host and is not owned: it is valid from initTestCase until cleanupTestCase
    // resets the host.
    demo::DemoRoutes *routes = nullptr;
    QString base;

    // Opens the form under the first line of a kind in the first file and posts a comment.
    static void commentOn(DiffViewerWidget &viewer, DiffLineType type, const QString &text)
    {
        DiffListView *list = viewer.listView();
        const DiffListModel *model = list->diffModel();
        int row = 0;
        // The kind is tested first, as the row's index a is used to look up a line and has that
        // meaning for line rows. The loop ends at a match, so the first file must contain a line
        // of the wanted type.
        while (model->row(row).kind != DiffRowKind::line ||
               model->files()[0].lines()[model->row(row).a].type() != type)
            ++row;
        // Scrolling comes before the geometry: visualRect is relative to the viewport, and the
        // click has to land inside its visible part.
        list->scrollTo(model->index(row));
        // The comment button is a spot within the row's rectangle and not a widget of its own, so
        // its position is calculated and the mouse events go to the viewport.
        const QPoint button = diffgeom::commentButton(list->visualRect(model->index(row)),
                                                      diffgeom::unifiedCommentSpace)
                                  .center();
        QTest::mouseMove(list->viewport(), button);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button);
        auto *form = qobject_cast<InlineCommentForm *>(list->commentForm(0));
        QVERIFY(form);
        form->editor()->setPlainText(text);
        QTest::mouseClick(form->postButton(), Qt::LeftButton);
        // The form disappears when the comment has been posted. Waiting for that keeps two calls
        // in sequence, and the test reads the posts by position.
        QTRY_VERIFY(!list->commentForm(0));
    }

    // A review state that never polls, with the demo host connected as its one account.
    std::unique_ptr<ReviewState> demoInbox(ProviderType provider)
    {
        // Set before the state exists, so that the token of the added account goes to memory and
        // not to a store outside the test.
        ConfigService::setCredentialStore(std::make_shared<MemoryCredentialStore>());
        ReviewState::Options options;
        // The host serves both kinds of API, so the same address is passed twice.
        options.providerFactory = makeProviderFactory(base, base);
        options.pollInterval = std::chrono::hours(1);
        auto state = std::make_unique<ReviewState>(std::move(options));
        // QTest::qFail is called directly because QVERIFY contains a plain return, which does not
        // compile in a function that returns a value. The wait is needed so that the account is
        // added to a state that has finished starting.
        if (!QTest::qWaitFor([&] { return !state->isInitializing(); }))
            QTest::qFail("the review state never finished starting", __FILE__, __LINE__);
        const bool gitlab = provider == ProviderType::gitlab;
        // GitLab gets the host as its instance address. GitHub gets none and reaches the host
        // through the provider factory.
        runTask(state->addAccount(provider, QStringLiteral("demo-token"), std::nullopt,
                                  gitlab ? std::optional(base) : std::nullopt));
        return state;
    }

private Q_SLOTS:
    void initTestCase()
    {
        host = std::make_unique<demo::LoopbackDemoHost>();
        routes = &host->routes();
        base = QString::fromStdString(host->base());
    }
    void cleanupTestCase() { host.reset(); }

    void headerAndComposerFitTheNarrowestDiffColumn()
    {
        TempHome home;
        const std::unique_ptr<ReviewState> inbox = demoInbox(ProviderType::gitlab);
        ReviewState &state = *inbox;
        LocaleState locale;
        // The inbox can still be empty after the account was added, and calling first() on an
        // empty list is not allowed.
        QTRY_VERIFY(!state.inbox().pendingReviews().isEmpty());
        runTask(state.selectPr(state.inbox().pendingReviews().first()));

        // What a 1,100 px review window leaves the diff with the list and the AI column shown.
        constexpr int column = 283;
        DiffViewerWidget viewer(state, locale);
        viewer.resize(column, 700);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        ReviewComposerWidget *composer = viewer.composer();
        // A layout does not press a widget below its minimum, so a larger hint would keep the
        // composer from fitting the column.
        QVERIFY(composer->minimumSizeHint().width() <= column);
        QTRY_COMPARE(composer->width(), column);
        for (const ReviewEvent event :
             {ReviewEvent::comment, ReviewEvent::requestChanges, ReviewEvent::approve}) {
            QPushButton *button = composer->button(event);
            // The button's rectangle is moved into the composer's coordinates, so contains covers
            // the whole button. The width check after it catches a button that lies inside but was
            // squeezed below the size its label asks for.
            const QRect shown(button->mapTo(composer, QPoint()), button->size());
            QVERIFY2(composer->rect().contains(shown), qPrintable(button->text()));
            QCOMPARE(button->width(), button->sizeHint().width());
        }
    }

    void reviewARequest_data()
    {
        // The provider travels through the table as an int and is cast back in the test.
        QTest::addColumn<int>("provider");
        QTest::newRow("GitHub") << int(ProviderType::github);
        QTest::newRow("GitLab") << int(ProviderType::gitlab);
    }
    void reviewARequest()
    {
        QFETCH(int, provider);
        const bool gitlab = ProviderType(provider) == ProviderType::gitlab;
        TempHome home;
        const std::unique_ptr<ReviewState> inbox = demoInbox(ProviderType(provider));
        ReviewState &state = *inbox;
        LocaleState locale;
        QTRY_VERIFY(!state.inbox().pendingReviews().isEmpty());

        DiffViewerWidget viewer(state, locale);
        viewer.resize(1000, 800);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        std::optional<ReviewRequest> request;
        // The request is picked by number, not by position, because the paths, the commit and the
        // line numbers below belong to 118. The copy stays valid if the inbox is refreshed later.
        for (const ReviewRequest &candidate : state.inbox().pendingReviews())
            if (candidate.number() == 118)
                request = candidate;
        QVERIFY(request);
        runTask(state.selectPr(*request));
        // commentOn reads rows of the first file, so the diff must be on display before it is
        // called.
        QCOMPARE(viewer.page(), DiffViewerWidget::Page::content);
        // The second data row finds the posts of the first still recorded; counting starts here.
        const size_t before = routes->posts().size();

        // The order fixes the positions below: the removed line's comment is post 0, the added
        // line's is post 1.
        commentOn(viewer, DiffLineType::remove, QStringLiteral("Why drop the list?"));
        commentOn(viewer, DiffLineType::add, QStringLiteral("Nice."));
        ReviewComposerWidget *composer = viewer.composer();
        composer->editor()->setPlainText(QStringLiteral("Please page on the server."));
        QTest::mouseClick(composer->button(ReviewEvent::requestChanges), Qt::LeftButton);
        // Two comments and one review make three. The approval must wait until the submission has
        // ended and the editor is empty, or it would carry the old text.
        QTRY_COMPARE(routes->posts().size(), before + 3);
        QTRY_VERIFY(!state.isSubmitting());
        QTRY_COMPARE(composer->editor()->toPlainText(), QString());
        QTest::mouseClick(composer->button(ReviewEvent::approve), Qt::LeftButton);
        QTRY_COMPARE(routes->posts().size(), before + 4);
        QTRY_VERIFY(!state.isSubmitting());
        QVERIFY(!state.submitError());

        const std::vector<demo::DemoRoutes::Post> all = routes->posts();
        const std::vector<demo::DemoRoutes::Post> posts(all.begin() + long(before), all.end());
        // GitHub answers a review with 200 and a comment with 201; the GitLab posts are expected
        // to give 201 throughout.
        for (const auto &post : posts)
            QCOMPARE(post.status,
                     gitlab ? 201 : (post.path.find("/reviews") != std::string::npos ? 200 : 201));
        const std::string file = "src/orders/OrderHistory.tsx";
        if (!gitlab) {
            const std::string pull = "/repos/acme/web/pulls/118";
            QCOMPARE(QString::fromStdString(posts[0].path),
                     QString::fromStdString(pull + "/comments"));
            QCOMPARE_JSON(Json::parse(posts[0].body),
                          Json({{"body", "Why drop the list?"},
                                {"commit_id", "4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7f"},
                                {"path", file},
                                {"line", 4},
                                {"side", "LEFT"}}));
            QCOMPARE_JSON(Json::parse(posts[1].body),
                          Json({{"body", "Nice."},
                                {"commit_id", "4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7f"},
                                {"path", file},
                                {"line", 1},
                                {"side", "RIGHT"}}));
            QCOMPARE(QString::fromStdString(posts[2].path),
                     QString::fromStdString(pull + "/reviews"));
            // The review carries its text and verdict but no inline comments, since those were
            // already posted one by one.
            QCOMPARE_JSON(Json::parse(posts[2].body), Json({{"body", "Please page on the server."},
                                                            {"event", "REQUEST_CHANGES"}}));
            QCOMPARE_JSON(Json::parse(posts[3].body), Json({{"body", ""}, {"event", "APPROVE"}}));
            return;
        }
        const auto endsWith = [](const std::string &path, const std::string &tail) {
            return path.size() >= tail.size() &&
                   path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
        };
        QVERIFY(endsWith(posts[0].path, "/merge_requests/118/discussions"));
        const Json removed = Json::parse(posts[0].body);
        QCOMPARE(removed["position"]["old_line"].get<int>(), 4);
        // A removed line exists in the old file alone, so its position must not name a line of the
        // new one.
        QVERIFY(!removed["position"].contains("new_line"));
        const Json added = Json::parse(posts[1].body);
        QCOMPARE(added["position"]["new_line"].get<int>(), 1);
        QCOMPARE(added["position"]["head_sha"].get<std::string>(),
                 std::string("4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7f"));
        // On GitLab the request for changes arrives as an ordinary note whose body is just the
        // text; the approval has an address of its own.
        QVERIFY(endsWith(posts[2].path, "/merge_requests/118/notes"));
        QCOMPARE_JSON(Json::parse(posts[2].body), Json({{"body", "Please page on the server."}}));
        QVERIFY(endsWith(posts[3].path, "/merge_requests/118/approve"));
    }
};

QTEST_MAIN(ReviewEndToEndTest)
#include "tst_ui_review_e2e.moc"
