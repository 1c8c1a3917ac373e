#include "app/app_context.h"
#include "state/state_context.h"
#include "support/temp_home.h"
#include "ui/reviews/full_mode_layout.h"
#include "ui/reviews/pr_list_pane.h"

#include <QSignalSpy>
#include <QtTest>

using namespace quillbay;

namespace {

struct Fixture
{
    test::TempHome home;
    StateContext context;
    std::unique_ptr<FullModeLayout> layout;

    Fixture()
    {
        registerStateObjects(context);
        layout = std::make_unique<FullModeLayout>(context, CommentedLookup());
        layout->resize(1000, 600);
        layout->show();
    }
};

} // namespace

class FullModeLayoutTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dragKeepsTheListWithinItsRange_data()
    {
        QTest::addColumn<QList<int>>("drags");
        QTest::addColumn<int>("width");
        QTest::newRow("a little to the right") << QList<int>{40} << 340;
        QTest::newRow("far right stops at 520") << QList<int>{150, 150, 150} << 520;
        QTest::newRow("far left stops at 160") << QList<int>{-400} << 160;
        QTest::newRow("back from the limit") << QList<int>{-400, 25} << 185;
    }

    void dragKeepsTheListWithinItsRange()
    {
        QFETCH(QList<int>, drags);
        QFETCH(int, width);
        Fixture f;
        for (int dx : drags)
            Q_EMIT f.layout->divider()->dragged(dx);
        QCOMPARE(f.layout->listWidth(), width);
        QCOMPARE(f.layout->listColumnWidth(), width);
        QCOMPARE(f.layout->listPane()->width(), width);
    }

    void realMouseDragMovesTheDivider()
    {
        Fixture f;
        SidebarDivider *divider = f.layout->divider();
        QTest::mousePress(divider, Qt::LeftButton, {}, QPoint(4, 100));
        QMouseEvent move(QEvent::MouseMove, QPointF(34, 100),
                         QPointF(divider->mapToGlobal(QPoint(34, 100))), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(divider, &move);
        QTest::mouseRelease(divider, Qt::LeftButton, {}, QPoint(34, 100));
        QCOMPARE(f.layout->listWidth(), 330);
    }

    void collapseAnimatesAwayAndBlocksDragging()
    {
        Fixture f;
        f.layout->togglePrPane();
        QVERIFY(f.layout->isListCollapsed());
        QVERIFY(f.layout->divider()->isCollapsed());
        QCOMPARE(f.layout->divider()->width(), 16);
        QTRY_COMPARE(f.layout->listColumnWidth(), 0);
        Q_EMIT f.layout->divider()->dragged(100);
        QCOMPARE(f.layout->listWidth(), 300);

        // A click on the chevron strip brings the list back at its width.
        QTest::mouseClick(f.layout->divider(), Qt::LeftButton, {}, QPoint(8, 100));
        QVERIFY(!f.layout->isListCollapsed());
        QCOMPARE(f.layout->divider()->width(), 8);
        QTRY_COMPARE(f.layout->listColumnWidth(), 300);
    }
};

QTEST_MAIN(FullModeLayoutTest)
#include "tst_ui_full_mode_layout.moc"
