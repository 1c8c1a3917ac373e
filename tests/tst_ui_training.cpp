/*
 * Drives the training widgets through clicks and edits against real state objects, then checks the
 * widgets, the in-memory profile, the stored config and the requests sent. A test writes its
 * config into a temporary home, lets the states load it, builds a view on top and acts on it;
 * replies from a loopback server or a scripted provider stand in for the network. Config and
 * provider setup therefore come before the states, and a server reply before the click that asks
 * for it. Changes that depend on a reply are awaited with QTRY checks, while local edits are
 * checked at once.
 */
#include "services/config_service.h"
#include "services/memory_credential_store.h"
#include "services/modelfile_service.h"
#include "state/locale_state.h"
#include "state/ollama_state.h"
#include "state/review_state.h"
#include "state/training_state.h"
#include "support/fake_ollama_server.h"
#include "support/run_task.h"
#include "support/scripted_provider_pool.h"
#include "support/temp_home.h"
#include "ui/training/build_log.h"
#include "ui/training/build_section.h"
#include "ui/training/commitments_section.h"
#include "ui/training/learn_panel.h"
#include "ui/training/lesson_capture.h"
#include "ui/training/modelfile_preview.h"
#include "ui/training/take_over_question.h"
#include "ui/training/training_form.h"
#include "ui/training/training_header.h"
#include "ui/training/training_pages.h"
#include "ui/training/training_widgets.h"
#include "ui/widgets/widget_kit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

#include <nlohmann/json.hpp>

using namespace quillbay;
using quillbay::test::FakeOllamaServer;
using quillbay::test::runTask;
using Reply = FakeOllamaServer::Reply;
using Json = nlohmann::ordered_json;

// Lets a list of files be a column type in the data table of the diff context test. The macro
// specialises a Qt template, so it has to stay at global scope, outside the namespace below.
Q_DECLARE_METATYPE(QList<PrFile>)

