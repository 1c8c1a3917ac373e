/*
 * Checks the user interface texts of AppStrings in its four languages. A table of member pointers
 * lets the tests walk through the plain text fields and name the failing one, while rows with
 * literal expectations cover exact wording and the methods that insert numbers or a search term.
 * The records come from AppStrings::forCode, which returns a reference and falls back to German
 * for codes it does not know. The helpers that add rows are private and no slots, so Qt Test does
 * not run them as tests.
 */
#include "l10n/app_strings.h"

#include <QtTest>

#include <vector>

using quillbay::AppStrings;

namespace {

using Field = QString AppStrings::*;

// Every text field of the record, in declaration order.
const std::vector<std::pair<const char *, Field>> &allFields()
{
// Pairs the member's name as text with its pointer, so the two cannot drift apart. The name serves
// the failure messages and the lookup of terms kept in English.
#define FIELD(name)                                                                                \
    {                                                                                              \
#name, &AppStrings::name                                                                   \
    }
    // Built on the first call and shared afterwards, so returning a reference is fine. The list is
    // kept by hand: a new text field is covered by the loops below once it has an entry here.
    static const std::vector<std::pair<const char *, Field>> fields{
        FIELD(languageCode),
        FIELD(languageName),
        FIELD(alwaysOnTopOn),
        FIELD(alwaysOnTopOff),
        FIELD(compactView),
        FIELD(fullView),
        FIELD(reviewMode),
        FIELD(exitReviewMode),
        FIELD(settings),
        FIELD(minimize),
        FIELD(close),
        FIELD(appLanguage),
        FIELD(tabQuality),
        FIELD(tabReviews),
        FIELD(tabStats),
        FIELD(tabAiTraining),
        FIELD(tabBlueprint),
        FIELD(statusValid),
        FIELD(statusError),
        FIELD(statusChecking),
        FIELD(statusReady),
        FIELD(lastCheck),
        FIELD(changed),
        FIELD(toReview),
        FIELD(approved),
        FIELD(done),
        FIELD(urgent),
        FIELD(noAccountConnected),
        FIELD(selectRepoToStart),
        FIELD(noRepoActive),
        FIELD(noIssuesFound),
        FIELD(repositoryHeader),
        FIELD(autoFixFormatting),
        FIELD(fix),
        FIELD(lineLabel),
        FIELD(connectAccount),
        FIELD(connectAccountToSeeReviews),
        FIELD(noOpenReviewsOrIssues),
        FIELD(loading),
        FIELD(cancel),
        FIELD(openInBrowser),
        FIELD(search),
        FIELD(noReviews),
        FIELD(pendingReviews),
        FIELD(noApproval),
        FIELD(assignedIssues),
        FIELD(withoutApprovalOver3Days),
        FIELD(titleOrNumberHint),
        FIELD(noPrsFor),
        FIELD(hideList),
        FIELD(showList),
        FIELD(sortCreated),
        FIELD(sortUpdated),
        FIELD(sortCreatedNewest),
        FIELD(sortCreatedOldest),
        FIELD(sortUpdatedNewest),
        FIELD(sortUpdatedOldest),
        FIELD(selectPrToViewDiff),
        FIELD(markReviewed),
        FIELD(markUnreviewed),
        FIELD(noDiffData),
        FIELD(commentOnLine),
        FIELD(enterComment),
        FIELD(commentAction),
        FIELD(commentNoun),
        FIELD(reviewCommentHint),
        FIELD(abortOnCriticalHint),
        FIELD(partialReview),
        FIELD(fullReview),
        FIELD(partialReviewNeedsComment),
        FIELD(createModelFirst),
        FIELD(aiLearn),
        FIELD(aiLearnSubtitle),
        FIELD(learn),
        FIELD(fullyReviewedApproved),
        FIELD(aiAnalysisHeader),
        FIELD(connect),
        FIELD(reconnect),
        FIELD(ollamaNotFound),
        FIELD(startOllama),
        FIELD(selectPrAndAnalyze),
        FIELD(loadingFileContext),
        FIELD(buildingPrompt),
        FIELD(modelGenerating),
        FIELD(criticalFinding),
        FIELD(criticalFindingQuestion),
        FIELD(continueAnalysis),
        FIELD(cachedResultUnchanged),
        FIELD(reanalyze),
        FIELD(analyze),
        FIELD(aiShort),
        FIELD(batchAnalysisHeader),
        FIELD(loadPrs),
        FIELD(reload),
        FIELD(ciPassed),
        FIELD(batchLoadHint),
        FIELD(selectAllLabel),
        FIELD(selectNoneLabel),
        FIELD(batchAnalyzing),
        FIELD(batchCommenting),
        FIELD(commentSent),
        FIELD(batchSkipped),
        FIELD(commented),
        FIELD(errors),
        FIELD(aiUnreachable),
        FIELD(aiDisabled),
        FIELD(ensureOllamaRunning),
        FIELD(showMissingFiles),
        FIELD(hideMissingFiles),
        FIELD(showInDiff),
    };
#undef FIELD
    return fields;
}

} // namespace

