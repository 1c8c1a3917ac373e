/*
 * Drives an UpdateChip against a fake HTTP server that plays the release endpoint. The answer
 * travels from the server through UpdateService into UpdateState, and the chip shows what the
 * state holds. A recording callback takes the place of opening the address, so a click can be
 * checked by what it launched. One test covers a published version above the running 1.2.0, the
 * other an equal one.
 */
#include "services/update_service.h"
#include "state/update_state.h"
#include "support/fake_http_server.h"
#include "ui/shell/update_chip.h"

#include <QtTest>

using namespace quillbay;
using quillbay::test::FakeHttpServer;
using quillbay::test::FakeResponse;

namespace {

const std::string latestPath = "/v1/tablesdb/databases/updates/tables/releases/rows/latest";

} // namespace

class TestUpdateChip : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void showsANewerReleaseAndOpensItsAddress_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QList<QUrl>>("opened");
        // The tooltip is rich text, so the notes must arrive HTML-escaped: the bold tag has to
        // show as text and not take effect.
        QTest::newRow("with notes")
            << "{\"version\":\"1.3.0\",\"download_url\":\"https://dl.example.org/q.exe\","
               "\"release_notes\":\"<b>Neu</b> & schneller\"}"
            << "<p>v1.3.0 verfügbar<br>\n&lt;b&gt;Neu&lt;/b&gt; &amp; schneller</p>"
            << QList<QUrl>{QUrl("https://dl.example.org/q.exe")};
        // The version is still offered, but a click has nothing to launch.
        QTest::newRow("empty download address") << "{\"version\":\"1.3.0\",\"download_url\":\"\"}"
                                                << "<p>v1.3.0 verfügbar</p>" << QList<QUrl>();
    }
    void showsANewerReleaseAndOpensItsAddress()
    {
        QFETCH(QString, data);
        QFETCH(QString, tooltip);
        QFETCH(QList<QUrl>, opened);
        FakeHttpServer server;
        server.on("GET", latestPath, FakeResponse::json("{\"data\":" + data.toStdString() + "}"));
        // Declared before the state, whose callback holds it by reference.
        QList<QUrl> launched;
        UpdateState state(std::make_unique<UpdateService>(UpdateService::Settings{
                              server.baseUrl(), QStringLiteral("p"), QStringLiteral("1.2.0")}),
                          [&](const QUrl &url) { launched.append(url); });
        UpdateChip chip(state);
        QTRY_VERIFY(state.update().has_value());
        QVERIFY(!chip.isHidden());
        QCOMPARE(chip.text(), QStringLiteral("v1.3.0"));
        QCOMPARE(chip.toolTip(), tooltip);
        QTest::mouseClick(&chip, Qt::LeftButton);
        QCOMPARE(launched, opened);
    }

    void hiddenWithoutANewerRelease()
    {
        FakeHttpServer server;
        server.on("GET", latestPath, FakeResponse::json("{\"data\":{\"version\":\"1.2.0\"}}"));
        UpdateState state(std::make_unique<UpdateService>(UpdateService::Settings{
                              server.baseUrl(), QStringLiteral("p"), QStringLiteral("1.2.0")}),
                          {});
        UpdateChip chip(state);
        QTRY_COMPARE(server.requests().size(), size_t(1));
        // The request count can reach 1 before the client has handled the answer. Without this
        // pause the chip could pass as hidden merely because nothing had arrived yet.
        QTest::qWait(50);
        QVERIFY(chip.isHidden());
    }
};

QTEST_MAIN(TestUpdateChip)
#include "tst_ui_update_chip.moc"