namespace {

// Builds a streamed reply body: one JSON object per line, each closed by a newline, the last one
// included. Callers can append a further line directly or search for the start of an object to
// split the stream there.
QByteArray statusLines(const QStringList &statuses)
{
    QByteArray body;
    for (const QString &status : statuses)
        body += QByteArray::fromStdString(Json{{"status", status.toStdString()}}.dump()) + '\n';
    return body;
}

// Saves a picture of the widget, scrolled to the part shown, when QUILLBAY_SNAPSHOT_DIR
// names a folder.
void snap(QWidget &widget, const char *name, QWidget *shown = nullptr)
{
    const QString dir = qEnvironmentVariable("QUILLBAY_SNAPSHOT_DIR");
    // Scrolling happens even when no picture is saved, so a test runs through the same widget
    // calls with and without the variable. The first scroll area found below the widget is used;
    // without one, or without a part to show, the position stays as it is.
    if (auto *scroll = widget.findChild<QScrollArea *>(); scroll && shown)
        scroll->ensureWidgetVisible(shown, 0, 0);
    if (!dir.isEmpty())
        widget.grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

// The starting profile most checks count on: "Go" and "Sicherheit" are preselected, and version 0
// means that the first successful build yields v1. Filling a further field here can change the
// number in the take-over question.
Json profileJson(const QString &baseModel)
{
    return {{"team_name", "Platform"},
            {"languages", {"Go"}},
            {"review_focus_areas", {"Sicherheit"}},
            {"base_model", baseModel.toStdString()},
            {"custom_model_name", "team-review"},
            {"model_version", 0}};
}

// A training state and an Ollama state, connected to a loopback server or not.
struct Training
{
    // Order matters: the server's URL goes into the config, the config is written, and then the
    // states are created to load it. The waits at the end mean a test starts with a loaded profile
    // and, when connected, a model list that isn't empty.
    explicit Training(bool connected, const QString &baseModel = QStringLiteral("codellama:7b"))
    {
        Json config = {{"team_profile", profileJson(baseModel)}};
        if (connected) {
            config["ollama_enabled"] = true;
            config["ollama_url"] = server.url().toStdString();
        }
        home.writeConfig(QByteArray::fromStdString(config.dump()));
        training = std::make_unique<TrainingState>();
        ollama = std::make_unique<OllamaState>();
        QTRY_VERIFY(training->isLoaded());
        if (connected)
            QTRY_VERIFY(ollama->available() && !ollama->models().isEmpty());
    }

    // Members are destroyed in reverse order, so both states go before the server they talk to and
    // the home they read from. Tests declare their views after this object for the same reason:
    // the views hold references to the states.
    test::TempHome home;
    FakeOllamaServer server;
    std::unique_ptr<TrainingState> training;
    std::unique_ptr<OllamaState> ollama;
};

// Parses the config file anew on each call, so a check against it proves that an edit was saved
// and not merely held in memory. A config without a team profile gives a JSON null here.
Json storedProfile(const test::TempHome &home)
{
    return Json::parse(home.readConfig().toStdString())["team_profile"];
}

// Keeps the order of the chips, so comparing the result checks their sequence as well as their
// texts.
QStringList chipTexts(const QList<FilterChip *> &chips)
{
    QStringList texts;
    for (const FilterChip *chip : chips)
        texts.append(chip->text());
    return texts;
}

// Matches the whole text, case included, and returns null when no chip has it. Callers use the
// result without a check, so ask only for chips that are known to be there at that point.
FilterChip *chipNamed(const QList<FilterChip *> &chips, const QString &text)
{
    for (FilterChip *chip : chips)
        if (chip->text() == text)
            return chip;
    return nullptr;
}

PrFile file(const QString &name, int added)
{
    QList<PrDiffLine> lines{PrDiffLine(DiffLineType::hunkHeader, QStringLiteral("@@ -1 +1 @@")),
                            PrDiffLine(DiffLineType::context, QStringLiteral("keep"), 1, 1),
                            PrDiffLine(DiffLineType::remove, QStringLiteral("old()"), 2)};
    for (int i = 0; i < added; ++i)
        lines.append(PrDiffLine(DiffLineType::add, QStringLiteral("line %1 of new code").arg(i),
                                std::nullopt, i + 2));
    return PrFile(name, std::nullopt, QStringLiteral("modified"), added, 1, lines);
}

} // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data fills the table for
// the test of the same name. No slot relies on state left by another; those that need a home, a
// server or states create their own.
class TestTrainingViews : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void disconnectedServer()
    {
        Training t(false);
        TrainingTab tab(*t.training, *t.ollama);
        tab.resize(400, 900);
        // The profile was already loaded before the tab was created, so the form has to be there
        // at once, without a loading phase.
        QVERIFY(!tab.isShowingSpinner());
        BuildSection *build = tab.form()->buildSection();
        QCOMPARE(build->buildButton()->text(), QStringLiteral("Ollama nicht verfügbar"));
        QVERIFY(!build->buildButton()->isEnabled());
        // The tab is never shown, so isVisible() would be false for all its children.
        // isVisibleTo() asks instead whether the box would appear if its parent did.
        QVERIFY(build->disconnectedBox()->isVisibleTo(build));
        QCOMPARE(build->disconnectedBox()->text(), QStringLiteral("Ollama nicht verbunden"));
        QVERIFY(build->modelChips().isEmpty());
        QCOMPARE(tab.header()->baseModelText(), QStringLiteral("codellama:7b"));
        snap(tab, "training_normal_disconnected");
    }

