#include "demo_routes.h"
#include "services/github_service.h"
#include "services/gitlab_service.h"
#include "support/async_wait.h"
#include "support/temp_home.h"

#include <QSet>
#include <QTest>

#include <httplib.h>

#include <thread>

using namespace quillbay;
using namespace quillbay::test;

// The demo host must be something the real clients can work against end to end.
class DemoHostTest : public QObject
{
    Q_OBJECT

    httplib::Server server;
    std::unique_ptr<demo::DemoRoutes> routes;
    std::thread thread;
    QString base;

private Q_SLOTS:
    void initTestCase()
    {
        const int port = server.bind_to_any_port("127.0.0.1");
        base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        routes = std::make_unique<demo::DemoRoutes>(server, base.toStdString());
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    void cleanupTestCase()
    {
        server.stop();
        thread.join();
    }

    void gitLabInbox()
    {
        TempHome home;
        GitLabService gitlab(AccountConfig(QStringLiteral("a"), QStringLiteral("Demo"),
                                           ProviderType::gitlab, QStringLiteral("demo-token"),
                                           base));
        const auto requests = await(gitlab.getPendingReviews());
        QCOMPARE(requests.size(), 5);
        QSet<QString> ages;
        QSet<int> states;
        for (const auto &request : requests) {
            ages.insert(request.ageLabel().right(1));
            QVERIFY(!request.repo().isEmpty());
            const auto files = await(gitlab.getPrFiles(request.repo(), request.number()));
            QVERIFY(!files.isEmpty());
            for (const PrFile &file : files) {
                QVERIFY(!file.lines().isEmpty());
                if (file.status() != QLatin1String("removed"))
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
        const auto first = requests.first();
        await(gitlab.submitReview(first.repo(), first.number(), QStringLiteral("Danke!"),
                                  ReviewEvent::approve));
    }

    void gitHubInbox()
    {
        GitHubService github(QStringLiteral("demo-token"), base, base);
        const auto requests = await(github.getPendingReviews());
        QCOMPARE(requests.size(), 5);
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
