/*
 * Checks DesktopShell by clicking its buttons and comparing the calls that reach a recording
 * WindowControl instead of a real window. A Fixture ties together a temporary home, the state
 * objects, that window and the shell, so a test built on it begins in review mode with an empty
 * call log. From there the tests move between review, normal and compact mode and check that
 * pages, settings form, badges and language carry over. The saving tests block the config path in
 * the temporary home and watch the banner. Results that arrive through the event loop are waited
 * for with QTRY macros, runTask or processEvents before they are compared.
 */
#include "app/app_context.h"
#include "l10n/app_strings.h"
#include "services/config_service.h"
#include "state/locale_state.h"
#include "state/state_context.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "ui/accounts/accounts_settings.h"
#include "ui/shell/desktop_shell.h"
#include "ui/shell/nav_sidebar.h"
#include "ui/shell/page_registry.h"
#include "ui/shell/settings_save_banner.h"
#include "ui/shell/tab_bar.h"
#include "ui/shell/title_bar.h"
#include "ui/shell/window_control.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

using namespace quillbay;
using quillbay::test::runTask;

namespace {

// Records the window calls in order and keeps the size a real window would have.
class RecordingWindow : public WindowControl
{
public:
    QSize size() const override { return m_size; }
    bool setSize(QSize size) override
    {
        // The attempt is logged before the failure check, so a refused call still shows up in
        // calls while size() keeps its old value. Nothing clamps the size to the minimum.
        calls << QStringLiteral("size %1x%2").arg(size.width()).arg(size.height());
        // The assignment resets the flag and its value, false, is also the result, so setting
        // failNextCall once makes exactly one call fail.
        if (failNextCall)
            return failNextCall = false;
        m_size = size;
        return true;
    }
    bool setMinimumSize(QSize size) override
    {
        calls << QStringLiteral("min %1x%2").arg(size.width()).arg(size.height());
        // Shares the one-shot flag with setSize: whichever of the two is called first uses it up,
        // and here the old minimum stays.
        if (failNextCall)
            return failNextCall = false;
        minimum = size;
        return true;
    }
    void setAlwaysOnTop(bool on) override { calls << QStringLiteral("top %1").arg(on); }
    void setOpacity(qreal opacity) override { calls << QStringLiteral("opacity %1").arg(opacity); }
    void minimize() override { calls << QStringLiteral("minimize"); }
    void close() override { calls << QStringLiteral("close"); }
    // Moving and maximizing leave no entry in calls, so they cannot disturb an expected list, and
    // a test cannot assert on them either.
    void startMove() override {}
    void toggleMaximized() override {}

    QStringList calls;
    // Together with the 1100x700 in m_size this is the geometry the shell asks for when it returns
    // to review mode, so the window fits that mode before any call is made.
    QSize minimum{700, 500};
    bool failNextCall = false;

private:
    QSize m_size{1100, 700};
};

// Members are built in this order and destroyed in reverse: the home exists before any state
// object, and the shell goes away before the window and context it was given.
struct Fixture
{
    test::TempHome home;
    StateContext context;
    RecordingWindow window;
    std::unique_ptr<DesktopShell> shell;

    Fixture()
    {
        registerStateObjects(context);
        shell = std::make_unique<DesktopShell>(context, window);
        // Building the shell may already call the window. Clearing the log here lets the tests
        // compare calls with the exact list their own steps cause.
        window.calls.clear();
    }
};

} // namespace

class ShellTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsInReviewModeOnReviewsWithSettings()
    {
        Fixture f;
        QVERIFY(f.shell->isReviewMode());
        QVERIFY(!f.shell->isCompact());
        QVERIFY(f.shell->isSettingsOpen());
        QVERIFY(f.shell->isAlwaysOnTop());
        QCOMPARE(f.shell->page(), ShellPage::reviews);
        QVERIFY(f.shell->sidebar());
        QVERIFY(!f.shell->tabBar());
        // Index 1 is the reviews entry in both the sidebar and the tab bar; other tests rely on
        // the same position.
        QVERIFY(f.shell->sidebar()->items().at(1)->isSelected());
        // The tooltip names what a click would do next, hence "exit" while in review mode. It is
        // German because no language has been chosen in the fresh home.
        QCOMPARE(f.shell->titleBar()->reviewModeButton()->toolTip(),
                 AppStrings::forCode(QStringLiteral("de")).exitReviewMode);
    }

    void longTitleIsCutWithAnEllipsis()
    {
        RecordingWindow window;
        DragArea area(window);
        // 140 pixels is too narrow for the title below. title() keeps the full string apart from
        // shownTitle(), which is what allows the cut to be undone when the area grows.
        area.resize(140, 32);
        area.show();
        const QString full = QStringLiteral("Quillbay · a-repository-with-a-very-long-name");
        area.setTitle(full);
        QCOMPARE(area.title(), full);
        QVERIFY2(area.shownTitle().endsWith(QStringLiteral("…")), qPrintable(area.shownTitle()));
        QVERIFY(area.shownTitle().size() < full.size());
        // A wider window shows it whole again.
        area.resize(1000, 32);
        QTRY_COMPARE(area.shownTitle(), full);
    }

    // Qt Test pairs this with modeTransitions through the _data suffix and runs that test once per
    // row, each time with a new Fixture.
    void modeTransitions_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expectedCalls");
        QTest::addColumn<QSize>("finalSize");

        QTest::newRow("leave review mode right after start")
            << QStringList{"review"} << QStringList{"size 400x580", "min 300x200"}
            << QSize(400, 580);
        // Going compact lowers the minimum first, because the target height of 120 is below the
        // normal minimum of 200. Leaving compact goes the other way: the window grows to 400x580
        // before the minimum rises from 300x90 to 300x200.
        QTest::newRow("enter and leave compact restores the normal size")
            << QStringList{"review", "compact", "compact"}
            << QStringList{"size 400x580", "min 300x200",  "min 300x90",
                           "size 400x120", "size 400x580", "min 300x200"}
            << QSize(400, 580);
        // The size held before leaving review mode comes back: 1100x700 was current at the first
        // click, so the second click raises the minimum to 700x500 and then asks for 1100x700
        // again.
        QTest::newRow("re-entering review mode from normal")
            << QStringList{"review", "review"}
            << QStringList{"size 400x580", "min 300x200", "min 700x500", "size 1100x700"}
            << QSize(1100, 700);
        // The empty call list matters as much as the size: the click must not even reach the
        // window.
        QTest::newRow("compact does nothing in review mode")
            << QStringList{"compact"} << QStringList{} << QSize(1100, 700);
        // The third step adds no call, so the log ends with the two compact calls and the window
        // stays at 400x120. Review mode is reached from normal mode only after compact is left.
        QTest::newRow("review does nothing in compact mode")
            << QStringList{"review", "compact", "review"}
            << QStringList{"size 400x580", "min 300x200", "min 300x90", "size 400x120"}
            << QSize(400, 120);
    }

    void modeTransitions()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expectedCalls);
        QFETCH(QSize, finalSize);
        Fixture f;
        for (const QString &step : steps) {
            if (step == QLatin1String("review"))
                f.shell->titleBar()->reviewModeButton()->click();
            else
                f.shell->titleBar()->compactButton()->click();
        }
        // Comparing whole lists checks order and count as well as content, so a swapped or
        // repeated window call fails the row.
        QCOMPARE(f.window.calls, expectedCalls);
        QCOMPARE(f.window.size(), finalSize);
    }

    void wideNormalWindowReturnsToDefaultSize()
    {
        Fixture f;
        f.shell->toggleFullMode(); // normal, 400 × 580
        // Stands in for the user dragging the window wider. It bypasses the shell, which has to
        // pick up the new size from the window at the next toggle.
        f.window.setSize(QSize(700, 580));
        f.shell->toggleFullMode();
        // Entering review mode remembers the size the window had, 700x580, but the next return to
        // normal mode uses 400x580 instead of this wide value.
        QCOMPARE(f.shell->savedSize(), QSize(700, 580));
        f.shell->toggleFullMode();
        QCOMPARE(f.window.size(), QSize(400, 580));
        QCOMPARE(f.window.minimum, QSize(300, 200));
    }

    void failedWindowCallKeepsTheMode()
    {
        Fixture f;
        // The first window call of the transition is refused. The shell must stop there, without
        // the "min 300x200" that normally follows, and stay in review mode.
        f.window.failNextCall = true;
        f.shell->toggleFullMode();
        QVERIFY(f.shell->isReviewMode());
        QCOMPARE(f.window.calls, QStringList{"size 400x580"});
    }

    void pagesAndTabsFollowTheMode()
    {
        Fixture f;
        f.shell->sidebar()->items().at(2)->click(); // batch sub-item
        QCOMPARE(f.shell->page(), ShellPage::batch);
        f.shell->toggleFullMode();
        QVERIFY(f.shell->tabBar());
        QVERIFY(!f.shell->sidebar());
        // Batch has a sidebar entry but no pill of its own, so after the switch no pill may claim
        // to be selected.
        for (TabPill *pill : f.shell->tabBar()->pills())
            QVERIFY(!pill->isSelected());
        // Without the batch entry the later pages move up by one: training is pill 3 here.
        f.shell->tabBar()->pills().at(3)->click();
        QCOMPARE(f.shell->page(), ShellPage::training);
        QVERIFY(f.shell->tabBar()->pills().at(3)->isSelected());
        QCOMPARE(f.shell->tabBar()->pills().at(2)->text(), QStringLiteral("Stats"));
    }

    void pagesKeepTheirStateAcrossSwitches()
    {
        Fixture f;
        // The low height, with the 3000 pixel content set further down, guarantees something to
        // scroll.
        f.shell->resize(1100, 300);
        f.shell->show();
        auto *settings = f.shell->findChild<AccountsSettingsWidget *>();
        QVERIFY(settings);
        settings->aliasField()->setText(QStringLiteral("half typed"));

        f.shell->selectPage(ShellPage::statistics);
        QWidget *stats = f.shell->currentPageView();
        auto *scroll = stats->findChild<QScrollArea *>();
        QVERIFY(scroll);
        scroll->widget()->setMinimumHeight(3000);
        // The scroll range is updated by the layout, which may run later. Until the maximum is
        // above 0, setValue(120) would be clamped to 0 and the test would prove nothing.
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        scroll->verticalScrollBar()->setValue(120);

        // Settings start open, so this closes them and the second toggle below reopens them. In
        // between, the half typed alias has to survive out of sight.
        f.shell->toggleSettings();
        f.shell->selectPage(ShellPage::quality);
        f.shell->selectPage(ShellPage::statistics);
        // Comparing pointers shows that the page is the same widget and was not rebuilt; the
        // scroll value shows that it was not reset either.
        QCOMPARE(f.shell->currentPageView(), stats);
        QCOMPARE(scroll->verticalScrollBar()->value(), 120);
        f.shell->selectPage(ShellPage::reviews);
        f.shell->toggleSettings();
        QCOMPARE(f.shell->findChild<AccountsSettingsWidget *>(), settings);
        QVERIFY(settings->isVisibleTo(f.shell.get()));
        QCOMPARE(settings->aliasField()->text(), QStringLiteral("half typed"));

        // The settings form follows the user into normal mode and back.
        f.shell->toggleFullMode();
        QVERIFY(settings->isVisibleTo(f.shell.get()));
        QCOMPARE(settings->aliasField()->text(), QStringLiteral("half typed"));
        f.shell->toggleFullMode();
        f.shell->selectPage(ShellPage::statistics);
        QCOMPARE(f.shell->currentPageView(), stats);
        QCOMPARE(scroll->verticalScrollBar()->value(), 120);
    }

    void alwaysOnTopAndSettingsToggle()
    {
        Fixture f;
        f.shell->titleBar()->pinButton()->click();
        // The shell starts on top, so the first click turns it off, and the bool is logged as the
        // number 0.
        QCOMPARE(f.window.calls, QStringList{"top 0"});
        QVERIFY(!f.shell->titleBar()->pinButton()->isOn());
        QCOMPARE(f.shell->titleBar()->pinButton()->toolTip(),
                 AppStrings::forCode(QStringLiteral("de")).alwaysOnTopOff);
        f.shell->titleBar()->settingsButton()->click();
        QVERIFY(!f.shell->isSettingsOpen());
        QVERIFY(!f.shell->titleBar()->settingsButton()->isOn());
    }

    void reviewBadgeWithoutAccountIsEmpty()
    {
        Fixture f;
        // No account is configured in the new home, so there are no requests to count and the
        // badge must be 0 in both modes.
        QCOMPARE(f.shell->sidebar()->items().at(1)->badge(), 0);
        f.shell->toggleFullMode();
        QCOMPARE(f.shell->tabBar()->pills().at(1)->badge(), 0);
    }

    // A page is one description: it shows up in the navigation of both modes with its label
    // and badge, and selecting it shows the view of the mode.
    void registeredPageAppearsInBothModes()
    {
        const auto extra = ShellPage(42);
        // Declared before the Fixture so that it outlives the shell, because the badge callback
        // below writes to it by reference.
        QList<std::function<void(int)>> badgeShows;
        PageRegistry pages = PageRegistry::standard();
        PageDescription page;
        page.id = extra;
        page.icon = u'\ue8b8';
        page.label = [](const AppStrings &) {
            return QStringLiteral("Extra");
        };
        page.badge = [&badgeShows](StateContext &, QObject *, std::function<void(int)> show) {
            // The first value has to be shown before the callback is moved into the list; after
            // the move, show may no longer be called.
            show(3);
            badgeShows.append(std::move(show));
        };
        const auto namedView = [](const char *name) {
            return [name](StateContext &, QWidget *parent) -> QWidget * {
                auto *view = new QWidget(parent);
                view->setObjectName(QString::fromLatin1(name));
                return view;
            };
        };
        page.reviewView = namedView("extra review");
        page.normalView = namedView("extra normal");
        pages.add(page);

        Fixture f;
        // The new shell is built before the assignment destroys the old one, so for a moment both
        // use the same context and window.
        f.shell = std::make_unique<DesktopShell>(f.context, f.window, pages);
        NavItem *item = f.shell->sidebar()->items().last();
        QCOMPARE(item->page(), extra);
        QCOMPARE(item->text(), QStringLiteral("Extra"));
        QCOMPARE(item->badge(), 3);
        item->click();
        QCOMPARE(f.shell->page(), extra);
        QCOMPARE(f.shell->currentPageView()->objectName(), QStringLiteral("extra review"));

        f.shell->toggleFullMode();
        TabPill *pill = f.shell->tabBar()->pills().last();
        QCOMPARE(pill->page(), extra);
        QCOMPARE(pill->text(), QStringLiteral("Extra"));
        QVERIFY(pill->isSelected());
        QCOMPARE(pill->badge(), 3);
        QCOMPARE(f.shell->currentPageView()->objectName(), QStringLiteral("extra normal"));

        // Keeping both callbacks lets the test push a later value: 3 was shown at binding, and 5
        // must reach the pill and the sidebar item. The item still exists in normal mode although
        // sidebar() returns null there.
        QCOMPARE(badgeShows.size(), 2); // one binding per mode
        for (const auto &show : std::as_const(badgeShows))
            show(5);
        QCOMPARE(pill->badge(), 5);
        QCOMPARE(item->badge(), 5);
    }

    void languageMenuSwitchesAndStores()
    {
        Fixture f;
        LangPicker *picker = f.shell->titleBar()->langPicker();
        QCoreApplication::processEvents(); // the stored language has been read
        LangMenu *menu = picker->createMenu();
        QCOMPARE(menu->rows().size(), 4);
        // Created after the stored language has been read, so a change caused by that load is not
        // counted.
        QSignalSpy changed(&f.context.get<LocaleState>(), &LocaleState::changed);
        menu->rows().at(1)->click(); // English
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(f.context.get<LocaleState>().code(), QStringLiteral("en"));
        QCOMPARE(f.shell->sidebar()->items().at(4)->text(), QStringLiteral("AI Training"));
        QCOMPARE(f.shell->titleBar()->settingsButton()->toolTip(), QStringLiteral("Settings"));
        QVERIFY(f.home.readConfig().contains("\"app_locale\": \"en\""));

        // Choosing the current language again changes nothing.
        LangMenu *again = picker->createMenu();
        again->rows().at(1)->click();
        // A signal that should not come cannot be waited for, so the event loop gets 20 ms in
        // which a wrong second change would show up.
        QTest::qWait(20);
        QCOMPARE(changed.count(), 1);
    }

    void failedSavesShowOnceWhereTheSettingsCannotGo_data()
    {
        // A trailing slash in blocker asks for a folder, anything else for an empty file.
        // shownPath is the path the banner must name, and reason the German text it must contain.
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<QString>("shownPath");
        QTest::addColumn<QString>("reason");
        // Root ignores read-only folders, so both cases block the path itself.
        QTest::newRow("folder is a file") << ".tarvel-review"
                                          << ".tarvel-review"
                                          << "kann nicht angelegt werden";
        QTest::newRow("config.json is a folder") << ".tarvel-review/config.json/"
                                                 << ".tarvel-review/config.json"
                                                 << "ist keine Datei";
    }

    void failedSavesShowOnceWhereTheSettingsCannotGo()
    {
        QFETCH(QString, blocker);
        QFETCH(QString, shownPath);
        QFETCH(QString, reason);
        Fixture f;
        const QString blocked = f.home.path() + QLatin1Char('/') + blocker;
        if (blocker.endsWith(QLatin1Char('/'))) {
            // Creates the parent folder too, so in this case only config.json itself is in the
            // way.
            QVERIFY(QDir().mkpath(blocked));
        } else {
            QFile file(blocked);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // isVisible() is true only when all parents are shown, so without this the later
        // visibility checks could not succeed.
        f.shell->show();
        auto *banner = f.shell->findChild<SettingsSaveBanner *>();
        QVERIFY(banner);
        QCoreApplication::processEvents();
        QVERIFY(!banner->isVisible());

        LocaleState &locale = f.context.get<LocaleState>();
        runTask(locale.setLocale(QStringLiteral("en")));
        QCOMPARE(locale.code(), QStringLiteral("en")); // the window still switches
        QVERIFY(banner->isVisible());
        QVERIFY2(banner->text().contains(f.home.path() + QLatin1Char('/') + shownPath),
                 qPrintable(banner->text()));
        QVERIFY2(banner->text().startsWith("Konfiguration konnte nicht gespeichert werden: "),
                 qPrintable(banner->text()));
        QVERIFY2(banner->text().contains(reason), qPrintable(banner->text()));

        // Closed, it stays closed for this run, however often saving fails.
        banner->dismiss();
        QVERIFY(!banner->isVisible());
        // Saving fails again because the blocker is still in place; only the earlier dismissal
        // keeps the banner hidden.
        runTask(locale.setLocale(QStringLiteral("fr")));
        QVERIFY(!banner->isVisible());
    }

    void savingAgainHidesTheNotice()
    {
        Fixture f;
        const QString folder = f.home.path() + QStringLiteral("/.tarvel-review");
        {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        f.shell->show();
        auto *banner = f.shell->findChild<SettingsSaveBanner *>();
        LocaleState &locale = f.context.get<LocaleState>();
        runTask(locale.setLocale(QStringLiteral("en")));
        QVERIFY(banner->isVisible());

        // With the blocker gone the next save can create the folder. Nobody dismisses the banner
        // here, so the successful save alone has to hide it.
        QVERIFY(QFile::remove(folder));
        runTask(locale.setLocale(QStringLiteral("es")));
        QVERIFY(!banner->isVisible());
        QVERIFY(f.home.readConfig().contains("\"app_locale\": \"es\""));
    }

    void closeAndMinimizeReachTheWindow()
    {
        Fixture f;
        // findChildren returns the buttons in child order, so the expected list also fixes
        // minimize before close.
        const auto buttons = f.shell->titleBar()->findChildren<SysButton *>();
        QCOMPARE(buttons.size(), 2);
        for (SysButton *button : buttons)
            button->click();
        QCOMPARE(f.window.calls, (QStringList{"minimize", "close"}));
    }
};

QTEST_MAIN(ShellTest)
#include "tst_ui_shell.moc"