    // Building a new model: the button, the log while it runs, the success form, and the
    // caption once the reloaded model list holds the new model.
    void buildNewModel()
    {
        Training t(true);
        FullTrainingLayout page(*t.training, *t.ollama);
        page.resize(1100, 700);
        BuildSection *build = page.form()->buildSection();
        QCOMPARE(build->caption(), QStringLiteral("MODELL ERSTELLEN"));
        QCOMPARE(build->buildButton()->text(), QStringLiteral("Modell erstellen"));
        QCOMPARE(chipTexts(build->modelChips()), QStringList({"codellama:7b", "llama3:8b"}));
        QCOMPARE(build->baseModelBox()->currentText(), QStringLiteral("codellama:7b"));

        // The order differs from the log's: the stream sends "using existing layer" first, and the
        // log is later expected to show the newest line on top.
        const QByteArray body =
            statusLines({"using existing layer sha256:4f2e", "creating new layer sha256:9a1c",
                         "writing manifest", "success"});
        // The last argument is the offset at which the reply pauses, here the start of the third
        // line. Two status lines arrive and the rest waits for release(), which holds the build in
        // its running state while the checks below look at it.
        t.server.setReply(QStringLiteral("/api/create"),
                          Reply(200, body, {}, true, 0, body.lastIndexOf("{\"status\":\"writing")));
        // Set before the build starts, because the model list is loaded again once the build
        // succeeds. Without the new name in this reply the caption would stay at "MODELL
        // ERSTELLEN" and the wait for it would time out.
        t.server.setReply(QStringLiteral("/api/tags"),
                          Reply(200, R"({"models":[{"name":"codellama:7b"},{"name":"llama3:8b"},)"
                                     R"({"name":"team-review:latest"}]})"));
        // A text still being edited goes into the build.
        page.form()->teamNameField()->setText(QStringLiteral("Payments"));
        // The team name was set without an editingFinished signal, so the click itself has to
        // collect the unsaved text before the request is made.
        QTest::mouseClick(build->buildButton(), Qt::LeftButton);
        QTRY_COMPARE(t.training->buildLog().size(), 2);
        QCOMPARE(build->buildButton()->text(), QStringLiteral("Wird erstellt…"));
        QVERIFY(!build->buildButton()->isEnabled());
        QCOMPARE(page.header()->mark(), TrainingHeader::Mark::building);
        QCOMPARE(build->buildLog()->shownText(),
                 QStringLiteral("> creating new layer sha256:9a1c\n> using existing layer "
                                "sha256:4f2e"));
        snap(page, "training_full_building", build);

        t.server.release();
        QTRY_VERIFY(t.training->buildSucceeded());
        // The caption needs a wait of its own: it follows the reloaded model list, which arrives
        // after the build is reported as successful. The chip lookup below also relies on that
        // list being there.
        QTRY_COMPARE(build->caption(), QStringLiteral("MODELL AKTUALISIEREN"));
        QCOMPARE(build->buildButton()->text(), QStringLiteral("Modell aktualisieren"));
        QCOMPARE(build->buildLog()->shownText(),
                 QStringLiteral("Modell erfolgreich erstellt — v1"));
        QCOMPARE(page.header()->mark(), TrainingHeader::Mark::built);
        QCOMPARE(page.header()->versionText(), QStringLiteral("v1"));
        QVERIFY(chipNamed(build->modelChips(), QStringLiteral("team-review:latest"))->isSelected());
        const auto sent = t.server.requestsTo(QStringLiteral("/api/create"));
        QCOMPARE(sent.size(), 1);
        // The prompt travels as a string inside a JSON body, so its quotes arrive with a
        // backslash. The C++ literal escapes both characters to match them. Finding "Payments"
        // rather than "Platform" shows that the unsaved name was used.
        QVERIFY(sent.first().body.contains("das Team \\\"Payments\\\""));
        snap(page, "training_full_success", build);

        // Closing the log clears it in the state, and the widget hides because the state's log is
        // empty, so another view of the same state would lose it too.
        QTest::mouseClick(build->buildLog()->closeButton(), Qt::LeftButton);
        QVERIFY(t.training->buildLog().isEmpty());
        QVERIFY(!build->buildLog()->isVisibleTo(build));
    }

    void failedBuildShowsTheError()
    {
        Training t(true);
        TrainingTab tab(*t.training, *t.ollama);
        tab.resize(400, 1400);
        // The HTTP status is 200 even though the build fails: the error arrives as a line of the
        // stream, after a normal status line. The failure must therefore be found by reading the
        // lines, not from the response code.
        t.server.setReply(QStringLiteral("/api/create"),
                          Reply(200,
                                statusLines({"pulling manifest"}) +
                                    R"({"error":"pull model manifest: file does not exist"})"
                                    "\n",
                                {}, true));
        QTest::mouseClick(tab.form()->buildSection()->buildButton(), Qt::LeftButton);
        QTRY_VERIFY(t.training->buildError().has_value());
        QCOMPARE(tab.form()->buildSection()->buildLog()->shownText(),
                 QStringLiteral("Build fehlgeschlagen: Exception: pull model manifest: file does "
                                "not exist"));
        // A failed build must not use up a version number, so the profile stays at 0.
        QCOMPARE(t.training->profile().modelVersion(), 0);
        snap(tab, "training_normal_failure");
    }

