/*
 * Drives a FullModeLayout in a shown 1000 by 600 window and checks how its list column and AI
 * panel change width, hide and come back. Each test builds a fresh Fixture, acts through a
 * divider's dragged signal, real mouse events or toolbar clicks, then compares the width the
 * layout remembers with the width of the widgets. OllamaState comes from the same context the
 * layout was built with, so switching it in a test reaches the layout. Animated or task-driven
 * changes are awaited with QTRY macros; the rest must hold as soon as the call returns.
 */
#include "app/app_context.h"
#include "state/ollama_state.h"
#include "state/state_context.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "ui/blueprint/blueprint_notice.h"
#include "ui/reviews/diff_toolbar.h"
#include "ui/reviews/diff_viewer_widget.h"
#include "ui/reviews/full_mode_layout.h"
#include "ui/reviews/pr_list_pane.h"
#include "ui/widgets/widget_kit.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

using namespace quillbay;

namespace {

struct Fixture
{
    // Members are destroyed in reverse order: the layout goes before the context it was built
    // from, and the temporary home goes last.
    test::TempHome home;
    StateContext context;
    std::unique_ptr<FullModeLayout> layout;

    Fixture()
    {
        registerStateObjects(context);
        layout = std::make_unique<FullModeLayout>(context, CommentedLookup());
        layout->resize(1000, 600);
        // isVisible() is true only for widgets in a shown window, so the visibility checks below
        // depend on this.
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
        // The list starts at 300, so 300 + 40 gives 340.
        QTest::newRow("a little to the right") << QList<int>{40} << 340;
        // 300 + 150 is 450; the second step would reach 600 and is cut to 520, and the third
        // changes nothing.
        QTest::newRow("far right stops at 520") << QList<int>{150, 150, 150} << 520;
        QTest::newRow("far left stops at 160") << QList<int>{-400} << 160;
        // The overshoot is not remembered: -400 ends at 160, and 25 more gives 185 at once.
        QTest::newRow("back from the limit") << QList<int>{-400, 25} << 185;
    }

    void dragKeepsTheListWithinItsRange()
    {
        QFETCH(QList<int>, drags);
        QFETCH(int, width);
        Fixture f;
        for (int dx : drags)
            Q_EMIT f.layout->divider()->dragged(dx);
        // The remembered width, the column and the pane inside it have to agree after the last
        // step.
        QCOMPARE(f.layout->listWidth(), width);
        QCOMPARE(f.layout->listColumnWidth(), width);
        QCOMPARE(f.layout->listPane()->width(), width);
    }

    void realMouseDragMovesTheDivider()
    {
        Fixture f;
        SidebarDivider *divider = f.layout->divider();
        QTest::mousePress(divider, Qt::LeftButton, {}, QPoint(4, 100));
        // The move event is built by hand so that it reports the left button as held and carries a
        // matching global position. The pointer goes from x 4 to x 34, so the list grows by 30,
        // from 300 to 330.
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
        // The collapsed flag and the wider divider are there at once, but the column shrinks over
        // time, so its width has to be awaited.
        QTRY_COMPARE(f.layout->listColumnWidth(), 0);
        // While collapsed, a drag must not alter the remembered 300, because that is the width the
        // list returns to below.
        Q_EMIT f.layout->divider()->dragged(100);
        QCOMPARE(f.layout->listWidth(), 300);

        // A click on the chevron strip brings the list back at its width.
        QTest::mouseClick(f.layout->divider(), Qt::LeftButton, {}, QPoint(8, 100));
        QVERIFY(!f.layout->isListCollapsed());
        QCOMPARE(f.layout->divider()->width(), 8);
        QTRY_COMPARE(f.layout->listColumnWidth(), 300);
    }

