/*
 * Drives the review, account and statistics widgets on top of a ReviewState whose providers are
 * scripted, and reads back what the widgets show. A view test builds a Desk from a list of
 * accounts, with a callback that scripts the provider of an account, and then hands *desk.state to
 * the widgets. Widgets in one test are not connected to each other: a click in one reaches the
 * other through the shared state. The Desk is declared before the widgets, so it is destroyed
 * after them. Work that runs as a coroutine is either driven to its end with runTask or awaited
 * with the QTRY macros.
 */
#include "l10n/app_strings.h"
#include "services/config_service.h"
#include "services/desktop_notifications.h"
#include "services/memory_credential_store.h"
#include "state/locale_state.h"
#include "state/review_notifier.h"
#include "state/review_state.h"
#include "support/review_desk.h"
#include "support/run_task.h"
#include "support/scripted_provider_pool.h"
#include "support/temp_home.h"
#include "ui/accounts/account_views.h"
#include "ui/accounts/accounts_settings.h"
#include "ui/reviews/normal_review_pane.h"
#include "ui/reviews/pr_list_pane.h"
#include "ui/reviews/review_compact.h"
#include "ui/reviews/review_dashboard.h"
#include "ui/stats/stats_dashboard.h"
#include "ui/stats/stats_figures.h"
#include "ui/stats/stats_sections.h"
#include "ui/widgets/widget_kit.h"

#include <QLineEdit>
#include <QMenu>
#include <QtTest>

using namespace quillbay;
using quillbay::test::Desk;
using quillbay::test::makeRequest;
using quillbay::test::runTask;
using quillbay::test::ScriptedProvider;
using quillbay::test::ScriptedProviderPool;
using quillbay::test::TempHome;

namespace {

AccountConfig gitHub(const QString &id)
{
    return test::gitHubAccount(id);
}

// The third argument is the age in minutes: 5 minutes, and 8 * 24 * 60 = 11520 minutes or eight
// days. The tests rely on the repository names too, since a search for "web" or "api" must match
// exactly one of the two.
QList<ReviewRequest> twoRequests()
{
    return {makeRequest("acme/api", 142, 5), makeRequest("acme/web", 7, 8 * 24 * 60)};
}

} // namespace

// QtTest runs the private slots as separate tests in the order of declaration. The slot ending in
// _data is not a test but supplies the rows for the slot it is named after.
class ReviewDeskViewsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dashboardStates();
    void failedRefreshNeverShowsAllDone();
    void searchWithoutResult();
    void hideApprovedWithAllApproved();
    void selectingOpensViewerAndBackClearsSearch();
    void sortMenu();
    void paneHideAction();
    void accountsSettingsStates();
    void boardFieldsFollowTheActiveAccount();
    void accountSwitcher();
    void directOnlyFilter();
    void accountsAreaOfAGitHubAccount();
    void compactSummary();
    void statistics();
    void averageAgeLabels_data();
    void averageAgeLabels();
};