class TestAppStrings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void languagesInMenuOrder()
    {
        // The order of the list is part of the expectation, not just its content. The names below
        // are written in their own language, whichever language is active.
        QCOMPARE(AppStrings::supportedCodes(), QStringList({"de", "en", "fr", "es"}));
        QCOMPARE(AppStrings::displayName("de"), QStringLiteral("Deutsch"));
        QCOMPARE(AppStrings::displayName("en"), QStringLiteral("English"));
        QCOMPARE(AppStrings::displayName("fr"), QStringLiteral("Français"));
        QCOMPARE(AppStrings::displayName("es"), QStringLiteral("Español"));
    }

    void everyTextPresentInEveryLanguage()
    {
        // Guards against an entry getting lost from the table. Raise the number together with each
        // FIELD line that is added.
        QCOMPARE(allFields().size(), size_t(110));
        for (const QString &code : AppStrings::supportedCodes()) {
            const AppStrings &strings = AppStrings::forCode(code);
            // An unknown code would silently yield the German record, so this makes sure that a
            // supported code reaches its own.
            QCOMPARE(strings.languageCode, code);
            for (const auto &[name, field] : allFields()) {
                const QString text = strings.*field;
                // Text made of whitespace alone counts as missing. The message joins code and
                // field, for example fr.tabStats, because the loop stops at the first failure.
                QVERIFY2(!text.trimmed().isEmpty(),
                         qPrintable(code + QLatin1Char('.') + QLatin1String(name)));
                // The first search is for a backslash followed by the letter n, which is what a
                // doubly escaped line break would show on screen. Three dots are refused because
                // the texts use the single ellipsis character.
                QVERIFY2(!text.contains(QLatin1String("\\n")) &&
                             !text.contains(QLatin1String("...")),
                         qPrintable(code + QLatin1Char('.') + QLatin1String(name)));
            }
        }
    }

    // Translations must not be left in English by accident, except where the term is kept.
    void translationsDifferFromEnglish_data()
    {
        QTest::addColumn<QString>("code");
        // English is the reference and has no row, since comparing it with itself would fail.
        QTest::newRow("de") << "de";
        QTest::newRow("fr") << "fr";
        QTest::newRow("es") << "es";
    }
    void translationsDifferFromEnglish()
    {
        QFETCH(QString, code);
        // The entries have to match the member names letter for letter, because they are compared
        // with the text made by FIELD. A listed term is skipped for the three languages alike,
        // even where one of them does translate it.
        const QSet<QString> keptInEnglish{
            "pendingReviews",   "partialReview", "fullReview", "tabQuality",  "tabReviews",
            "repositoryHeader", "tabBlueprint",  "urgent",     "statusError", "tabStats"};
        const AppStrings &english = AppStrings::forCode("en");
        const AppStrings &strings = AppStrings::forCode(code);
        for (const auto &[name, field] : allFields()) {
            if (keptInEnglish.contains(QLatin1String(name)))
                continue;
            // Exact comparison: a difference in case or in a single character is enough to pass.
            QVERIFY2(strings.*field != english.*field,
                     qPrintable(code + QLatin1Char('.') + QLatin1String(name)));
        }
    }

    void unknownCodesFallBackToGerman_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("it") << "it";
        QTest::newRow("empty") << "";
        // Codes are matched exactly. Neither upper case nor a region suffix is reduced to en, so a
        // caller holding a system locale name has to shorten it first.
        QTest::newRow("upper case EN") << "EN";
        QTest::newRow("region suffix") << "en_US";
    }
    void unknownCodesFallBackToGerman()
    {
        QFETCH(QString, code);
        const AppStrings &strings = AppStrings::forCode(code);
        // Compares addresses, not content: the fallback has to hand out the German record itself
        // and not a copy of it.
        QCOMPARE(&strings, &AppStrings::forCode("de"));
        QCOMPARE(strings.languageCode, QStringLiteral("de"));
        QCOMPARE(strings.settings, QStringLiteral("Einstellungen"));
    }

    void texts_data()
    {
        // The actual text is already computed while the rows are built, so one comparing slot
        // serves plain fields and method results alike.
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        addFixedTextRows();
        addOperationRows();
    }
    void texts()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