    void aiPanelDragStaysInRange_data()
    {
        QTest::addColumn<QList<int>>("drags");
        QTest::addColumn<int>("width");
        // The panel lies to the right of its divider, so the sign is reversed compared with the
        // list: from 340, a drag of -50 gives 390.
        QTest::newRow("to the left widens") << QList<int>{-50} << 390;
        // 340 + 200 is 540, and the next 200 would make 740, so the width stops at 600.
        QTest::newRow("far left stops at 600") << QList<int>{-200, -200} << 600;
        QTest::newRow("far right stops at 200") << QList<int>{500} << 200;
    }
    void aiPanelDragStaysInRange()
    {
        QFETCH(QList<int>, drags);
        QFETCH(int, width);
        Fixture f;
        // With the analysis off aiPanel() is null, so it has to be on before the panel's width can
        // be read.
        test::runTask(f.context.get<OllamaState>().setEnabled(true));
        for (int dx : drags)
            Q_EMIT f.layout->aiDivider()->dragged(dx);
        QCOMPARE(f.layout->aiPanelWidth(), width);
        QCOMPARE(f.layout->aiPanel()->width(), width);
    }

    // The panel and its divider exist only while the analysis is on and the user wants
    // the panel; switching the analysis back on brings it back at its last width.
    // The panel is made when first shown; Tab reaches it after the diff all the same.
    void aiPanelFollowsTheAnalysisAndTheChevron()
    {
        Fixture f;
        OllamaState &ollama = f.context.get<OllamaState>();
        QVERIFY(!ollama.enabled() && !f.layout->aiPanel());
        // A control made before the panel, as the window's other pages are.
        new QLineEdit(f.layout.get());
        test::runTask(ollama.setEnabled(true));
        DiffToolbar *toolbar = f.layout->toolbar();
        QVERIFY(f.layout->isAiPanelVisible());
        QVERIFY(f.layout->aiPanel()->isVisible() && f.layout->aiDivider()->isVisible());
        enum Part { other, diff, panel };
        QList<Part> reached;
        // The focus chain is a ring, so the walk ends when it comes back to the toolbar.
        for (QWidget *w = toolbar->nextInFocusChain(); w != toolbar; w = w->nextInFocusChain())
            if (w->focusPolicy() & Qt::TabFocus)
                reached << (f.layout->viewer()->isAncestorOf(w)    ? diff
                            : f.layout->aiPanel()->isAncestorOf(w) ? panel
                                                                   : other);
        QVERIFY(reached.contains(diff) && reached.contains(panel));
        // The first stop in the panel must directly follow the last one in the diff: for other,
        // diff, diff, panel that is 3 == 2 + 1.
        QCOMPARE(reached.indexOf(panel), reached.lastIndexOf(diff) + 1);
        // Widens the panel from 340 to 400, the width it must have again after being switched off
        // and on.
        Q_EMIT f.layout->aiDivider()->dragged(-60);

        QTest::mouseClick(toolbar->aiSwitch(), Qt::LeftButton);
        QTRY_VERIFY(!ollama.enabled());
        // isAiPanelShown() tells what the user wants and stays true here, although the panel
        // itself is hidden with the analysis off.
        QVERIFY(f.layout->isAiPanelShown());
        QVERIFY(!f.layout->aiPanel()->isVisible() && !f.layout->aiDivider()->isVisible());
        QVERIFY(!toolbar->panelToggle()->isVisible());

        QTest::mouseClick(toolbar->aiSwitch(), Qt::LeftButton);
        QTRY_VERIFY(f.layout->aiPanel()->isVisible());
        QCOMPARE(f.layout->aiPanel()->width(), 400);

        QTest::mouseClick(toolbar->panelToggle(), Qt::LeftButton);
        QVERIFY(!f.layout->isAiPanelShown());
        QVERIFY(!f.layout->aiPanel()->isVisible());
        // Hiding the panel with the toggle must leave the analysis running, the reverse of the
        // case above.
        QVERIFY(ollama.enabled());
    }

    // Without a blueprint, no check, no deviation and no error, nothing shows above the diff.
    void noBlueprintNoNotice()
    {
        Fixture f;
        auto *notice = f.layout->blueprintNoticeSlot()->findChild<BlueprintNotice *>();
        QVERIFY(notice);
        QVERIFY(!notice->isVisible());
    }
};

// The Q_OBJECT class is declared in this .cpp, so the moc output has to be included at its end;
// without it the test would not link.
QTEST_MAIN(FullModeLayoutTest)
#include "tst_ui_full_mode_layout.moc"