void ReviewDeskViewsTest::dashboardStates()
{
    {
        // Having no account and having an account without requests are two different pages; this
        // block covers the first, the next one the second.
        Desk desk({});
        ReviewDashboard dashboard(*desk.state, desk.locale, {});
        QCOMPARE(dashboard.page(), InboxPage::noAccounts);
        QCOMPARE(dashboard.placeholderText(), QStringLiteral("Connect account\nto see reviews"));
        PrListPane pane(*desk.state, desk.locale, {}, 280, {});
        QCOMPARE(pane.page(), InboxPage::noAccounts);
    }
    {
        Desk desk({gitHub("a1")});
        ReviewDashboard dashboard(*desk.state, desk.locale, {});
        QCOMPARE(dashboard.page(), InboxPage::empty);
        QCOMPARE(dashboard.placeholderText(), QStringLiteral("No open reviews\nor issues"));

        // A slow refresh of an empty inbox shows the spinner, and the typed search
        // survives the notifications around it.
        auto provider = desk.pool.forAccount("a1");
        // The delay keeps the refresh unfinished long enough for the loading page to be seen.
        provider->pendingDelay = std::chrono::milliseconds(200);
        provider->pending = twoRequests();
        // A QCoro task starts at the call and returns at its first suspension, so the state is
        // already loading on the next line. The task is kept in a variable because runTask has to
        // finish it later.
        QCoro::Task<void> refresh = desk.state->refreshAccount("a1");
        QCOMPARE(dashboard.page(), InboxPage::loading);
        // Built in the middle of the refresh, the pane has missed the start of it and must take
        // the loading page from the state itself.
        PrListPane pane(*desk.state, desk.locale, {}, 280, {});
        QCOMPARE(pane.page(), InboxPage::loading);
        runTask(std::move(refresh));
        QCOMPARE(dashboard.page(), InboxPage::content);
        QCOMPARE(dashboard.list()->model()->rowCount(), 3); // two tiles and the bottom gap
        // Newest first; the eight-day-old one raises the banner.
        QVERIFY(dashboard.list()->model()->index(0, 0).data().toString().contains("#142"));
        // Of the two ages, 5 minutes and eight days, just the second is beyond three days, hence
        // the 1 in the banner. The chip still counts both.
        QVERIFY(dashboard.header()->isBannerShown());
        QCOMPARE(dashboard.header()->bannerText(),
                 QStringLiteral("1 without approval for >3 days"));
        QCOMPARE(dashboard.header()->toReviewChip()->value(), QStringLiteral("2"));
        QCOMPARE(pane.page(), InboxPage::content);
        QCOMPARE(pane.countText(), QStringLiteral("2"));

        // "web" matches acme/web and not acme/api, which gives 1/2 below. The refresh delivers the
        // same two requests again and must not write over the field.
        dashboard.searchField()->lineEdit()->setText("web");
        runTask(desk.state->refreshAccount("a1"));
        QCOMPARE(dashboard.searchField()->lineEdit()->text(), QStringLiteral("web"));
        QCOMPARE(dashboard.pendingCountText(), QStringLiteral("1/2"));
    }
}

void ReviewDeskViewsTest::failedRefreshNeverShowsAllDone()
{
    // The callback scripts the provider before the first load, so the state starts with a failure
    // and has no earlier result to fall back on.
    Desk desk({gitHub("a1")}, [](ScriptedProvider &p, const AccountConfig &) {
        p.pendingFailure = QStringLiteral("Exception: Connection timed out: api.github.com");
    });
    // The raw exception text is turned into this sentence by the time it reaches the views. It is
    // German although the labels of the same widgets are English here, so both views pass the
    // state's error on unchanged.
    const QString timedOut = QStringLiteral("⏱ Zeitüberschreitung – Server antwortet nicht.");
    ReviewDashboard dashboard(*desk.state, desk.locale, {});
    PrListPane pane(*desk.state, desk.locale, {}, 280, {});
    QCOMPARE(dashboard.page(), InboxPage::failed);
    QCOMPARE(dashboard.placeholderText(), timedOut);
    QCOMPARE(pane.page(), InboxPage::failed);
    QCOMPARE(pane.placeholderText(), timedOut);

    // The next attempt neither clears the error nor shows an empty inbox while it runs.
    auto provider = desk.pool.forAccount("a1");
    // The scripted failure is still set, so this attempt fails as well, after 200 ms in which the
    // pages can be checked.
    provider->pendingDelay = std::chrono::milliseconds(200);
    QCoro::Task<void> retry = desk.state->refreshAccount("a1");
    // The state is loading and holds an error at once. In that case the error decides the page, in
    // contrast to the empty inbox of dashboardStates, which turns to the spinner.
    QVERIFY(desk.state->isLoading());
    QCOMPARE(desk.state->inbox().error(), std::optional(timedOut));
    QCOMPARE(dashboard.page(), InboxPage::failed);
    QCOMPARE(pane.page(), InboxPage::failed);
    runTask(std::move(retry));
    QCOMPARE(pane.placeholderText(), timedOut);

    // Only a refresh that succeeds shows the all-done state.
    provider->pendingFailure.reset();
    // With the failure taken away the provider answers with its empty list, so the page is empty
    // and not content.
    runTask(desk.state->refreshAccount("a1"));
    QVERIFY(!desk.state->inbox().error());
    QCOMPARE(dashboard.page(), InboxPage::empty);
    QCOMPARE(pane.page(), InboxPage::empty);
}