    void languagesFocusAreasAndTexts()
    {
        Training t(false);
        TrainingTab tab(*t.training, *t.ollama);
        TrainingForm *form = tab.form();
        // The profile already has "Go": remove it, then pick Go and Dart again.
        QTest::mouseClick(chipNamed(form->languageChips(), "Go"), Qt::LeftButton);
        QCOMPARE(t.training->profile().languages(), QStringList());
        QTest::mouseClick(chipNamed(form->languageChips(), "Go"), Qt::LeftButton);
        QTest::mouseClick(chipNamed(form->languageChips(), "Dart"), Qt::LeftButton);
        QCOMPARE(t.training->profile().languages(), QStringList({"Go", "Dart"}));
        QVERIFY(chipNamed(form->languageChips(), "Dart")->isSelected());
        QVERIFY(t.training->generatedModelfile().contains(QStringLiteral("\nGo, Dart\n")));
        // Read without waiting, so the save has to be complete by the time the click returns.
        QCOMPARE(storedProfile(t.home)["languages"], Json({"Go", "Dart"}));

        // The boxes are addressed by position: 0 is "Sicherheit", ticked by the starting profile,
        // and 1 is "Performance". Reordering the boxes in the form means changing these indexes.
        QCheckBox *performance = form->focusBoxes().at(1);
        QTest::mouseClick(performance, Qt::LeftButton);
        QCOMPARE(t.training->profile().reviewFocusAreas(),
                 QStringList({"Sicherheit", "Performance"}));
        QTest::mouseClick(form->focusBoxes().at(0), Qt::LeftButton);
        QCOMPARE(t.training->profile().reviewFocusAreas(), QStringList({"Performance"}));

        // Typing alone saves nothing; the end of the edit saves the text untrimmed.
        QTest::keyClicks(form->namingArea(), QStringLiteral("snake_case "));
        QVERIFY(!t.training->profile().namingConventions());
        // Emitted by hand because the test has no real focus change to end the edit. The same
        // holds for the other fields below: setting a text in code doesn't raise this signal.
        Q_EMIT form->namingArea()->editingFinished();
        QCOMPARE(t.training->profile().namingConventions(), std::optional<QString>("snake_case "));
        // Typed behind the text already there. Three quotes in a row end a quoted block in a
        // Modelfile, so this input has to bring up the warning in the preview.
        QTest::keyClicks(form->namingArea(), QStringLiteral("\"\"\""));
        Q_EMIT form->namingArea()->editingFinished();
        QVERIFY(tab.findChild<ModelfileText *>()->warningShown());
    }

    // Both window modes keep a form of the same profile alive: an edit in one must not be
    // undone by the other's stale buffer.
    void twoFormsOfOneProfile()
    {
        Training t(false);
        TrainingTab normal(*t.training, *t.ollama);
        FullTrainingLayout full(*t.training, *t.ollama);
        normal.form()->teamNameField()->setText(QStringLiteral("Payments"));
        Q_EMIT normal.form()->teamNameField()->editingFinished();
        QCOMPARE(full.form()->teamNameField()->text(), QStringLiteral("Payments"));

        // The second edit goes through the other form on purpose. If that form still held
        // "Platform" in its buffer, saving the description from it would write the old team name
        // back.
        full.form()->descriptionArea()->setPlainText(QStringLiteral("Zahlungen"));
        Q_EMIT full.form()->descriptionArea()->editingFinished();
        QCOMPARE(t.training->profile().teamName(), QStringLiteral("Payments"));
        QCOMPARE(t.training->profile().description(), std::optional<QString>("Zahlungen"));
        QCOMPARE(normal.form()->descriptionArea()->toPlainText(), QStringLiteral("Zahlungen"));
    }

