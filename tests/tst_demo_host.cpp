#include "loopback_demo_host.h"
#include "services/github_service.h"
#include "services/gitlab_service.h"
#include "support/async_wait.h"
#include "support/temp_home.h"

#include <QSet>
#include <QTest>


using namespace quillbay;
using namespace quillbay::test;

// The demo host must be something the real clients can work against end to end.
class DemoHostTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<demo::LoopbackDemoHost> host;
    demo::DemoRoutes *routes = nullptr;
    QString base;

private Q_SLOTS:
    void initTestCase()
    {
        host = std::make_unique<demo::LoopbackDemoHost>();
        routes = &host->routes();
        base = QString::fromStdString(host->base());
    }
    void cleanupTestCase() { host.reset(); }

    void gitLabInbox()
    {
        TempHome home;
        GitLabService gitlab(AccountConfig(QStringLiteral("a"), QStringLiteral("Demo"),
                                           ProviderType::gitlab, QStringLiteral("demo-token"),
                                           base));
        const auto requests = await(gitlab.getPendingReviews());
        QCOMPARE(requests.size(), 6);
        QSet<QString> ages;
        QSet<int> states;
        for (const auto &request : requests) {
            ages.insert(request.ageLabel().right(1));
            QVERIFY(!request.repo().isEmpty());
            const auto files = await(gitlab.getPrFiles(request.repo(), request.number()));
            QVERIFY(!files.isEmpty());
            for (const PrFile &file : files.mid(0, 6)) {
                // Only the binary file comes without lines.
                QCOMPARE(file.lines().isEmpty(), file.filename().endsWith(QLatin1String(".png")));
                if (file.status() != QLatin1String("removed") && !file.lines().isEmpty())
                    QVERIFY(await(gitlab.getFileContent(request.repo(), file.filename(),
                                                        *request.headSha())));
            }
            states.insert(
                int(await(gitlab.getCiStatus(request.repo(), request.number(), *request.headSha()))
                        .state()));
        }
        QCOMPARE(ages,
                 (QSet<QString>{QStringLiteral("m"), QStringLiteral("h"), QStringLiteral("d")}));
        QVERIFY(states.size() >= 4);
        QCOMPARE(await(gitlab.getAssignedIssues()).size(), 3);
        // The locked draft refuses reviews; the others take them.
        const auto open = std::find_if(requests.begin(), requests.end(),
                                       [](const auto &r) { return r.number() != 311; });
        await(gitlab.submitReview(open->repo(), open->number(), QStringLiteral("Danke!"),
                                  ReviewEvent::approve));
        QCOMPARE(routes->posts().back().status, 201);
    }

    void gitHubInbox()
    {
        GitHubService github(QStringLiteral("demo-token"), base, base);
        const auto requests = await(github.getPendingReviews());
        QCOMPARE(requests.size(), 6);
        QVERIFY(std::any_of(requests.begin(), requests.end(),
                            [](const auto &r) { return r.approvalCount() == 2; }));
        const auto &request = requests.last();
        const auto files = await(github.getPrFiles(request.repo(), request.number()));
        QVERIFY(!files.isEmpty());
        await(github.markFileViewed(request.repo(), request.number(), files.first().filename(),
                                    true));
        QVERIFY(await(github.getFileViewedStates(request.repo(), request.number()))
                    .value(files.first().filename()));
        QCOMPARE(await(github.getProjectStatusOptions(1, QStringLiteral("acme"))).size(), 3);
        QVERIFY(!await(github.getProjectBoardPRs(1, std::nullopt, QStringLiteral("In review")))
                     .isEmpty());
        QCOMPARE(
            await(github.getCiStatus(request.repo(), request.number(), *request.headSha())).total(),
            3);
    }
};

QTEST_GUILESS_MAIN(DemoHostTest)
#include "tst_demo_host.moc"