void ReviewDeskViewsTest::searchWithoutResult()
{
    Desk desk({gitHub("a1")},
              [](ScriptedProvider &p, const AccountConfig &) { p.pending = twoRequests(); });
    ReviewDashboard dashboard(*desk.state, desk.locale, {});
    PrListPane pane(*desk.state, desk.locale, {}, 280, {});
    // The blanks are trimmed on the way to the state, while the count shows matches before the
    // slash and the total after it: 0 of 2.
    dashboard.searchField()->lineEdit()->setText("  zzz ");
    QCOMPARE(desk.state->searchQuery(), QStringLiteral("zzz"));
    QCOMPARE(dashboard.pendingCountText(), QStringLiteral("0/2"));
    const QString hint = desk.locale.strings().noResultsFor("zzz");
    // Comparing the views with the string table alone would also pass if the table held a wrong
    // text, so the beginning of the sentence is checked here.
    QVERIFY(hint.startsWith(QStringLiteral("No PRs for")));
    // The dashboard puts the hint into the list as its first row, whereas the pane shows it as a
    // separate text. The pane stays on its content page because requests exist and are merely
    // filtered out by the search.
    QCOMPARE(dashboard.list()->model()->index(0, 0).data().toString(), hint);
    QCOMPARE(pane.page(), InboxPage::content);
    QCOMPARE(pane.countText(), QStringLiteral("0/2"));
    QCOMPARE(pane.searchHintText(), hint);
}

void ReviewDeskViewsTest::hideApprovedWithAllApproved()
{
    Desk desk({gitHub("a1")}, [](ScriptedProvider &p, const AccountConfig &) {
        // The fourth argument is the number of approvals. With 1 and 2, both requests count as
        // approved, so the filter leaves none.
        p.pending = {makeRequest("o/r", 1, 60, 1), makeRequest("o/r", 2, 60, 2)};
    });
    ReviewDashboard dashboard(*desk.state, desk.locale, {});
    PrListPane pane(*desk.state, desk.locale, {}, 280, {});
    // Checked before the click, since the chip toggles: starting from a selected chip, the click
    // would switch the filter off.
    QVERIFY(!dashboard.noApprovalChip()->isSelected());
    dashboard.noApprovalChip()->click();
    QVERIFY(desk.state->inbox().hideApproved());
    QVERIFY(dashboard.noApprovalChip()->isSelected());
    QVERIFY(dashboard.isPendingSectionShown());
    // The count is a plain 0 and not 0/2; the form with a slash belongs to a search. For the same
    // reason no hint row appears.
    QCOMPARE(dashboard.pendingCountText(), QStringLiteral("0"));
    QCOMPARE(dashboard.list()->model()->rowCount(), 1); // only the bottom gap, no hint
    // The two views differ here: the dashboard keeps its section with a zero, the pane changes to
    // its empty page.
    QCOMPARE(pane.page(), InboxPage::empty);
}