    void commitmentRows()
    {
        Training t(false);
        TrainingTab tab(*t.training, *t.ollama);
        CommitmentsSection *section = tab.form()->commitments();
        QCOMPARE(section->rows().size(), 1);
        // With a single row its remove button is hidden, and removeRow() called directly leaves
        // that row in place as well. The section thus has a row to type in at any time, even with
        // no commitments stored.
        QVERIFY(section->findChildren<GlyphButton *>().first()->isHidden());
        section->removeRow(0);
        QCOMPARE(section->rows().size(), 1);

        QLineEdit *first = section->rows().first();
        // Spaces at both ends are cut before saving, unlike in the naming field, which keeps what
        // was typed.
        first->setText(QStringLiteral("  Tests zuerst "));
        Q_EMIT first->editingFinished();
        QCOMPARE(t.training->profile().codeCommitments(), QStringList{"Tests zuerst"});
        section->addRow();
        // Ending the edit of the new, empty row saves the list again. The blank must be left out,
        // so one entry is stored although two rows are shown.
        Q_EMIT section->rows().last()->editingFinished();
        QCOMPARE(storedProfile(t.home)["code_commitments"], Json({"Tests zuerst"}));
        // Removes the filled row and leaves the blank one. The list becomes empty, and the stored
        // profile then drops the key instead of keeping an empty array.
        section->removeRow(0);
        QCOMPARE(section->rows().size(), 1);
        QCOMPARE(t.training->profile().codeCommitments(), QStringList());
        QVERIFY(!storedProfile(t.home).contains("code_commitments"));
    }

    // Taking over an own model asks first when it would replace filled fields, and says
    // how many; a no keeps everything, a yes refills the form's buffers with its profile.
    void takeOverAsksThenRefillsTheForm()
    {
        Training t(true);
        TrainingTab tab(*t.training, *t.ollama);
        // Sets neither languages nor focus areas nor a custom model name. The first two still
        // count as replaced, since taking over this profile would empty them, and the missing name
        // lets the last checks show where the name field gets its text.
        const TeamProfile own =
            TeamProfile().copyWith({.teamName = QStringLiteral("Payments"),
                                    .codeCommitments = QStringList{"Keine Magie", "Tests zuerst"},
                                    .baseModel = QStringLiteral("llama3:8b"),
                                    .modelVersion = 3});
        // The profile is carried in the model's license text, as the block that the service itself
        // writes. Using that service here keeps the reply in step with the format the take-over
        // reads back.
        const Json shown = {{"system", "Du bist ein Reviewer."},
                            {"license", ModelfileService::profileBlock(own).toStdString()}};
        t.server.setReply(QStringLiteral("/api/show"),
                          Reply(200, QByteArray::fromStdString(shown.dump())));
        BuildSection *build = tab.form()->buildSection();
        TakeOverQuestion *question = build->takeOverQuestion();
        QVERIFY(question->isHidden());
        QTest::mouseClick(chipNamed(build->modelChips(), "llama3:8b"), Qt::LeftButton);
        // Team name, languages, focus areas and base model would be replaced.
        QTRY_VERIFY(!question->isHidden());
        QCOMPARE(question->text(),
                 QStringLiteral("Die Übernahme von „llama3:8b“ ersetzt 4 ausgefüllte Felder des "
                                "aktuellen Profils."));
        snap(tab, "training-take-over-question", question);
        QTest::mouseClick(question->declineButton(), Qt::LeftButton);
        QVERIFY(question->isHidden());
        // The revision counts profiles taken over, not single edits, and a refusal leaves it at 0.
        // The name field and the stored config are checked too, so that picking the chip alone
        // doesn't rename the model.
        QCOMPARE(t.training->profileRevision(), 0);
        QCOMPARE(t.training->profile().teamName(), QStringLiteral("Platform"));
        QCOMPARE(build->modelNameField()->text(), QStringLiteral("team-review"));
        QCOMPARE(storedProfile(t.home)["custom_model_name"], Json("team-review"));

        // Puts unsaved text into the form before the second try. After a yes the buffer has to
        // give way to the new profile, otherwise the next save would write this text over the name
        // just taken over.
        tab.form()->teamNameField()->setText(QStringLiteral("ungespeichert"));
        QTest::mouseClick(chipNamed(build->modelChips(), "llama3:8b"), Qt::LeftButton);
        QTRY_VERIFY(!question->isHidden());
        QTest::mouseClick(question->confirmButton(), Qt::LeftButton);
        QVERIFY(question->isHidden());
        QTRY_COMPARE(t.training->profileRevision(), 1);
        QCOMPARE(tab.form()->teamNameField()->text(), QStringLiteral("Payments"));
        QCOMPARE(tab.form()->commitments()->commitments(),
                 QStringList({"Keine Magie", "Tests zuerst"}));
        // The profile taken over sets no name of its own, so the field holds the name of the
        // chosen model.
        QCOMPARE(tab.form()->buildSection()->modelNameField()->text(), QStringLiteral("llama3:8b"));
        QCOMPARE(tab.header()->versionText(), QStringLiteral("v3"));
    }