private:
    // Texts whose exact wording matters: fixed translations, quotes, ellipsis, dash.
    static void addFixedTextRows()
    {
        // References to the records, so nothing is copied.
        const AppStrings &de = AppStrings::forCode("de");
        const AppStrings &en = AppStrings::forCode("en");
        const AppStrings &fr = AppStrings::forCode("fr");
        const AppStrings &es = AppStrings::forCode("es");
        // The German text opens with a low quotation mark and closes with a plain one, and the
        // line break is part of the wording. Both have to stay as they are for this row to pass.
        QTest::newRow("de selectPrAndAnalyze")
            << de.selectPrAndAnalyze
            << QString::fromUtf8("PR auswählen und\n„Analysieren\" drücken");
        QTest::newRow("fr selectPrAndAnalyze")
            << fr.selectPrAndAnalyze
            << QString::fromUtf8("Sélectionner un PR et\nappuyer sur « Analyser »");
        // Line breaks sit inside the texts to shape the hint, so rewording one means placing them
        // again. Spanish puts no space inside its angle quotes, unlike the French row above.
        QTest::newRow("es batchLoadHint")
            << es.batchLoadHint
            << QString::fromUtf8("Haz clic en «Cargar PRs» para cargar\nlas revisiones "
                                 "pendientes\npara el análisis en lote.");
        QTest::newRow("de batchLoadHint")
            << de.batchLoadHint
            << QString::fromUtf8("Klicke „PRs laden\" um die\naktuellen Pending Reviews\nfür die "
                                 "Batch-Analyse zu laden.");
        QTest::newRow("de approved") << de.approved << QString::fromUtf8("mit ✓");
        QTest::newRow("de exitReviewMode")
            << de.exitReviewMode << QString::fromUtf8("Kompakt zurück");
        QTest::newRow("es tabAiTraining") << es.tabAiTraining << QStringLiteral("Entren. IA");
        QTest::newRow("fr statusChecking") << fr.statusChecking << QString::fromUtf8("VÉRIF.");
        // The escape stands for the single ellipsis character, which is hard to tell from three
        // dots when reading the source.
        QTest::newRow("en loading") << en.loading << QString::fromUtf8("Loading\u2026");
        QTest::newRow("en criticalFindingQuestion")
            << en.criticalFindingQuestion
            << QStringLiteral(
                   "A critical finding was detected.\nAbort now or continue full analysis?");
        QTest::newRow("en cachedResultUnchanged")
            << en.cachedResultUnchanged
            << QString::fromUtf8("Result from local cache \u2014 PR has not changed");
    }
    static void addOperationRows()
    {
        // One record per language with the results for fixed arguments. The members are all plain
        // strings, so two swapped values in a row still compile; keep the order of the rows equal
        // to the order declared here.
        struct Expected
        {
            const char *code;
            const char *files0, *files1, *files2, *selected, *analyze, *noResults, *fileCtx,
                *urgent, *lineTitle, *noLineTitle;
        };
        // Zero takes the plural form in the four languages, French included: 0 fichiers, 1
        // fichier, 2 fichiers. The quotes around the search term are the same in each language.
        const Expected rows[] = {
            {"de", "0 Dateien", "1 Datei", "2 Dateien", "3 von 10 ausgewählt", "7 PRs analysieren",
             "Keine PRs für „fix\"", "Dateikontext laden (2 / 5)", "4 ohne Approval seit >3 Tagen",
             "Kommentar · Zeile 42", "Kommentar · Zeile ?"},
            {"en", "0 files", "1 file", "2 files", "3 of 10 selected", "Analyze 7 PRs",
             "No PRs for „fix\"", "Loading file context (2 / 5)", "4 without approval for >3 days",
             "Comment · Line 42", "Comment · Line ?"},
            {"fr", "0 fichiers", "1 fichier", "2 fichiers", "3 sur 10 sélectionné(s)",
             "Analyser 7 PRs", "Aucun PR pour „fix\"", "Chargement du contexte (2 / 5)",
             "4 sans approbation depuis >3 jours", "Commentaire · Ligne 42",
             "Commentaire · Ligne ?"},
            {"es", "0 archivos", "1 archivo", "2 archivos", "3 de 10 seleccionado(s)",
             "Analizar 7 PRs", "Sin PRs para „fix\"", "Cargando contexto (2 / 5)",
             "4 sin aprobación desde hace >3 días", "Comentario · Línea 42",
             "Comentario · Línea ?"},
        };
        for (const Expected &row : rows) {
            const AppStrings &s = AppStrings::forCode(row.code);
            const auto add = [&](const char *what, const QString &actual, const char *expected) {
                // The row name joins language and call, as in "fr fileCount(1)", so a failure
                // points to the text without a look at the table. The expected literal is decoded
                // as UTF-8 because it holds accents and quotes.
                QTest::addRow("%s %s", row.code, what) << actual << QString::fromUtf8(expected);
            };
            add("fileCount(0)", s.fileCount(0), row.files0);
            add("fileCount(1)", s.fileCount(1), row.files1);
            add("fileCount(2)", s.fileCount(2), row.files2);
            // The arguments differ from each other, 3 and 10, so swapped placeholders would show
            // up as 10 of 3. The same goes for 2 and 5 in the file context text.
            add("batchSelectedOf", s.batchSelectedOf(3, 10), row.selected);
            add("batchAnalyzePrs", s.batchAnalyzePrs(7), row.analyze);
            add("noResultsFor", s.noResultsFor(QStringLiteral("fix")), row.noResults);
            add("loadFileCtxFull", s.loadFileCtxFull(2, 5), row.fileCtx);
            add("urgentNoApproval", s.urgentNoApproval(4), row.urgent);
            add("commentLineTitle", s.commentLineTitle(42), row.lineTitle);
            // Without a line number the title keeps its shape and shows a question mark where the
            // number would be.
            add("commentLineTitle without line", s.commentLineTitle(std::nullopt), row.noLineTitle);
        }
        const AppStrings &en = AppStrings::forCode("en");
        // Numbers are inserted without digit grouping: 1234567 must not become 1,234,567.
        QTest::newRow("large counts stay plain integers")
            << en.batchSelectedOf(1234567, 10000000)
            << QStringLiteral("1234567 of 10000000 selected");
        // The spaces at both ends and the tag have to come through unchanged. The text is neither
        // trimmed nor escaped, so a label that renders markup has to deal with that itself.
        QTest::newRow("query shown as typed") << en.noResultsFor(QStringLiteral(" <b>x</b> "))
                                              << QString::fromUtf8("No PRs for „ <b>x</b> \"");
    }
};

// Runs without an application object, so these tests must not come to need an event loop or other
// services tied to one. The moc include below is required because the class with Q_OBJECT is
// declared in a source file.
QTEST_APPLESS_MAIN(TestAppStrings)
#include "tst_app_strings.moc"