void ReviewDeskViewsTest::selectingOpensViewerAndBackClearsSearch()
{
    Desk desk({gitHub("a1")},
              [](ScriptedProvider &p, const AccountConfig &) { p.pending = twoRequests(); });
    NormalReviewPane pane(*desk.state, desk.locale, {});
    // The test clicks at a position inside the list, so the pane needs a real size and an exposed
    // window before row rectangles mean anything.
    pane.resize(400, 500);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    ReviewDashboard *dashboard = pane.dashboard();
    dashboard->searchField()->lineEdit()->setText("api");
    QListView *list = dashboard->list();
    // Gives the list time to lay itself out again after the search; the rectangle taken next must
    // belong to the filtered rows.
    QTest::qWait(50);
    // The search for "api" leaves acme/api as the first row, which is why request 142 is expected
    // after the click.
    const QRect first = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
    // The viewer need not be open by the time mouseClick returns, so the check is repeated until
    // it is.
    QTRY_VERIFY(pane.isShowingViewer());
    QCOMPARE(desk.state->selectedPr()->number(), 142);
    // Leaving the dashboard cleared the search.
    QCOMPARE(desk.state->searchQuery(), QString());
    QCOMPARE(dashboard->searchField()->lineEdit()->text(), QString());
    // Selecting nothing is the way back from the viewer to the dashboard.
    runTask(desk.state->selectPr(std::nullopt));
    QVERIFY(!pane.isShowingViewer());
}

void ReviewDeskViewsTest::sortMenu()
{
    Desk desk({gitHub("a1")},
              [](ScriptedProvider &p, const AccountConfig &) { p.pending = twoRequests(); });
    PrListPane pane(*desk.state, desk.locale, {}, 280, {});
    SortButton *sort = pane.sortButton();
    QCOMPARE(sort->text(), QStringLiteral("Cre"));
    // The unique_ptr owns the menu. Being declared after the pane, it frees the menu before the
    // pane and its sort button go.
    std::unique_ptr<QMenu> menu(sort->buildMenu());
    const QList<QAction *> actions = menu->actions();
    QCOMPARE(actions.size(), 4);
    QCOMPARE(actions[0]->text(), desk.locale.strings().sortCreatedNewest);
    QVERIFY(actions[0]->isChecked());
    QVERIFY(!actions[3]->isChecked());
    // Triggering the action directly avoids opening the menu, which would wait for a user. The
    // fourth entry sets field and direction together: updated, ascending.
    actions[3]->trigger();
    QCOMPARE(desk.state->sortField(), PrSortField::updated);
    QVERIFY(!desk.state->sortDescending());
    // The button has to follow the state after the change: the short label names the field, and
    // the arrow in the tooltip gives the direction.
    QCOMPARE(sort->text(), QStringLiteral("Upd"));
    QVERIFY(sort->toolTip().contains(QStringLiteral("Updated ↑")));
}

void ReviewDeskViewsTest::paneHideAction()
{
    Desk desk({gitHub("a1")},
              [](ScriptedProvider &p, const AccountConfig &) { p.pending = twoRequests(); });
    int hidden = 0;
    // The pane does not decide what hiding means. It calls the function it was given, here a
    // counter, and the fourth argument is its width.
    PrListPane pane(*desk.state, desk.locale, {}, 280, [&hidden] { ++hidden; });
    QCOMPARE(pane.width(), 280);
    pane.hideButton()->click();
    QCOMPARE(hidden, 1);
    QCOMPARE(pane.hideButton()->toolTip(), QStringLiteral("Hide list"));
    // This button switches the same hideApproved flag that the dashboard's chip switches in
    // hideApprovedWithAllApproved.
    pane.filterButton()->click();
    QVERIFY(desk.state->inbox().hideApproved());
}