    // Covers both number forms and the parts of the sentence: with 0 fields the half about
    // replacing is left out, and with both counts set the halves are joined by "und". Each count
    // picks its own singular or plural, as in "3 Lektionen" next to "1 ausgefülltes Feld".
    void takeOverQuestionCounts_data()
    {
        QTest::addColumn<int>("lessons");
        QTest::addColumn<int>("fields");
        QTest::addColumn<QString>("text");
        QTest::newRow("one lesson") << 1 << 0
                                    << "Die Übernahme von „m“ verwirft 1 Lektion des aktuellen "
                                       "Profils.";
        QTest::newRow("both") << 3 << 1
                              << "Die Übernahme von „m“ verwirft 3 Lektionen und ersetzt 1 "
                                 "ausgefülltes Feld des aktuellen Profils.";
    }
    void takeOverQuestionCounts()
    {
        QFETCH(int, lessons);
        QFETCH(int, fields);
        QFETCH(QString, text);
        QCOMPARE(TakeOverQuestion::describe(QStringLiteral("m"), lessons, fields), text);
    }

    void diffContextForLessons_data()
    {
        QTest::addColumn<QList<PrFile>>("files");
        QTest::addColumn<QString>("expected");
        // The hunk header and the kept line don't appear in the result: a heading with the file
        // name is followed by changed lines alone, with no newline at the end.
        QTest::newRow("small") << QList<PrFile>{file("a.go", 1)}
                               << QStringLiteral("### a.go\n-old()\n+line 0 of new code");
        QTest::newRow("none") << QList<PrFile>() << QString();
        QString big = QStringLiteral("### a.go\n-old()\n");
        // Builds the uncut text past the limit. The two opening lines take 16 characters, ten
        // lines with one digit bring it to 216 and fourteen with two digits to 510, which ends the
        // loop. The file's 40 added lines are more than the 24 used here.
        for (int i = 0; big.size() <= 500; ++i)
            big += QStringLiteral("+line %1 of new code\n").arg(i);
        QTest::newRow("cut in first file")
            << QList<PrFile>{file("a.go", 40), file("b.go", 1)} << big.left(497) + "...";
    }
    void diffContextForLessons()
    {
        QFETCH(QList<PrFile>, files);
        QFETCH(QString, expected);
        const QString context = extractDiffContext(files);
        QCOMPARE(context, expected);
        QVERIFY(context.size() <= 500);
    }

