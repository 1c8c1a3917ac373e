/*
 * Checks the blueprint widgets at two depths. The violations panel and its rows are fed hand-made
 * lists through setState() or the constructor, so wording and form depend on nothing else. The
 * notice and the settings form run over real state objects that read a config file from a
 * temporary home, with credentials kept in memory and, for the notice, a scripted provider. There
 * the order counts: credential store and config file come first, then the states, then the widget,
 * because the states load what is already on disk.
 */
#include "app/app_context.h"
#include "services/config_service.h"
#include "services/memory_credential_store.h"
#include "state/blueprint_state.h"
#include "state/review_state.h"
#include "state/state_context.h"
#include "support/run_task.h"
#include "support/scripted_provider_pool.h"
#include "support/temp_home.h"
#include "ui/accounts/account_views.h"
#include "ui/blueprint/blueprint_notice.h"
#include "ui/blueprint/blueprint_settings_widget.h"
#include "ui/blueprint/blueprint_violations_widget.h"
#include "ui/blueprint/copy_button.h"
#include "ui/blueprint/violation_row.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace quillbay;
using Reason = BlueprintViolationReason;
using Json = nlohmann::ordered_json;
using Form = BlueprintViolationsWidget::Form;
using quillbay::test::runTask;

namespace {

// Only a content mismatch carries the two texts, blueprint first and request second; the other
// reasons get a path alone.
BlueprintViolation violation(const QString &path, Reason reason)
{
    if (reason == Reason::contentMismatch)
        return BlueprintViolation(path, reason, QStringLiteral("bp"), QStringLiteral("pr"));
    return BlueprintViolation(path, reason);
}

// Code differences come first, then line endings: violations(1, 1) gives ci/code0.yml and
// ci/eol0.yml, the order in which the copied paths are expected.
QList<BlueprintViolation> violations(int code, int lineEndings)
{
    QList<BlueprintViolation> list;
    for (int i = 0; i < code; ++i)
        list.append(violation(QStringLiteral("ci/code%1.yml").arg(i), Reason::contentMismatch));
    for (int i = 0; i < lineEndings; ++i)
        list.append(violation(QStringLiteral("ci/eol%1.yml").arg(i), Reason::lineEndingChange));
    return list;
}

// Finds the labels at any depth by the object name "snippet", so renaming it in the row would
// leave this list empty.
QStringList snippetsOf(const QWidget &row)
{
    QStringList texts;
    for (const QLabel *label : row.findChildren<QLabel *>(QStringLiteral("snippet")))
        texts.append(label->text());
    return texts;
}

// The states of the window over a fresh home holding the given configuration file.
struct App
{
    explicit App(const Json &config = Json::object())
    {
        // The store is set on ConfigService itself, not on an object, so each App replaces it with
        // an empty one and no credential carries over from an earlier test.
        ConfigService::setCredentialStore(std::make_shared<MemoryCredentialStore>());
        home.writeConfig(QByteArray::fromStdString(config.dump()));
        registerStateObjects(context);
        QTRY_VERIFY(!context.get<ReviewState>().isInitializing());
    }

    BlueprintState &blueprint() { return context.get<BlueprintState>(); }

    // Declared before the context, the home is destroyed after it, so the states never outlive the
    // directory they were loaded from.
    test::TempHome home;
    StateContext context;
};

Json gitLabAccount(const std::string &id)
{
    return {{"id", id},
            {"alias", "Work " + id},
            {"provider", "gitlab"},
            {"base_url", "http://127.0.0.1:9"}};
}

} // namespace

class BlueprintViewsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Fixes the precedence of the forms: checking, then error, then violations, then clean. The
    // first row sets all three inputs at once and must still show the check; the second has an
    // error and a violation and must show the error.
    void formsInOrder_data()
    {
        QTest::addColumn<bool>("checking");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("summary");
        QTest::newRow("checking wins")
            << true << "boom" << 1 << int(Form::checking) << "Blueprint-Check läuft…";
        QTest::newRow("error before violations")
            << false << "Exception: 403" << 1 << int(Form::error)
            << "⚠ Blueprint-Fehler: Exception: 403";
        QTest::newRow("violations") << false << "" << 1 << int(Form::violations)
                                    << "🔴 1 Code-Verstoß — PR nicht blueprint-konform";
        QTest::newRow("clean") << false << "" << 0 << int(Form::clean)
                               << "✓ Blueprint-konform — keine Verstöße";
    }
    void formsInOrder()
    {
        QFETCH(bool, checking);
        QFETCH(QString, error);
        QFETCH(int, code);
        QFETCH(int, form);
        QFETCH(QString, summary);
        BlueprintViolationsWidget panel({});
        // An empty column stands for no error and becomes nullopt; an optional holding an empty
        // text would be another input.
        panel.setState(violations(code, 0), checking,
                       error.isEmpty() ? std::nullopt : std::optional<QString>(error));
        QCOMPARE(int(panel.form()), form);
        QCOMPARE(panel.summaryText(), summary);
    }

    // A single code difference is enough for the advice to reject, whatever the number of
    // line-ending files. Line endings alone give the milder text. The counts 1, 2 and 3 cover the
    // singular and plural wordings.
    void summaryAndRecommendation_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("lineEndings");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("recommendation");
        const QString reject = "Empfehlung: PR ablehnen — echter Codeunterschied zum Blueprint. "
                               "Import-Pfade werden beim Vergleich ignoriert.";
        const QString noReject = "Kein echter Codeunterschied — nur Zeilenenden (LF ↔ CRLF). Kein "
                                 "REJECT erforderlich. Import-Pfade ignoriert.";
        QTest::newRow("one code") << 1 << 0 << "🔴 1 Code-Verstoß — PR nicht blueprint-konform"
                                  << reject;
        QTest::newRow("two code") << 2 << 0 << "🔴 2 Code-Verstoße — PR nicht blueprint-konform"
                                  << reject;
        QTest::newRow("both") << 1 << 2 << "🔴 1 Code-Verstoß + 2 Zeilenenden — PR ablehnen"
                              << reject;
        QTest::newRow("one line ending")
            << 0 << 1 << "🟡 1 Datei mit Zeilenenden-Unterschied (kein Codeunterschied)"
            << noReject;
        QTest::newRow("line endings")
            << 0 << 3 << "🟡 3 Dateien mit Zeilenenden-Unterschied (kein Codeunterschied)"
            << noReject;
    }
    void summaryAndRecommendation()
    {
        QFETCH(int, code);
        QFETCH(int, lineEndings);
        QFETCH(QString, summary);
        QFETCH(QString, recommendation);
        BlueprintViolationsWidget panel({});
        panel.setState(violations(code, lineEndings), false, std::nullopt);
        QCOMPARE(panel.summaryText(), summary);
        QCOMPARE(panel.recommendationText(), recommendation);
    }

    void headerExpandsDetailsAndCopiesPaths()
    {
        int rechecks = 0;
        // The counter is declared before the panel, so it outlives the callback that refers to it.
        // Both recheck buttons are expected to run this one callback.
        BlueprintViolationsWidget panel([&] { ++rechecks; });
        panel.setState(violations(1, 1), false, std::nullopt);
        panel.resize(500, 400);
        panel.show();
        QVERIFY(!panel.copyButton()->isVisible());
        QTest::mouseClick(panel.summaryHeader(), Qt::LeftButton);
        QVERIFY(panel.isExpanded());
        QVERIFY(panel.copyButton()->isVisible());
        QCOMPARE(panel.affectedFilesText(), QStringLiteral("ci/code0.yml\nci/eol0.yml"));
        QTest::mouseClick(panel.copyButton(), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("ci/code0.yml\nci/eol0.yml"));
        QVERIFY(panel.copyButton()->isConfirming());
        QTRY_VERIFY_WITH_TIMEOUT(!panel.copyButton()->isConfirming(), 3000);
        QTest::mouseClick(panel.detailsRecheckButton(), Qt::LeftButton);
        QCOMPARE(rechecks, 1);
        // A later state keeps the panel open.
        panel.setState(violations(2, 0), false, std::nullopt);
        QVERIFY(panel.isExpanded());
        QTest::mouseClick(panel.summaryHeader(), Qt::LeftButton);
        QVERIFY(!panel.isExpanded());

        // An empty list moves the panel to its clean form, which has a recheck button of its own,
        // apart from the one in the details.
        panel.setState({}, false, std::nullopt);
        QTest::mouseClick(panel.cleanRecheckButton(), Qt::LeftButton);
        QCOMPARE(rechecks, 2);
    }

    void rowsShowSnippetsOnlyForCodeDifferences()
    {
        // The 300 characters are cut to 200 plus an ellipsis; the second text is short enough to
        // pass unchanged.
        const ViolationRow deleted(BlueprintViolation(
            QStringLiteral("a.yml"), Reason::contentMismatch, QString(300, QLatin1Char('x')),
            QStringLiteral("(Datei wurde gelöscht)")));
        QCOMPARE(snippetsOf(deleted),
                 QStringList({QString(200, QLatin1Char('x')) + "…", "(Datei wurde gelöscht)"}));
        // A blueprint text is handed over here as well, so it is the reason, not the presence of
        // text, that decides whether snippets appear.
        const ViolationRow unloaded(BlueprintViolation(
            QStringLiteral("a.yml"), Reason::blueprintFetchFailed, QStringLiteral("bp")));
        QVERIFY(snippetsOf(unloaded).isEmpty());
        QVERIFY(!deleted.findChildren<QLabel *>().isEmpty());
        QCOMPARE(deleted.findChildren<QLabel *>().at(0)->text(), QStringLiteral("`a.yml`"));
    }

    void noticeOnlyWhenThereIsSomethingToSay()
    {
        test::TempHome home;
        ConfigService::setCredentialStore(std::make_shared<MemoryCredentialStore>());
        const AccountConfig account(QStringLiteral("a1"), QStringLiteral("Work"),
                                    ProviderType::github, QStringLiteral("tok"));
        home.writeConfig(
            QByteArray::fromStdString(Json{{"accounts", Json::array({account.toJson()})}}.dump()));
        test::ScriptedProviderPool pool;
        pool.setup = [](test::ScriptedProvider &provider, const AccountConfig &) {
            provider.pending = {test::makeRequest(QStringLiteral("acme/api"), 1, 10)};
            provider.files = {PrFile(QStringLiteral("ci/a.yml"), std::nullopt,
                                     QStringLiteral("modified"), 1, 1, {})};
        };
        ReviewState::Options options;
        // The factory has to be in the options before they are moved into ReviewState; from then
        // on the pool stands in for real hosts.
        options.providerFactory = pool.factory();
        ReviewState reviews(std::move(options));
        BlueprintState state(reviews);
        BlueprintNotice notice(state);
        QVERIFY(notice.isHidden());

        // Configured, but nothing checked yet: no green claim.
        const BlueprintConfig config(QStringLiteral("acme/bp"), QStringLiteral("main"),
                                     std::nullopt, {"ci/**"});
        runTask(state.updateConfig(config));
        QVERIFY(notice.isHidden());

        QTRY_COMPARE(reviews.inbox().pendingReviews().size(), 1);
        runTask(reviews.selectPr(reviews.inbox().pendingReviews().at(0)));
        // The scripted host answers each ref with different text: a code difference.
        QTRY_VERIFY(state.hasViolations());
        QVERIFY(!notice.isHidden());
        QCOMPARE(notice.panel()->form(), Form::violations);
        // The collapsed height is below the cap, so the equality after expanding shows growth up
        // to the cap and not a fixed size.
        const int collapsed = notice.height();
        QVERIFY(collapsed < BlueprintNotice::maxHeight);
        // The details need more room than the notice may take: it stops at 160 px.
        notice.panel()->setExpanded(true);
        QTRY_COMPARE(notice.height(), BlueprintNotice::maxHeight);

        runTask(state.updateConfig(
            config.copyWith(std::nullopt, std::nullopt, std::nullopt, QStringList{"docs/**"})));
        QTRY_VERIFY(state.hasResultForSelection());
        QVERIFY(!notice.isHidden());
        QCOMPARE(notice.panel()->form(), Form::clean);

        runTask(state.updateConfig(BlueprintConfig()));
        QVERIFY(notice.isHidden());
    }

    void settingsSaveValidatesAndTrims()
    {
        App app;
        BlueprintSettingsWidget form(app.blueprint(), app.context.get<ReviewState>());
        QCOMPARE(form.branchField()->text(), QStringLiteral("main"));
        QCOMPARE(form.statusText(), QString());

        // Three spaces count as no repository. The patterns are valid here, so the error can only
        // come from the repository field.
        form.repoField()->setText(QStringLiteral("   "));
        form.patternsField()->setPlainText(QStringLiteral("ci/**"));
        QTest::mouseClick(form.saveButton(), Qt::LeftButton);
        QCOMPARE(form.errorText(), QStringLiteral("Blueprint-Repository ist erforderlich."));
        QVERIFY(!app.blueprint().isConfigured());

        form.repoField()->setText(QStringLiteral(" acme/blueprint "));
        // The repository is now acceptable, so the pattern is what stops the save: deploy/ names a
        // directory and no file can match it.
        form.patternsField()->setPlainText(QStringLiteral("deploy/"));
        QTest::mouseClick(form.saveButton(), Qt::LeftButton);
        QVERIFY(form.errorText().contains(QStringLiteral("kann keine Datei treffen")));
        QVERIFY(!app.blueprint().isConfigured());

        form.branchField()->setText(QStringLiteral("  "));
        form.patternsField()->setPlainText(QStringLiteral("  ci/**  \n\n Makefile\n   \n"));
        QTest::mouseClick(form.saveButton(), Qt::LeftButton);
        QTRY_VERIFY(app.blueprint().isConfigured());
        QCOMPARE(form.errorText(), QString());
        const BlueprintConfig saved = app.blueprint().config();
        QCOMPARE(saved.blueprintRepo(), QStringLiteral("acme/blueprint"));
        QCOMPARE(saved.blueprintBranch(), QStringLiteral("main"));
        QCOMPARE(saved.protectedPaths(), QStringList({"ci/**", "Makefile"}));
        QTRY_COMPARE(form.statusText(), QStringLiteral("Status: Noch kein PR geprüft"));

        // Opened again, the form shows the saved patterns one per line.
        BlueprintSettingsWidget reopened(app.blueprint(), app.context.get<ReviewState>());
        QCOMPARE(reopened.patternsField()->toPlainText(), QStringLiteral("ci/**\nMakefile"));

        // The reset goes through the first form, whose own fields must empty along with the stored
        // config.
        QTest::mouseClick(form.resetButton(), Qt::LeftButton);
        QTRY_VERIFY(!app.blueprint().isConfigured());
        QCOMPARE(app.blueprint().config(), BlueprintConfig());
        QCOMPARE(form.statusText(), QString());
        QCOMPARE(form.repoField()->text(), QString());
    }

    // Entry 0 stands for the active account and account i sits at i + 1, so a1 is expected at 2
    // and a0 at 1. The choice shows with more than one account or with a stored id, even one whose
    // account is gone, which falls back to entry 0. The -1 isn't compared, since the test returns
    // first.
    void accountChoice_data()
    {
        QTest::addColumn<int>("accounts");
        QTest::addColumn<QString>("storedId");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("item");
        QTest::newRow("one account") << 1 << "" << false << -1;
        QTest::newRow("two accounts") << 2 << "" << true << 0;
        QTest::newRow("stored id") << 2 << "a1" << true << 2;
        QTest::newRow("stored id, one account") << 1 << "a0" << true << 1;
        QTest::newRow("stored account gone") << 1 << "gone" << true << 0;
    }
    void accountChoice()
    {
        QFETCH(int, accounts);
        QFETCH(QString, storedId);
        QFETCH(bool, shown);
        QFETCH(int, item);
        Json config = {{"accounts", Json::array()}};
        for (int i = 0; i < accounts; ++i)
            config["accounts"].push_back(gitLabAccount("a" + std::to_string(i)));
        BlueprintConfig blueprint(
            QStringLiteral("acme/bp"), QStringLiteral("main"),
            storedId.isEmpty() ? std::nullopt : std::optional<QString>(storedId), {"ci/**"});
        // The config goes into the file before App starts, so the form is built on a loaded state
        // rather than one it saved itself.
        config["blueprint_config"] = blueprint.toJson();
        App app(config);
        QTRY_COMPARE(app.blueprint().config(), blueprint);
        BlueprintSettingsWidget form(app.blueprint(), app.context.get<ReviewState>());
        QCOMPARE(form.isAccountChoiceShown(), shown);
        if (!shown)
            return;
        QCOMPARE(form.accountDropdown()->currentIndex(), item);
        // Choosing the first entry stores "the active account".
        form.accountDropdown()->setCurrentIndex(0);
        // QComboBox emits activated() only for a user's choice, not for setCurrentIndex(), so the
        // test emits it by hand to trigger the save.
        Q_EMIT form.accountDropdown()->activated(0);
        QTRY_COMPARE(app.blueprint().config().blueprintAccountId(), std::nullopt);
    }
};

QTEST_MAIN(BlueprintViewsTest)
#include "tst_ui_blueprint.moc"