void ReviewDeskViewsTest::accountsSettingsStates()
{
    // Without an account the form is shown at once and offers no Cancel, as there is no list of
    // accounts to go back to.
    Desk desk({});
    AccountsSettingsWidget settings(*desk.state);
    QVERIFY(settings.isAddFormShown());
    QVERIFY(!settings.isCancelShown());
    QVERIFY(!settings.isProjectSectionShown());
    QVERIFY(settings.pills().isEmpty());
    QCOMPARE(settings.tokenField()->echoMode(), QLineEdit::Password);

    // A token of blanks does nothing.
    settings.tokenField()->setText("   ");
    settings.connectButton()->click();
    // The pool records the providers it makes. An empty record shows that the click stopped before
    // a connection was tried.
    QVERIFY(desk.pool.made.isEmpty());

    // A rejected token: the failure under the form, the fields keep their text.
    desk.pool.setup = [](ScriptedProvider &p, const AccountConfig &) {
        // The setup function applies to providers made from now on, so it has to be in place
        // before Connect is clicked.
        p.usernameFailure = QStringLiteral("Auth fehlgeschlagen (401)");
    };
    settings.gitLabToggle()->click();
    QVERIFY(!settings.instanceField()->isHidden());
    // A plain-http instance elsewhere than this machine is accepted with a warning.
    settings.instanceField()->setText("http://gitlab.intra:8080");
    QVERIFY(settings.instanceWarningText().startsWith(QStringLiteral("⚠ Unverschlüsselt")));
    // The same field takes a GitHub Enterprise Server, with the same warning.
    settings.gitHubToggle()->click();
    QVERIFY(!settings.instanceField()->isHidden());
    QVERIFY(settings.instanceField()->placeholderText().contains("GitHub Enterprise"));
    QVERIFY(settings.instanceWarningText().startsWith(QStringLiteral("⚠ Unverschlüsselt")));
    settings.gitLabToggle()->click();
    settings.instanceField()->setText("https://gitlab.intra");
    QCOMPARE(settings.instanceWarningText(), QString());
    // An empty instance field is allowed: both attempts below run without an address.
    settings.instanceField()->clear();
    settings.tokenField()->setText("glpat-bad");
    settings.connectButton()->click();
    // Connecting runs asynchronously, hence the repeated check. The text is nested because the
    // scripted failure is wrapped once more while the account is added, with the same prefix in
    // front.
    QTRY_COMPARE(
        settings.addErrorText(),
        QStringLiteral("Exception: Auth fehlgeschlagen: Exception: Auth fehlgeschlagen (401)"));
    QCOMPARE(settings.tokenField()->text(), QStringLiteral("glpat-bad"));

    // A good GitLab token without alias: "@" + user, no project section for GitLab.
    desk.pool.setup = [](ScriptedProvider &p, const AccountConfig &) {
        p.username = "gina";
    };
    settings.tokenField()->setText(" glpat-good ");
    settings.connectButton()->click();
    // The blanks around the token are no obstacle: it is trimmed and stored as glpat-good, as the
    // check of the account's token below shows.
    QTRY_COMPARE(settings.pills().size(), 1);
    QTRY_VERIFY(!settings.isAddFormShown());
    QCOMPARE(settings.pills()[0]->label(), QStringLiteral("@gina"));
    // After a success the field is emptied, unlike after the failure above, where the text stays
    // for correction.
    QCOMPARE(settings.tokenField()->text(), QString());
    QVERIFY(!settings.isProjectSectionShown());
    QCOMPARE(desk.state->accounts().first().token(), QStringLiteral("glpat-good"));

    // Removing the last account brings the form back.
    runTask(desk.state->removeAccount(desk.state->accounts().first().id()));
    QVERIFY(settings.isAddFormShown());
    QVERIFY(settings.pills().isEmpty());
}

void ReviewDeskViewsTest::directOnlyFilter()
{
    Desk desk({gitHub("a1")}, [](ScriptedProvider &p, const AccountConfig &) {
        // Both requests come from one repository and differ in how the review was asked for: the
        // second reached the user through a team alone, so the filter drops it and leaves number
        // 1.
        p.pending = {makeRequest("acme/api", 1, 30),
                     makeRequest("acme/api", 2, 20).withTeamRequestOnly(true)};
    });
    ReviewDashboard dashboard(*desk.state, desk.locale, {});
    PrListPane pane(*desk.state, desk.locale, {}, 280, {});
    QVERIFY(!dashboard.directOnlyChip()->isHidden());
    QCOMPARE(dashboard.directOnlyChip()->text(), QStringLiteral("Direct only"));
    dashboard.directOnlyChip()->click();
    QVERIFY(desk.state->inbox().directOnly());
    QCOMPARE(desk.state->filteredReviews().size(), 1);
    QCOMPARE(desk.state->filteredReviews().first().number(), 1);
    QVERIFY(pane.directOnlyButton()->isChecked());
    // Switched on at the dashboard and off at the pane: both buttons show one flag of the inbox,
    // so each must follow a click on the other.
    pane.directOnlyButton()->click();
    QCOMPARE(desk.state->filteredReviews().size(), 2);
    QVERIFY(!dashboard.directOnlyChip()->isSelected());

    // GitLab asks reviewers in person only: no such filter there.
    Desk gitLab({AccountConfig("g1", "Work", ProviderType::gitlab, "t")});
    ReviewDashboard gitLabDashboard(*gitLab.state, gitLab.locale, {});
    QVERIFY(gitLabDashboard.directOnlyChip()->isHidden());
}

