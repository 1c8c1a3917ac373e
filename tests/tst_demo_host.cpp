/*
 * Runs the GitLab, GitHub, blueprint and update clients against a demo host started by the test
 * itself and checks what they read from it. One host serves the whole run: it starts before the
 * first test, its base address goes into the clients, and it is dropped after the last. Some tests
 * post to it, so a new test should not count on an untouched host. The expected counts and numbers
 * are tied to the demo data and have to move with it.
 */
#include "demo_blueprint.h"
#include "loopback_demo_host.h"
#include "release_routes.h"
#include "services/blueprint_service.h"
#include "services/github_service.h"
#include "services/gitlab_service.h"
#include "services/update_service.h"
#include "support/run_task.h"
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
    // Points into the object owned by host, so it is valid from initTestCase() until
    // cleanupTestCase() resets the host.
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
        const auto requests = runTask(gitlab.getPendingReviews());
        QCOMPARE(requests.size(), 6);
        // Gathers the last letter of the age labels; taken together, the six requests have to give
        // exactly m, h and d.
        QSet<QString> ages;
        QSet<int> states;
        for (const auto &request : requests) {
            ages.insert(request.ageLabel().right(1));
            QVERIFY(!request.repo().isEmpty());
            const auto files = runTask(gitlab.getPrFiles(request.repo(), request.number()));
            QVERIFY(!files.isEmpty());
            // At most six files per request are looked at, which bounds the number of content
            // fetches; mid() copes with shorter lists.
            for (const PrFile &file : files.mid(0, 6)) {
                // Only the binary file comes without lines.
                QCOMPARE(file.lines().isEmpty(), file.filename().endsWith(QLatin1String(".png")));
                // A removed file has no content at the head commit, and a file without lines has
                // no text to compare against, so neither is fetched.
                if (file.status() != QLatin1String("removed") && !file.lines().isEmpty())
                    QVERIFY(runTask(gitlab.getFileContent(request.repo(), file.filename(),
                                                          *request.headSha())));
            }
            states.insert(int(
                runTask(gitlab.getCiStatus(request.repo(), request.number(), *request.headSha()))
                    .state()));
        }
        QCOMPARE(ages,
                 (QSet<QString>{QStringLiteral("m"), QStringLiteral("h"), QStringLiteral("d")}));
        // The set drops repeats, so the six requests must show at least four different CI states
        // between them.
        QVERIFY(states.size() >= 4);
        QCOMPARE(runTask(gitlab.getAssignedIssues()).size(), 3);
        // The locked draft refuses reviews; the others take them.
        const auto open = std::find_if(requests.begin(), requests.end(),
                                       [](const auto &r) { return r.number() != 311; });
        runTask(gitlab.submitReview(open->repo(), open->number(), QStringLiteral("Danke!"),
                                    ReviewEvent::approve));
        // The review has to be the latest entry in the host's record of posts, so no other post
        // may come between the two lines.
        QCOMPARE(routes->posts().back().status, 201);
    }

    // The demo's blueprint shows each kind of outcome on its own request.
    void blueprintOutcomes()
    {
        TempHome home;
        GitLabService gitlab(AccountConfig(QStringLiteral("a"), QStringLiteral("Demo"),
                                           ProviderType::gitlab, QStringLiteral("demo-token"),
                                           base));
        QStringList patterns;
        for (const std::string &pattern : demo::blueprintPatterns())
            patterns.append(QString::fromStdString(pattern));
        const BlueprintConfig config(QString::fromLatin1(demo::blueprintProject),
                                     QStringLiteral("main"), std::nullopt, patterns);
        // Maps a request number to its violations as path:reason, joined by spaces. The reason is
        // the integer value of the enum, so reordering that enum changes the expected strings
        // below.
        QHash<qint64, QString> outcomes;
        BlueprintService service;
        for (const auto &request : runTask(gitlab.getPendingReviews())) {
            const QString repo = request.repo();
            const QString head = *request.headSha();
            // The two readers differ in their source: this one reads the blueprint repository at
            // main, the other reads the request's own repository at its head commit. Capturing by
            // reference works because runTask() completes the check before the iteration ends.
            BlueprintService::FileReader fetchBlueprint = [&](QString path) {
                return gitlab.readFileBytes(config.blueprintRepo(), path, QStringLiteral("main"));
            };
            BlueprintService::FileReader fetchPr = [&, repo, head](QString path) {
                return gitlab.readFileBytes(repo, path, head);
            };
            QStringList found;
            for (const auto &violation :
                 runTask(service.check(runTask(gitlab.getPrFiles(repo, request.number())), config,
                                       fetchBlueprint, fetchPr)))
                found.append(
                    QStringLiteral("%1:%2").arg(violation.path()).arg(int(violation.reason())));
            outcomes.insert(request.number(), found.join(QLatin1Char(' ')));
        }
        QCOMPARE(outcomes.value(7), QStringLiteral("deploy/backup-job.yaml:0"));
        QCOMPARE(outcomes.value(42), QStringLiteral("Makefile:1"));
        // value() gives an empty string for an unknown number as well, so this line first proves
        // that request 56 was listed and checked. The next line then means that it has no
        // violations.
        QVERIFY(outcomes.contains(56));
        QCOMPARE(outcomes.value(56), QString());
    }

    void gitHubInbox()
    {
        GitHubService github(QStringLiteral("demo-token"), base, base);
        const auto requests = runTask(github.getPendingReviews());
        QCOMPARE(requests.size(), 6);
        QVERIFY(std::any_of(requests.begin(), requests.end(),
                            [](const auto &r) { return r.approvalCount() == 2; }));
        const auto &request = requests.last();
        const auto files = runTask(github.getPrFiles(request.repo(), request.number()));
        QVERIFY(!files.isEmpty());
        // A round trip: the mark is sent to the host and must come back in the states fetched for
        // the same request.
        runTask(github.markFileViewed(request.repo(), request.number(), files.first().filename(),
                                      true));
        QVERIFY(runTask(github.getFileViewedStates(request.repo(), request.number()))
                    .value(files.first().filename()));
        QCOMPARE(runTask(github.getProjectStatusOptions(1, QStringLiteral("acme"))).size(), 3);
        QVERIFY(!runTask(github.getProjectBoardPRs(1, std::nullopt, QStringLiteral("In review")))
                     .isEmpty());
        QCOMPARE(runTask(github.getCiStatus(request.repo(), request.number(), *request.headSha()))
                     .total(),
                 3);
    }

    void announcesANewerRelease()
    {
        UpdateService::Settings settings = UpdateService::buildSettings();
        // Address and project are replaced before the service is built from the settings; the
        // other values stay as buildSettings() made them.
        settings.baseUrl = base;
        settings.projectId = QString::fromLatin1(demo::releaseProject);
        const auto found = runTask(UpdateService(settings).checkForUpdate());
        QVERIFY(found.has_value());
        QVERIFY(found->downloadUrl.has_value());
        // The host is the same but the project id is not the demo's, so the result must be empty,
        // and an exception would fail the test.
        settings.projectId = QStringLiteral("other");
        QVERIFY(!runTask(UpdateService(settings).checkForUpdate()).has_value());
    }
};

QTEST_GUILESS_MAIN(DemoHostTest)
#include "tst_demo_host.moc"