    void learnPanelSavesALesson()
    {
        test::TempHome home;
        // Set before the review state is created, so that its accounts look up their credentials
        // in memory and not in the system's store.
        ConfigService::setCredentialStore(std::make_shared<MemoryCredentialStore>());
        home.writeConfig(R"({"accounts":[{"id":"a1","alias":"Work","provider":"github"}]})");
        test::ScriptedProviderPool pool;
        const ReviewRequest request = test::makeRequest("acme/api", 142, 5);
        // Captures the request by reference, and the pool has to outlive the review state that
        // gets its factory. Both are declared before that state and so are destroyed after it.
        pool.setup = [&](test::ScriptedProvider &provider, const AccountConfig &) {
            provider.pending = {request};
            provider.files = {file("a.go", 2)};
        };
        ReviewState::Options options;
        options.providerFactory = pool.factory();
        // Far longer than the test, so no poll can reload the requests while the checks run.
        options.pollInterval = std::chrono::hours(1);
        ReviewState reviews(std::move(options));
        QTRY_VERIFY(!reviews.isInitializing() && !reviews.isLoading());
        runTask(reviews.selectPr(request));
        // The lesson takes its diff context from the files of the selected request, so they have
        // to be loaded before the panel saves anything.
        QTRY_COMPARE(reviews.prFiles().size(), 1);
        TrainingState training;
        LocaleState locale;
        LearnPanel panel(training, reviews, locale);
        panel.resize(400, 170);
        QCOMPARE(
            panel.statusText(),
            QStringLiteral("Noch keine Lektionen · wird beim nächsten Modell-Build übernommen"));

        // Text made up of spaces counts as empty: nothing is saved and no confirmation appears.
        panel.textField()->setPlainText(QStringLiteral("   "));
        QTest::mouseClick(panel.learnButton(), Qt::LeftButton);
        QVERIFY(training.profile().reviewLessons().isEmpty());
        QVERIFY(!panel.justSaved());

        panel.textField()->setPlainText(QStringLiteral("  Hier fehlt Rate-Limiting.\n"));
        QTest::mouseClick(panel.learnButton(), Qt::LeftButton);
        QCOMPARE(training.profile().reviewLessons().size(), 1);
        // The text is trimmed, and the title, repository and diff come from the selected request,
        // so a lesson keeps its context after the selection changes.
        const ReviewLesson lesson = training.profile().reviewLessons().first();
        QCOMPARE(lesson.reviewText(), QStringLiteral("Hier fehlt Rate-Limiting."));
        QCOMPARE(lesson.prTitle(), request.title());
        QCOMPARE(lesson.prRepo(), QStringLiteral("acme/api"));
        QCOMPARE(lesson.diffContext(), extractDiffContext({file("a.go", 2)}));
        QVERIFY(panel.textField()->toPlainText().isEmpty());
        QCOMPARE(panel.statusText(),
                 QStringLiteral("Gespeichert! 1 Lektion · beim nächsten Build aktiv"));
        snap(panel, "learn_panel_saved");
        // The confirmation ends by itself within the 3 seconds allowed. The status then keeps the
        // count but drops "Gespeichert!", which is why the two expected texts differ.
        QTRY_VERIFY_WITH_TIMEOUT(!panel.justSaved(), 3000);
        QCOMPARE(panel.statusText(),
                 QStringLiteral("1 Lektion gespeichert · beim nächsten Build aktiv"));

        QSignalSpy closed(&panel, &LearnPanel::closeRequested);
        QTest::mouseClick(panel.closeButton(), Qt::LeftButton);
        QCOMPARE(closed.size(), 1);
    }

    void learnButtonNeedsAModelName()
    {
        test::TempHome home;
        TrainingState training;
        LocaleState locale;
        // Awaited before the button is created, because the expected tooltips are in English while
        // the other tests expect German.
        runTask(locale.setLocale(QStringLiteral("en")));
        LearnButton button(training, locale);
        QVERIFY(button.isAvailable());
        QCOMPARE(button.toolTip(), QStringLiteral("Teach the AI model how you review"));
        // An empty string, not an unset value, so that copyWith() really replaces the default
        // name. The button that already exists has to follow the profile: its tooltip changes to
        // the reason, while its label stays the same.
        training.updateProfile(training.profile().copyWith({.customModelName = QString()}));
        QVERIFY(!button.isAvailable());
        QCOMPARE(button.toolTip(),
                 QStringLiteral("Please create an AI model in AI Training first"));
        QCOMPARE(button.text(), QStringLiteral("AI-Learn"));
    }
};

// Creates the QApplication that widgets need and runs the slots. The .moc include after it is
// required because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestTrainingViews)
#include "tst_ui_training.moc"