void ReviewDeskViewsTest::accountsAreaOfAGitHubAccount()
{
    // Half an hour ahead of now, in UTC. The widget shows local time, so the expected text is
    // converted before it is formatted.
    const QDateTime reset = QDateTime::currentDateTimeUtc().addSecs(1800);
    Desk desk({gitHub("a1")}, [reset](ScriptedProvider &p, const AccountConfig &) {
        // The limit comes first and the number shown before the slash second: 5000 and 312 become
        // "312/5.000".
        p.quotaList = {RateQuota{QStringLiteral("core"), 5000, 312, reset}};
        p.noBoards = true;
    });
    AccountsSettingsWidget settings(*desk.state);
    const QString time = reset.toLocalTime().toString("HH:mm");
    // Until attach is called the widget has no locale and uses German texts with a point between
    // the thousands; afterwards the same quota reads "312/5,000".
    QCOMPARE(settings.quotaText(), "GitHub-Kontingent: 312/5.000, erneuert um " + time);
    // An Enterprise Server without Projects v2: a note instead of the board fields.
    QVERIFY(!settings.isProjectSectionShown());
    QVERIFY(settings.boardNoteText().contains("Projects v2"));

    // In the interface language, with the switch of the notifications.
    ReviewNotifier notifier(*desk.state, desk.locale, std::make_unique<DesktopNotifications>());
    // attach has to rewrite labels that are already on display and bring in the switch, which is
    // bound to the notifier.
    settings.attach(notifier, desk.locale);
    QCOMPARE(settings.quotaText(), "GitHub quota: 312/5,000, renews at " + time);
    QVERIFY(!settings.notificationSwitch()->isHidden());
    QVERIFY(settings.notificationSwitch()->isChecked());
    QCOMPARE(settings.notificationSwitch()->text(),
             QStringLiteral("Desktop notification for new review requests"));
    // The notifier is awaited first and the file read afterwards: by the time isEnabled turns
    // false, the choice must have been written to the configuration.
    settings.notificationSwitch()->click();
    QTRY_VERIFY(!notifier.isEnabled());
    QVERIFY(desk.home.readConfig().contains("\"desktop_notifications\": false"));

    // A GitHub account with an instance address keeps it.
    desk.pool.setup = [](ScriptedProvider &p, const AccountConfig &) {
        p.username = "ghe";
    };
    // With an account present the form is hidden, so the link opens it again for the second one.
    settings.addLink()->click();
    settings.gitHubToggle()->click();
    settings.instanceField()->setText(" https://ghe.example.test ");
    settings.tokenField()->setText("ghp_enterprise");
    settings.connectButton()->click();
    QTRY_COMPARE(desk.state->accounts().size(), 2);
    // The blanks around the address are trimmed, as they are for a token.
    QCOMPARE(desk.state->accounts().last().baseUrl(),
             std::optional<QString>("https://ghe.example.test"));
}

void ReviewDeskViewsTest::boardFieldsFollowTheActiveAccount()
{
    // After the token come the instance address, the board's owner, its number and the status
    // filter. The second account has a number but no owner, which the switch at the end makes use
    // of.
    const AccountConfig work("a1", "Work", ProviderType::github, "t", std::nullopt, "acme", 7,
                             "In review");
    const AccountConfig side("a2", "Side", ProviderType::github, "t", std::nullopt, std::nullopt,
                             3);
    // The final false lets the Desk return while the state is still starting; otherwise the widget
    // could not be built before the accounts are read.
    Desk desk(
        {work, side},
        [](ScriptedProvider &p, const AccountConfig &) {
            p.statusOptions = QStringList{"Todo", "In review"};
        },
        false);
    // Built before the review state has read the accounts.
    AccountsSettingsWidget settings(*desk.state);
    // Must come before the next line, whose waiting runs the event loop and lets the state finish
    // its start.
    QVERIFY(desk.state->isInitializing());
    QTRY_VERIFY(!desk.state->isLoading());
    QCOMPARE(settings.ownerField()->text(), QStringLiteral("acme"));
    QCOMPARE(settings.numberField()->text(), QStringLiteral("7"));
    QCOMPARE(settings.applyButton()->text(), QStringLiteral("Update"));

    // Confirming keeps the stored board and its filter.
    settings.applyButton()->click();
    // Return in the number field is the second way to apply. It follows the click without a wait,
    // so two confirmations in a row must still leave the owner, number and filter as they were.
    emit settings.numberField()->returnPressed();
    QTRY_VERIFY(!desk.state->isLoading());
    QCOMPARE(desk.state->projectOwner(), std::optional<QString>("acme"));
    QCOMPARE(desk.state->projectNumber(), std::optional<qint64>(7));
    QCOMPARE(desk.state->boardStatusFilter(), std::optional<QString>("In review"));

    // Another active account brings its own board into the fields.
    desk.state->switchAccount("a2");
    // The second account has no owner, so the field must become empty and not keep "acme" from the
    // first.
    QCOMPARE(settings.ownerField()->text(), QString());
    QCOMPARE(settings.numberField()->text(), QStringLiteral("3"));
    desk.state->switchAccount("a1");
    QCOMPARE(settings.ownerField()->text(), QStringLiteral("acme"));
}

void ReviewDeskViewsTest::accountSwitcher()
{
    {
        // Without accounts the switcher has no chips and takes up no height in the layout around
        // it.
        Desk desk({});
        AccountSwitcherWidget switcher(*desk.state);
        QVERIFY(switcher.chips().isEmpty());
        QCOMPARE(switcher.height(), 0);
    }
    Desk desk(
        {gitHub("a1"), AccountConfig("a2", "Hobby", ProviderType::gitlab, "t", "https://g.test")},
        [](ScriptedProvider &p, const AccountConfig &account) {
            // The callback receives the account, so one provider can fail while the other answers;
            // the chip of the failing one falls back to its alias.
            if (account.id() == "a2")
                p.usernameFailure = QStringLiteral("Auth fehlgeschlagen (401)");
        });
    AccountSwitcherWidget switcher(*desk.state);
    QTRY_COMPARE(switcher.chips().size(), 2);
    // User names arrive after the chips exist, so this waits for the text and not just for the
    // number of chips.
    QTRY_COMPARE(switcher.chips()[0]->text(), QStringLiteral("@alice"));
    // Without a user name the alias is shown.
    QCOMPARE(switcher.chips()[1]->text(), QStringLiteral("Hobby"));
    QVERIFY(switcher.chips()[0]->isActive());
    // The click changes the active account in the state; the highlight follows from there and is
    // awaited separately.
    switcher.chips()[1]->click();
    QCOMPARE(desk.state->activeAccountId(), std::optional<QString>("a2"));
    QTRY_VERIFY(switcher.chips()[1]->isActive());
}

void ReviewDeskViewsTest::compactSummary()
{
    {
        Desk desk({});
        ReviewCompact compact(*desk.state, desk.locale);
        QCOMPARE(compact.noAccountText(), QStringLiteral("No account connected"));
        QVERIFY(compact.chipTexts().isEmpty());
    }
    Desk desk({gitHub("a1")}, [](ScriptedProvider &p, const AccountConfig &) {
        // The first request is five days old without approval and so counts twice, as to review
        // and as urgent. The second has one approval and is an hour old, so it counts as approved
        // alone.
        p.pending = {makeRequest("o/r", 1, 5 * 24 * 60), makeRequest("o/r", 2, 60, 1)};
    });
    ReviewCompact compact(*desk.state, desk.locale);
    QCOMPARE(compact.chipTexts(), QStringList({"1 to review", "1 approved", "0 done", "1 urgent"}));
}

void ReviewDeskViewsTest::statistics()
{
    {
        Desk desk({});
        StatsDashboard stats(*desk.state);
        QVERIFY(stats.sections().isNotConfiguredShown());
        QVERIFY(stats.sections().visibleSections().isEmpty());
    }
    {
        // An account without requests leaves a single section, with its four figures at zero,
        // while no account at all leaves none.
        Desk desk({gitHub("a1")});
        StatsDashboard stats(*desk.state);
        QCOMPARE(stats.sections().visibleSections(), QStringList({"HANDLUNGSBEDARF"}));
        QCOMPARE(stats.sections().cardValues(), QStringList({"0", "0", "0", "0"}));
    }
    Desk desk({gitHub("a1")}, [](ScriptedProvider &p, const AccountConfig &) {
        // Ten repositories get one request each, aged one to ten hours. One more for o/repo0 makes
        // eleven and puts that repository first with two.
        for (int repo = 0; repo < 10; ++repo)
            p.pending.append(
                makeRequest(QStringLiteral("o/repo%1").arg(repo), repo + 1, (repo + 1) * 60));
        p.pending.append(makeRequest("o/repo0", 99, 3 * 24 * 60, 0, true));
    });
    StatsDashboard stats(*desk.state);
    FullStatsLayout full(*desk.state);
    QCOMPARE(stats.sections().visibleSections(),
             QStringList({"HANDLUNGSBEDARF", "AUSLASTUNG", "HERKUNFT", "Ø ALTER (ZU PRÜFEN)",
                          "ALTERSVERTEILUNG (ZU PRÜFEN)", "TOP REPOS (ZU PRÜFEN)"}));
    // The dashboard stops at eight repositories; the full layout, fed by the same state, lists all
    // ten.
    QCOMPARE(stats.sections().repoRows().size(), 8);
    QCOMPARE(stats.sections().repoRows().first(), QStringLiteral("o/repo0 2"));
    QCOMPARE(full.sections().repoRows().size(), 10);
    QCOMPARE(stats.sections().cardValues(), QStringList({"11", "0", "0", "1"}));
}

void ReviewDeskViewsTest::averageAgeLabels_data()
{
    // The column names and types have to agree with the QFETCH calls in averageAgeLabels, which
    // looks them up by name.
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("label");
    // 1440 + 300 + 10 = 1750 minutes. From one day on the label has days and hours, and the ten
    // minutes are dropped.
    QTest::newRow("1d 5h 10m") << (24 * 60 + 5 * 60 + 10) << "1d 5h";
    // The second unit stays even when it is zero, so 4320 minutes give "3d 0h" and not "3d".
    QTest::newRow("exactly 3 days") << 3 * 24 * 60 << "3d 0h";
    QTest::newRow("2h 10m") << 130 << "2h 10m";
    // Below an hour the label consists of minutes alone, without a leading "0h".
    QTest::newRow("45 minutes") << 45 << "45m";
}

void ReviewDeskViewsTest::averageAgeLabels()
{
    QFETCH(int, minutes);
    QFETCH(QString, label);
    QCOMPARE(averageAgeLabel(std::chrono::minutes(minutes)), label);
    // Workload: three to review and one approved of four.
    QCOMPARE(workloadFlex(3, 1, 4), (std::array<int, 2>{75, 25}));
    // With a total of zero there is no share to compute; both parts must be zero instead of the
    // result of a division by zero.
    QCOMPARE(workloadFlex(0, 0, 0), (std::array<int, 2>{0, 0}));
}

QTEST_MAIN(ReviewDeskViewsTest)
#include "tst_ui_review_desk.moc"
