/*
 * Supplies the interface texts in German, English, French and Spanish and builds the phrases that
 * contain numbers, names or a time. A language code is first mapped to an enum value, and forCode
 * then hands out a reference to one constant table that is built on first use and shared from then
 * on. The table's fields hold fixed texts. Methods that need the language find it by mapping the
 * table's own languageCode back through the same function, so stored code and mapping have to
 * agree. An unrecognised code ends in German.
 */
#include "l10n/app_strings.h"

#include <QLocale>

namespace quillbay {

namespace {

// Internal form of a language code. The switches over it have no default branch, so a compiler
// that checks enum switches can point at each one that lacks a newly added value. The order
// matches the arguments of pick and the list in supportedCodes, which helps reading, but nothing
// relies on the numeric values.
enum class Language { German, English, French, Spanish };

// Every code other than en/fr/es is treated as German, the default language.
Language languageOf(const QString &code)
{
    // The comparison is exact and case-sensitive, so only the bare lower-case code matches. "EN",
    // "en_US" and "en-GB" pass all three tests and come out as German; a caller holding a full
    // locale name has to cut it down to "en" first.
    if (code == QLatin1String("en"))
        return Language::English;
    if (code == QLatin1String("fr"))
        return Language::French;
    if (code == QLatin1String("es"))
        return Language::Spanish;
    // "de" has no test of its own and arrives here together with the unknown codes. A fifth
    // language therefore needs a test above this line, or its table would never be reached and its
    // phrases would come out in German.
    return Language::German;
}

// Picks the text for the language; German is the fallback.
QString pick(Language language, const QString &de, const QString &en, const QString &fr,
             const QString &es)
{
    // The result is a copy because the callers pass temporaries, which die at the end of the
    // calling expression; a returned reference would dangle. All four texts are built before the
    // call, which is cheap since QStringLiteral data sits in the program itself. They share one
    // type, so two swapped arguments still compile and show up only as the wrong language on
    // screen.
    switch (language) {
    case Language::English:
        return en;
    case Language::French:
        return fr;
    case Language::Spanish:
        return es;
    // German leaves the switch instead of returning inside it. The return after the switch then
    // serves German and also gives the function a result on every path, even for a value outside
    // the enumerators. The other switches in this file have the same shape.
    case Language::German:
        break;
    }
    return de;
}

// Designated initialisers keep the fields in declaration order; a missing field would warn.
const AppStrings &german()
{
    // A function-local static is constructed once, on the first call, and the language guarantees
    // this even when several threads arrive together. Being const, the table can be read from
    // several threads afterwards. The initialiser form requires AppStrings to stay an aggregate:
    // declaring a constructor in it would stop all four tables from compiling.
    static const AppStrings strings{
        .languageCode = QStringLiteral("de"),
        .languageName = QStringLiteral("Deutsch"),
        .alwaysOnTopOn = QStringLiteral("Immer im Vordergrund: An"),
        .alwaysOnTopOff = QStringLiteral("Immer im Vordergrund: Aus"),
        .compactView = QStringLiteral("Kompaktansicht"),
        .fullView = QStringLiteral("Vollansicht"),
        .reviewMode = QStringLiteral("Review-Modus"),
        .exitReviewMode = QStringLiteral("Kompakt zurück"),
        .settings = QStringLiteral("Einstellungen"),
        .minimize = QStringLiteral("Minimieren"),
        .close = QStringLiteral("Schließen"),
        .appLanguage = QStringLiteral("App-Sprache"),
        .tabQuality = QStringLiteral("Quality"),
        .tabReviews = QStringLiteral("Reviews"),
        .tabStats = QStringLiteral("Statistik"),
        .tabAiTraining = QStringLiteral("KI-Training"),
        .tabBlueprint = QStringLiteral("Blueprint"),
        .statusValid = QStringLiteral("GÜLTIG"),
        .statusError = QStringLiteral("FEHLER"),
        .statusChecking = QStringLiteral("PRÜFEN"),
        .statusReady = QStringLiteral("BEREIT"),
        .lastCheck = QStringLiteral("Letzte Prüfung"),
        .changed = QStringLiteral("geändert"),
        .toReview = QStringLiteral("zu prüfen"),
        .approved = QStringLiteral("mit ✓"),
        .done = QStringLiteral("erledigt"),
        .urgent = QStringLiteral("urgent"),
        .noAccountConnected = QStringLiteral("Kein Konto verbunden"),
        .selectRepoToStart = QStringLiteral("Repository auswählen,\num zu beginnen"),
        .noRepoActive = QStringLiteral("Kein Repository aktiv"),
        .noIssuesFound = QStringLiteral("Keine Probleme gefunden"),
        .repositoryHeader = QStringLiteral("REPOSITORY"),
        .autoFixFormatting = QStringLiteral("Formatierung automatisch korrigieren"),
        .fix = QStringLiteral("Beheben"),
        .lineLabel = QStringLiteral("Zeile"),
        .connectAccount = QStringLiteral("Konto verbinden"),
        .connectAccountToSeeReviews = QStringLiteral("Konto verbinden,\num Reviews zu sehen"),
        .noOpenReviewsOrIssues = QStringLiteral("Keine offenen Reviews\noder Issues"),
        .loading = QStringLiteral("Laden…"),
        .cancel = QStringLiteral("Abbrechen"),
        .openInBrowser = QStringLiteral("Im Browser öffnen"),
        .search = QStringLiteral("Suchen …"),
        .noReviews = QStringLiteral("Keine Reviews"),
        .pendingReviews = QStringLiteral("Pending Reviews"),
        .noApproval = QStringLiteral("Ohne Approval"),
        .assignedIssues = QStringLiteral("Zugewiesene Issues"),
        .withoutApprovalOver3Days = QStringLiteral("ohne Approval seit >3 Tagen"),
        .titleOrNumberHint = QStringLiteral("Titel oder #Nummer …"),
        .noPrsFor = QStringLiteral("Keine PRs für"),
        .hideList = QStringLiteral("Liste ausblenden"),
        .showList = QStringLiteral("Liste einblenden"),
        .sortCreated = QStringLiteral("Erstellt"),
        .sortUpdated = QStringLiteral("Aktualisiert"),
        .sortCreatedNewest = QStringLiteral("Erstellt (neu → alt)"),
        .sortCreatedOldest = QStringLiteral("Erstellt (alt → neu)"),
        .sortUpdatedNewest = QStringLiteral("Aktualisiert (neu → alt)"),
        .sortUpdatedOldest = QStringLiteral("Aktualisiert (alt → neu)"),
        .selectPrToViewDiff = QStringLiteral("PR auswählen,\num den Diff zu sehen"),
        .markReviewed = QStringLiteral("Als geprüft markieren"),
        .markUnreviewed = QStringLiteral("Als ungeprüft markieren"),
        .noDiffData = QStringLiteral("Keine Diff-Daten (binär oder leer)"),
        .commentOnLine = QStringLiteral("Diese Zeile kommentieren"),
        .enterComment = QStringLiteral("Kommentar eingeben…"),
        .commentAction = QStringLiteral("Kommentieren"),
        .commentNoun = QStringLiteral("Kommentar"),
        .reviewCommentHint = QStringLiteral(
            "Review-Kommentar (optional bei Full Review, Pflicht bei Partial Review)…"),
        .abortOnCriticalHint = QStringLiteral("Beim ersten kritischen Befund\nabbrechen und "
                                              "zurücksenden"),
        .partialReview = QStringLiteral("Partial Review"),
        .fullReview = QStringLiteral("Full Review"),
        .partialReviewNeedsComment =
            QStringLiteral("Für Partial Review bitte kurz beschreiben, was nicht stimmt"),
        .createModelFirst =
            QStringLiteral("Bitte zuerst ein KI-Modell unter KI-Training erstellen"),
        .aiLearn = QStringLiteral("KI-Lernen"),
        .aiLearnSubtitle = QStringLiteral("Dem KI-Modell den eigenen Review-Stil beibringen"),
        .learn = QStringLiteral("Lernen"),
        .fullyReviewedApproved = QStringLiteral("Vollständig geprüft\nund freigegeben"),
        .aiAnalysisHeader = QStringLiteral("KI-ANALYSE"),
        .connect = QStringLiteral("Verbinden"),
        .reconnect = QStringLiteral("Neu verbinden"),
        .ollamaNotFound = QStringLiteral("Ollama nicht gefunden"),
        .startOllama = QStringLiteral("Ollama starten:"),
        .selectPrAndAnalyze = QStringLiteral("PR auswählen und\n„Analysieren\" drücken"),
        .loadingFileContext = QStringLiteral("Dateikontext laden"),
        .buildingPrompt = QStringLiteral("Prompt erstellen"),
        .modelGenerating = QStringLiteral("Modell generiert…"),
        .criticalFinding = QStringLiteral("KRITISCHER BEFUND"),
        .criticalFindingQuestion = QStringLiteral(
            "Ein kritischer Befund wurde erkannt.\nJetzt abbrechen oder vollständige Analyse "
            "fortsetzen?"),
        .continueAnalysis = QStringLiteral("Analyse fortsetzen"),
        .cachedResultUnchanged = QStringLiteral("Ergebnis aus lokalem Cache — PR unverändert"),
        .reanalyze = QStringLiteral("Neu analysieren"),
        .analyze = QStringLiteral("Analysieren"),
        .aiShort = QStringLiteral("KI"),
        .batchAnalysisHeader = QStringLiteral("BATCH-ANALYSE"),
        .loadPrs = QStringLiteral("PRs laden"),
        .reload = QStringLiteral("Neu laden"),
        .ciPassed = QStringLiteral("CI bestanden"),
        .batchLoadHint = QStringLiteral("Klicke „PRs laden\" um die\naktuellen Pending "
                                        "Reviews\nfür die Batch-Analyse zu laden."),
        .selectAllLabel = QStringLiteral("Alle"),
        .selectNoneLabel = QStringLiteral("Keine"),
        .batchAnalyzing = QStringLiteral("wird analysiert…"),
        .batchCommenting = QStringLiteral("wird kommentiert…"),
        .commentSent = QStringLiteral("Kommentar gesendet"),
        .batchSkipped = QStringLiteral("übersprungen"),
        .commented = QStringLiteral("kommentiert"),
        .errors = QStringLiteral("Fehler"),
        .aiUnreachable = QStringLiteral("KI-Analyse nicht erreichbar — Ollama starten"),
        .aiDisabled =
            QStringLiteral("KI-Analyse deaktiviert — in den Ollama-Einstellungen aktivieren"),
        .ensureOllamaRunning = QStringLiteral("Sicherstellen, dass Ollama läuft."),
        .showMissingFiles = QStringLiteral("Nicht geprüfte Dateien zeigen"),
        .hideMissingFiles = QStringLiteral("Nicht geprüfte Dateien ausblenden"),
        .showInDiff = QStringLiteral("Im Diff zeigen"),
    };
    // Returning a reference avoids copying well over a hundred strings per lookup. The object
    // lives until static destruction at program end, so callers may keep the reference while the
    // program runs.
    return strings;
}

// Some texts quote others. selectPrAndAnalyze names the label in analyze, batchLoadHint the one in
// loadPrs, and createModelFirst the one in tabAiTraining. These are separate literals, so after
// renaming a label the quoting text has to be changed by hand in the same table; the German table
// has the same pairs.
const AppStrings &english()
{
    // Several fields are pieces of longer phrases: commentNoun, lineLabel, noPrsFor,
    // loadingFileContext and withoutApprovalOver3Days are joined with numbers or user text by the
    // methods further down. The methods add the separators, so a trailing space, colon or ellipsis
    // in such a field would appear in the middle of the phrase. That is why loadingFileContext has
    // no "…" while modelGenerating has one.
    static const AppStrings strings{
        .languageCode = QStringLiteral("en"),
        .languageName = QStringLiteral("English"),
        .alwaysOnTopOn = QStringLiteral("Always on top: On"),
        .alwaysOnTopOff = QStringLiteral("Always on top: Off"),
        .compactView = QStringLiteral("Compact view"),
        .fullView = QStringLiteral("Full view"),
        .reviewMode = QStringLiteral("Review mode"),
        .exitReviewMode = QStringLiteral("Exit review mode"),
        .settings = QStringLiteral("Settings"),
        .minimize = QStringLiteral("Minimize"),
        .close = QStringLiteral("Close"),
        .appLanguage = QStringLiteral("App language"),
        .tabQuality = QStringLiteral("Quality"),
        .tabReviews = QStringLiteral("Reviews"),
        .tabStats = QStringLiteral("Stats"),
        .tabAiTraining = QStringLiteral("AI Training"),
        .tabBlueprint = QStringLiteral("Blueprint"),
        .statusValid = QStringLiteral("VALID"),
        .statusError = QStringLiteral("ERROR"),
        .statusChecking = QStringLiteral("CHECKING"),
        .statusReady = QStringLiteral("READY"),
        .lastCheck = QStringLiteral("Last check"),
        .changed = QStringLiteral("changed"),
        .toReview = QStringLiteral("to review"),
        .approved = QStringLiteral("approved"),
        .done = QStringLiteral("done"),
        .urgent = QStringLiteral("urgent"),
        .noAccountConnected = QStringLiteral("No account connected"),
        .selectRepoToStart = QStringLiteral("Select repository\nto get started"),
        .noRepoActive = QStringLiteral("No repository active"),
        .noIssuesFound = QStringLiteral("No issues found"),
        .repositoryHeader = QStringLiteral("REPOSITORY"),
        .autoFixFormatting = QStringLiteral("Auto-fix formatting"),
        .fix = QStringLiteral("Fix"),
        .lineLabel = QStringLiteral("Line"),
        .connectAccount = QStringLiteral("Connect account"),
        .connectAccountToSeeReviews = QStringLiteral("Connect account\nto see reviews"),
        .noOpenReviewsOrIssues = QStringLiteral("No open reviews\nor issues"),
        .loading = QStringLiteral("Loading…"),
        .cancel = QStringLiteral("Cancel"),
        .openInBrowser = QStringLiteral("Open in browser"),
        .search = QStringLiteral("Search …"),
        .noReviews = QStringLiteral("No reviews"),
        .pendingReviews = QStringLiteral("Pending Reviews"),
        .noApproval = QStringLiteral("No approval"),
        .assignedIssues = QStringLiteral("Assigned issues"),
        .withoutApprovalOver3Days = QStringLiteral("without approval for >3 days"),
        .titleOrNumberHint = QStringLiteral("Title or #number …"),
        .noPrsFor = QStringLiteral("No PRs for"),
        .hideList = QStringLiteral("Hide list"),
        .showList = QStringLiteral("Show list"),
        .sortCreated = QStringLiteral("Created"),
        .sortUpdated = QStringLiteral("Updated"),
        .sortCreatedNewest = QStringLiteral("Created (new → old)"),
        .sortCreatedOldest = QStringLiteral("Created (old → new)"),
        .sortUpdatedNewest = QStringLiteral("Updated (new → old)"),
        .sortUpdatedOldest = QStringLiteral("Updated (old → new)"),
        .selectPrToViewDiff = QStringLiteral("Select a PR\nto view the diff"),
        .markReviewed = QStringLiteral("Mark as reviewed"),
        .markUnreviewed = QStringLiteral("Mark as unreviewed"),
        .noDiffData = QStringLiteral("No diff data (binary or empty)"),
        .commentOnLine = QStringLiteral("Comment on this line"),
        .enterComment = QStringLiteral("Enter comment…"),
        .commentAction = QStringLiteral("Comment"),
        .commentNoun = QStringLiteral("Comment"),
        .reviewCommentHint = QStringLiteral(
            "Review comment (optional for Full Review, required for Partial Review)…"),
        .abortOnCriticalHint = QStringLiteral("Abort and send back\non first critical finding"),
        .partialReview = QStringLiteral("Partial Review"),
        .fullReview = QStringLiteral("Full Review"),
        .partialReviewNeedsComment =
            QStringLiteral("For Partial Review please briefly describe what is wrong"),
        .createModelFirst = QStringLiteral("Please create an AI model in AI Training first"),
        .aiLearn = QStringLiteral("AI-Learn"),
        .aiLearnSubtitle = QStringLiteral("Teach the AI model how you review"),
        .learn = QStringLiteral("Learn"),
        .fullyReviewedApproved = QStringLiteral("Fully reviewed\nand approved"),
        .aiAnalysisHeader = QStringLiteral("AI ANALYSIS"),
        .connect = QStringLiteral("Connect"),
        .reconnect = QStringLiteral("Reconnect"),
        .ollamaNotFound = QStringLiteral("Ollama not found"),
        .startOllama = QStringLiteral("Start Ollama:"),
        .selectPrAndAnalyze = QStringLiteral("Select a PR and\npress \"Analyze\""),
        .loadingFileContext = QStringLiteral("Loading file context"),
        .buildingPrompt = QStringLiteral("Building prompt"),
        .modelGenerating = QStringLiteral("Model generating…"),
        .criticalFinding = QStringLiteral("CRITICAL FINDING"),
        .criticalFindingQuestion = QStringLiteral(
            "A critical finding was detected.\nAbort now or continue full analysis?"),
        .continueAnalysis = QStringLiteral("Continue analysis"),
        .cachedResultUnchanged = QStringLiteral("Result from local cache — PR has not changed"),
        .reanalyze = QStringLiteral("Re-analyze"),
        .analyze = QStringLiteral("Analyze"),
        .aiShort = QStringLiteral("AI"),
        .batchAnalysisHeader = QStringLiteral("BATCH ANALYSIS"),
        .loadPrs = QStringLiteral("Load PRs"),
        .reload = QStringLiteral("Reload"),
        .ciPassed = QStringLiteral("CI passed"),
        .batchLoadHint = QStringLiteral("Click \"Load PRs\" to load\nthe current pending "
                                        "reviews\nfor batch analysis."),
        .selectAllLabel = QStringLiteral("All"),
        .selectNoneLabel = QStringLiteral("None"),
        .batchAnalyzing = QStringLiteral("analyzing…"),
        .batchCommenting = QStringLiteral("commenting…"),
        .commentSent = QStringLiteral("Comment sent"),
        .batchSkipped = QStringLiteral("skipped"),
        .commented = QStringLiteral("commented"),
        .errors = QStringLiteral("errors"),
        .aiUnreachable = QStringLiteral("AI analysis unreachable — start Ollama"),
        .aiDisabled = QStringLiteral("AI analysis disabled — enable in Ollama settings"),
        .ensureOllamaRunning = QStringLiteral("Make sure Ollama is running."),
        .showMissingFiles = QStringLiteral("Show files not reviewed"),
        .hideMissingFiles = QStringLiteral("Hide files not reviewed"),
        .showInDiff = QStringLiteral("Show in diff"),
    };
    // The \n in some of these texts is a fixed line break inside the string, not a wrap of the
    // source. Where a literal is split over two source lines, the compiler joins the pieces
    // without adding anything, so the space between the words must stand inside one of the pieces.
    return strings;
}

// commentAction and commentNoun are two fields although English has "Comment" for both: here they
// are "Commenter" and "Commentaire", and German and Spanish differ as well. Merging them because
// the English table looks redundant would break the other three languages.
const AppStrings &french()
{
    // French sets a space before a colon or question mark and inside « », as in "Démarrer Ollama
    // :" and "« Analyser »"; these spaces belong to the text. "Partial Review" and "Full Review"
    // stay English in all four tables, and reviewCommentHint and partialReviewNeedsComment repeat
    // them, so a translation of those names has to cover these fields too.
    static const AppStrings strings{
        .languageCode = QStringLiteral("fr"),
        .languageName = QStringLiteral("Français"),
        .alwaysOnTopOn = QStringLiteral("Toujours au premier plan : activé"),
        .alwaysOnTopOff = QStringLiteral("Toujours au premier plan : désactivé"),
        .compactView = QStringLiteral("Vue compacte"),
        .fullView = QStringLiteral("Vue complète"),
        .reviewMode = QStringLiteral("Mode révision"),
        .exitReviewMode = QStringLiteral("Quitter la révision"),
        .settings = QStringLiteral("Paramètres"),
        .minimize = QStringLiteral("Réduire"),
        .close = QStringLiteral("Fermer"),
        .appLanguage = QStringLiteral("Langue de l'application"),
        .tabQuality = QStringLiteral("Qualité"),
        .tabReviews = QStringLiteral("Révisions"),
        .tabStats = QStringLiteral("Stats"),
        .tabAiTraining = QStringLiteral("Formation IA"),
        .tabBlueprint = QStringLiteral("Référentiel"),
        .statusValid = QStringLiteral("VALIDE"),
        .statusError = QStringLiteral("ERREUR"),
        .statusChecking = QStringLiteral("VÉRIF."),
        .statusReady = QStringLiteral("PRÊT"),
        .lastCheck = QStringLiteral("Dernière vérification"),
        .changed = QStringLiteral("modifié(s)"),
        .toReview = QStringLiteral("à réviser"),
        .approved = QStringLiteral("approuvé"),
        .done = QStringLiteral("terminé"),
        .urgent = QStringLiteral("urgent"),
        .noAccountConnected = QStringLiteral("Aucun compte connecté"),
        .selectRepoToStart = QStringLiteral("Sélectionner un dépôt\npour commencer"),
        .noRepoActive = QStringLiteral("Aucun dépôt actif"),
        .noIssuesFound = QStringLiteral("Aucun problème trouvé"),
        .repositoryHeader = QStringLiteral("DÉPÔT"),
        .autoFixFormatting = QStringLiteral("Corriger le formatage automatiquement"),
        .fix = QStringLiteral("Corriger"),
        .lineLabel = QStringLiteral("Ligne"),
        .connectAccount = QStringLiteral("Connecter un compte"),
        .connectAccountToSeeReviews =
            QStringLiteral("Connecter un compte\npour voir les révisions"),
        .noOpenReviewsOrIssues = QStringLiteral("Aucune révision ouverte\nni ticket"),
        .loading = QStringLiteral("Chargement…"),
        .cancel = QStringLiteral("Annuler"),
        .openInBrowser = QStringLiteral("Ouvrir dans le navigateur"),
        .search = QStringLiteral("Rechercher …"),
        .noReviews = QStringLiteral("Aucune révision"),
        .pendingReviews = QStringLiteral("Révisions en attente"),
        .noApproval = QStringLiteral("Sans approbation"),
        .assignedIssues = QStringLiteral("Tickets assignés"),
        .withoutApprovalOver3Days = QStringLiteral("sans approbation depuis >3 jours"),
        .titleOrNumberHint = QStringLiteral("Titre ou #numéro …"),
        .noPrsFor = QStringLiteral("Aucun PR pour"),
        .hideList = QStringLiteral("Masquer la liste"),
        .showList = QStringLiteral("Afficher la liste"),
        .sortCreated = QStringLiteral("Créé"),
        .sortUpdated = QStringLiteral("Mis à jour"),
        .sortCreatedNewest = QStringLiteral("Créé (récent → ancien)"),
        .sortCreatedOldest = QStringLiteral("Créé (ancien → récent)"),
        .sortUpdatedNewest = QStringLiteral("Mis à jour (récent → ancien)"),
        .sortUpdatedOldest = QStringLiteral("Mis à jour (ancien → récent)"),
        .selectPrToViewDiff = QStringLiteral("Sélectionner un PR\npour voir le diff"),
        .markReviewed = QStringLiteral("Marquer comme révisé"),
        .markUnreviewed = QStringLiteral("Marquer comme non révisé"),
        .noDiffData = QStringLiteral("Aucune donnée de diff (binaire ou vide)"),
        .commentOnLine = QStringLiteral("Commenter cette ligne"),
        .enterComment = QStringLiteral("Saisir un commentaire…"),
        .commentAction = QStringLiteral("Commenter"),
        .commentNoun = QStringLiteral("Commentaire"),
        .reviewCommentHint = QStringLiteral("Commentaire de révision (facultatif pour Full "
                                            "Review, obligatoire pour Partial Review)…"),
        .abortOnCriticalHint =
            QStringLiteral("Interrompre et renvoyer\ndès la première anomalie critique"),
        .partialReview = QStringLiteral("Partial Review"),
        .fullReview = QStringLiteral("Full Review"),
        .partialReviewNeedsComment =
            QStringLiteral("Pour une Partial Review, décrire brièvement ce qui ne va pas"),
        .createModelFirst = QStringLiteral("Veuillez d'abord créer un modèle IA dans Formation IA"),
        .aiLearn = QStringLiteral("Apprentissage IA"),
        .aiLearnSubtitle = QStringLiteral("Apprendre au modèle IA votre façon de réviser"),
        .learn = QStringLiteral("Apprendre"),
        .fullyReviewedApproved = QStringLiteral("Entièrement révisé\net approuvé"),
        .aiAnalysisHeader = QStringLiteral("ANALYSE IA"),
        .connect = QStringLiteral("Connecter"),
        .reconnect = QStringLiteral("Reconnecter"),
        .ollamaNotFound = QStringLiteral("Ollama introuvable"),
        .startOllama = QStringLiteral("Démarrer Ollama :"),
        .selectPrAndAnalyze = QStringLiteral("Sélectionner un PR et\nappuyer sur « Analyser »"),
        .loadingFileContext = QStringLiteral("Chargement du contexte"),
        .buildingPrompt = QStringLiteral("Construction du prompt"),
        .modelGenerating = QStringLiteral("Le modèle génère…"),
        .criticalFinding = QStringLiteral("ANOMALIE CRITIQUE"),
        .criticalFindingQuestion = QStringLiteral(
            "Une anomalie critique a été détectée.\nInterrompre maintenant ou poursuivre "
            "l'analyse complète ?"),
        .continueAnalysis = QStringLiteral("Poursuivre l'analyse"),
        .cachedResultUnchanged = QStringLiteral("Résultat du cache local — le PR n'a pas changé"),
        .reanalyze = QStringLiteral("Réanalyser"),
        .analyze = QStringLiteral("Analyser"),
        .aiShort = QStringLiteral("IA"),
        .batchAnalysisHeader = QStringLiteral("ANALYSE EN LOT"),
        .loadPrs = QStringLiteral("Charger PRs"),
        .reload = QStringLiteral("Recharger"),
        .ciPassed = QStringLiteral("CI réussie"),
        .batchLoadHint = QStringLiteral("Cliquer « Charger PRs » pour charger\nles révisions "
                                        "en attente\npour l'analyse en lot."),
        .selectAllLabel = QStringLiteral("Tous"),
        .selectNoneLabel = QStringLiteral("Aucun"),
        .batchAnalyzing = QStringLiteral("analyse en cours…"),
        .batchCommenting = QStringLiteral("commentaire en cours…"),
        .commentSent = QStringLiteral("Commentaire envoyé"),
        .batchSkipped = QStringLiteral("ignoré"),
        .commented = QStringLiteral("commenté(s)"),
        .errors = QStringLiteral("erreurs"),
        .aiUnreachable = QStringLiteral("Analyse IA injoignable — démarrer Ollama"),
        .aiDisabled =
            QStringLiteral("Analyse IA désactivée — l'activer dans les paramètres d'Ollama"),
        .ensureOllamaRunning = QStringLiteral("Vérifier qu'Ollama est en cours d'exécution."),
        .showMissingFiles = QStringLiteral("Afficher les fichiers non revus"),
        .hideMissingFiles = QStringLiteral("Masquer les fichiers non revus"),
        .showInDiff = QStringLiteral("Afficher dans le diff"),
    };
    // Forms such as "modifié(s)" and "commenté(s)" cover singular and plural in one text, because
    // a plain field cannot react to a count. A wording that depends on the number has to be a
    // method, as fileCount is.
    return strings;
}

// The languageCode set in a table is more than information: the phrase methods read it to choose
// their wording. If it did not map back to Spanish here, the labels would stay Spanish while
// phrases such as the one from batchSelectedOf would turn German.
const AppStrings &spanish()
{
    // Spanish opens a question with "¿", which in criticalFindingQuestion comes after the line
    // break because the question starts only there. tabAiTraining is shortened to "Entren. IA"
    // while createModelFirst spells the name out, so a search for one wording does not find the
    // other.
    static const AppStrings strings{
        .languageCode = QStringLiteral("es"),
        .languageName = QStringLiteral("Español"),
        .alwaysOnTopOn = QStringLiteral("Siempre visible: activado"),
        .alwaysOnTopOff = QStringLiteral("Siempre visible: desactivado"),
        .compactView = QStringLiteral("Vista compacta"),
        .fullView = QStringLiteral("Vista completa"),
        .reviewMode = QStringLiteral("Modo revisión"),
        .exitReviewMode = QStringLiteral("Salir del modo revisión"),
        .settings = QStringLiteral("Ajustes"),
        .minimize = QStringLiteral("Minimizar"),
        .close = QStringLiteral("Cerrar"),
        .appLanguage = QStringLiteral("Idioma de la aplicación"),
        .tabQuality = QStringLiteral("Calidad"),
        .tabReviews = QStringLiteral("Revisiones"),
        .tabStats = QStringLiteral("Métricas"),
        .tabAiTraining = QStringLiteral("Entren. IA"),
        .tabBlueprint = QStringLiteral("Plantilla"),
        .statusValid = QStringLiteral("VÁLIDO"),
        .statusError = QStringLiteral("ERROR"),
        .statusChecking = QStringLiteral("REVISANDO"),
        .statusReady = QStringLiteral("LISTO"),
        .lastCheck = QStringLiteral("Última comprobación"),
        .changed = QStringLiteral("modificado(s)"),
        .toReview = QStringLiteral("por revisar"),
        .approved = QStringLiteral("aprobado"),
        .done = QStringLiteral("listo"),
        .urgent = QStringLiteral("urgente"),
        .noAccountConnected = QStringLiteral("Ninguna cuenta conectada"),
        .selectRepoToStart = QStringLiteral("Selecciona un repositorio\npara empezar"),
        .noRepoActive = QStringLiteral("Ningún repositorio activo"),
        .noIssuesFound = QStringLiteral("No se encontraron problemas"),
        .repositoryHeader = QStringLiteral("REPOSITORIO"),
        .autoFixFormatting = QStringLiteral("Corregir formato automáticamente"),
        .fix = QStringLiteral("Corregir"),
        .lineLabel = QStringLiteral("Línea"),
        .connectAccount = QStringLiteral("Conectar cuenta"),
        .connectAccountToSeeReviews = QStringLiteral("Conecta una cuenta\npara ver las revisiones"),
        .noOpenReviewsOrIssues = QStringLiteral("No hay revisiones\nni incidencias abiertas"),
        .loading = QStringLiteral("Cargando…"),
        .cancel = QStringLiteral("Cancelar"),
        .openInBrowser = QStringLiteral("Abrir en el navegador"),
        .search = QStringLiteral("Buscar …"),
        .noReviews = QStringLiteral("Sin revisiones"),
        .pendingReviews = QStringLiteral("Revisiones pendientes"),
        .noApproval = QStringLiteral("Sin aprobación"),
        .assignedIssues = QStringLiteral("Incidencias asignadas"),
        .withoutApprovalOver3Days = QStringLiteral("sin aprobación desde hace >3 días"),
        .titleOrNumberHint = QStringLiteral("Título o #número …"),
        .noPrsFor = QStringLiteral("Sin PRs para"),
        .hideList = QStringLiteral("Ocultar lista"),
        .showList = QStringLiteral("Mostrar lista"),
        .sortCreated = QStringLiteral("Creado"),
        .sortUpdated = QStringLiteral("Actualizado"),
        .sortCreatedNewest = QStringLiteral("Creado (nuevo → antiguo)"),
        .sortCreatedOldest = QStringLiteral("Creado (antiguo → nuevo)"),
        .sortUpdatedNewest = QStringLiteral("Actualizado (nuevo → antiguo)"),
        .sortUpdatedOldest = QStringLiteral("Actualizado (antiguo → nuevo)"),
        .selectPrToViewDiff = QStringLiteral("Selecciona un PR\npara ver el diff"),
        .markReviewed = QStringLiteral("Marcar como revisado"),
        .markUnreviewed = QStringLiteral("Marcar como no revisado"),
        .noDiffData = QStringLiteral("Sin datos de diff (binario o vacío)"),
        .commentOnLine = QStringLiteral("Comentar esta línea"),
        .enterComment = QStringLiteral("Escribe un comentario…"),
        .commentAction = QStringLiteral("Comentar"),
        .commentNoun = QStringLiteral("Comentario"),
        .reviewCommentHint = QStringLiteral("Comentario de revisión (opcional para Full Review, "
                                            "obligatorio para Partial Review)…"),
        .abortOnCriticalHint = QStringLiteral("Cancelar y devolver\nal primer hallazgo crítico"),
        .partialReview = QStringLiteral("Partial Review"),
        .fullReview = QStringLiteral("Full Review"),
        .partialReviewNeedsComment =
            QStringLiteral("Para Partial Review, describe brevemente qué está mal"),
        .createModelFirst = QStringLiteral("Crea primero un modelo de IA en Entrenamiento IA"),
        .aiLearn = QStringLiteral("Aprendizaje IA"),
        .aiLearnSubtitle = QStringLiteral("Enseña al modelo de IA cómo revisas"),
        .learn = QStringLiteral("Aprender"),
        .fullyReviewedApproved = QStringLiteral("Revisado por completo\ny aprobado"),
        .aiAnalysisHeader = QStringLiteral("ANÁLISIS IA"),
        .connect = QStringLiteral("Conectar"),
        .reconnect = QStringLiteral("Reconectar"),
        .ollamaNotFound = QStringLiteral("Ollama no encontrado"),
        .startOllama = QStringLiteral("Iniciar Ollama:"),
        .selectPrAndAnalyze = QStringLiteral("Selecciona un PR y\npulsa «Analizar»"),
        .loadingFileContext = QStringLiteral("Cargando contexto"),
        .buildingPrompt = QStringLiteral("Construyendo prompt"),
        .modelGenerating = QStringLiteral("Modelo generando…"),
        .criticalFinding = QStringLiteral("HALLAZGO CRÍTICO"),
        .criticalFindingQuestion = QStringLiteral(
            "Se detectó un hallazgo crítico.\n¿Cancelar ahora o continuar el análisis "
            "completo?"),
        .continueAnalysis = QStringLiteral("Continuar análisis"),
        .cachedResultUnchanged =
            QStringLiteral("Resultado de la caché local — el PR no ha cambiado"),
        .reanalyze = QStringLiteral("Volver a analizar"),
        .analyze = QStringLiteral("Analizar"),
        .aiShort = QStringLiteral("IA"),
        .batchAnalysisHeader = QStringLiteral("ANÁLISIS EN LOTE"),
        .loadPrs = QStringLiteral("Cargar PRs"),
        .reload = QStringLiteral("Recargar"),
        .ciPassed = QStringLiteral("CI superada"),
        .batchLoadHint = QStringLiteral("Haz clic en «Cargar PRs» para cargar\nlas revisiones "
                                        "pendientes\npara el análisis en lote."),
        .selectAllLabel = QStringLiteral("Todos"),
        .selectNoneLabel = QStringLiteral("Ninguno"),
        .batchAnalyzing = QStringLiteral("analizando…"),
        .batchCommenting = QStringLiteral("comentando…"),
        .commentSent = QStringLiteral("Comentario enviado"),
        .batchSkipped = QStringLiteral("omitido"),
        .commented = QStringLiteral("comentado(s)"),
        .errors = QStringLiteral("errores"),
        .aiUnreachable = QStringLiteral("Análisis IA no disponible — inicia Ollama"),
        .aiDisabled = QStringLiteral("Análisis IA desactivado — actívalo en los ajustes de Ollama"),
        .ensureOllamaRunning = QStringLiteral("Asegúrate de que Ollama esté en ejecución."),
        .showMissingFiles = QStringLiteral("Mostrar archivos no revisados"),
        .hideMissingFiles = QStringLiteral("Ocultar archivos no revisados"),
        .showInDiff = QStringLiteral("Mostrar en el diff"),
    };
    // A new field has to be filled in here and in the three tables above, at the position it has
    // in the struct, since C++ rejects designated initialisers that are out of order. A field left
    // out holds its default, which for a plain QString is an empty text, and no German text steps
    // in for it.
    return strings;
}

} // namespace

// Lists the codes that have a table of their own. It is kept apart from languageOf, and nothing
// ties the two together: a code added only here would be offered like the others but lead to the
// German table, and a code added only there would work without being listed.
const QStringList &AppStrings::supportedCodes()
{
    // As a local static the list is built on first use, so it is ready even when another file asks
    // for it while its own globals are being initialised. A namespace-level list would have no
    // such guarantee across source files. The order is fixed, with the default language first.
    static const QStringList codes{QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("fr"),
                                   QStringLiteral("es")};
    return codes;
}

// Gives the name a language has in that language itself, so "es" yields "Español" whatever the
// current interface language is.
QString AppStrings::displayName(const QString &code)
{
    // Going through forCode brings its fallback along: "it" gives "Deutsch", not an empty text or
    // the code itself. The result therefore does not tell whether a code is supported;
    // supportedCodes does. The first call for a code also builds that language's whole table.
    return forCode(code).languageName;
}

// Only the requested table is built, so a program that stays in one language never constructs the
// other three unless displayName asks for them. Repeated calls with the same code return the same
// object. For an unknown code the returned table's languageCode is "de", which shows the language
// actually chosen, not the one asked for.
const AppStrings &AppStrings::forCode(const QString &code)
{
    switch (languageOf(code)) {
    case Language::English:
        return english();
    case Language::French:
        return french();
    case Language::Spanish:
        return spanish();
    // Covers "de" and unrecognised codes alike, since languageOf has already merged them; the
    // difference between the two is lost at this point.
    case Language::German:
        break;
    }
    return german();
}

// Needs no switch over the language, because both words come from fields of this table and the
// order of the parts is the same in all four languages.
QString AppStrings::commentLineTitle(std::optional<qint64> line) const
{
    // Without a line number a "?" takes its place, so the title keeps its form. The optional is
    // tested before it is read; reading an empty one with * is undefined. A stored 0 counts as a
    // number and is shown as "0".
    const QString number = line ? QString::number(*line) : QStringLiteral("?");
    return commentNoun + QStringLiteral(" · ") + lineLabel + QLatin1Char(' ') + number;
}

QString AppStrings::noResultsFor(const QString &query) const
{
    return noPrsFor + QStringLiteral(" „") + query + QLatin1Char('"');
}

// Builds one phrase from two numbers and two translated words. This works without a switch because
// the four languages share the order number, preposition, number, participle; a language with
// another order would need its own branch, as in batchAnalyzePrs.
QString AppStrings::batchSelectedOf(qint64 selected, qint64 total) const
{
    // Mapped once and used for both words, so they cannot end up in different languages.
    const Language language = languageOf(languageCode);
    // The Spanish "de" in the last position is the preposition, not the language code for German.
    const QString of = pick(language, QStringLiteral("von"), QStringLiteral("of"),
                            QStringLiteral("sur"), QStringLiteral("de"));
    const QString chosen =
        pick(language, QStringLiteral("ausgewählt"), QStringLiteral("selected"),
             QStringLiteral("sélectionné(s)"), QStringLiteral("seleccionado(s)"));
    // With 3 and 12 this gives "3 von 12 ausgewählt" in German, "3 of 12 selected" in English and
    // "3 sur 12 sélectionné(s)" in French. The values are printed as they come: nothing here
    // checks that selected is at most total or that either is non-negative.
    return QString::number(selected) + QLatin1Char(' ') + of + QLatin1Char(' ') +
           QString::number(total) + QLatin1Char(' ') + chosen;
}

// Uses a switch instead of pick because the word order differs: English, French and Spanish put
// the verb before the number, German puts it at the end.
QString AppStrings::batchAnalyzePrs(qint64 count) const
{
    // QString::number writes plain digits without grouping, so 1234 stays "1234" in every
    // language. quotaLow is the method that groups digits by locale.
    const QString n = QString::number(count);
    switch (languageOf(languageCode)) {
    case Language::English:
        return QStringLiteral("Analyze ") + n + QStringLiteral(" PRs");
    case Language::French:
        return QStringLiteral("Analyser ") + n + QStringLiteral(" PRs");
    case Language::Spanish:
        return QStringLiteral("Analizar ") + n + QStringLiteral(" PRs");
    case Language::German:
        break;
    }
    // For a count of 5 this gives "5 PRs analysieren", against "Analyze 5 PRs" from the English
    // branch. The spaces sit inside the literals, so each branch has to carry its own.
    return n + QStringLiteral(" PRs analysieren");
}

// The number and noun are joined the same way in all four languages; only the noun depends on
// language and count.
QString AppStrings::fileCount(qint64 count) const
{
    const Language language = languageOf(languageCode);
    // Exactly 1 selects the singular, any other value the plural: German gives "1 Datei" and "3
    // Dateien", English "1 file" and "0 files". This two-way split is written for these four
    // languages; one with more plural forms, such as Polish, would not fit into it.
    const QString noun = count == 1
                             ? pick(language, QStringLiteral("Datei"), QStringLiteral("file"),
                                    QStringLiteral("fichier"), QStringLiteral("archivo"))
                             : pick(language, QStringLiteral("Dateien"), QStringLiteral("files"),
                                    QStringLiteral("fichiers"), QStringLiteral("archivos"));
    return QString::number(count) + QLatin1Char(' ') + noun;
}

// This text, like those of the other methods here without parameters, is not a field of the
// tables. A change of wording is made in this method, for all four languages side by side, and
// each call returns a new QString instead of a reference into the table.
QString AppStrings::commentReviewNeedsText() const
{
    return pick(languageOf(languageCode), QStringLiteral("Für einen Kommentar bitte Text eingeben"),
                QStringLiteral("Please write a comment first"),
                QStringLiteral("Veuillez d'abord écrire un commentaire"),
                QStringLiteral("Escribe primero un comentario"));
}

// Puts a translated "as" in front of an account name, for example "as demo" in English and "en
// tant que demo" in French.
QString AppStrings::postingAs(const QString &account) const
{
    // The space after the word is part of each translation, since nothing is inserted before the
    // account. A new translation without it would run straight into the name. The account is
    // appended unchanged, and no "@" is added.
    return pick(languageOf(languageCode), QStringLiteral("als "), QStringLiteral("as "),
                QStringLiteral("en tant que "), QStringLiteral("como ")) +
           account;
}

// Extends the fixed text loadingFileContext with progress figures, so the step keeps the same
// wording with and without numbers.
QString AppStrings::loadFileCtxFull(qint64 done, qint64 total) const
{
    // With 2 of 7 files done the English result is "Loading file context (2 / 7)". Brackets and
    // slash are the same in every language, which is why languageCode is not consulted. A total of
    // 0 is harmless here, as the figures are only printed and never divided.
    return loadingFileContext + QStringLiteral(" (") + QString::number(done) +
           QStringLiteral(" / ") + QString::number(total) + QLatin1Char(')');
}

// The three-day limit is part of the field's wording only. Nothing here measures any age, so the
// caller has to count by the same limit, and changing it means changing the text in all four
// tables.
QString AppStrings::urgentNoApproval(qint64 count) const
{
    // A count of 5 gives "5 without approval for >3 days". The field follows the number directly
    // and therefore starts in lower case in every table.
    return QString::number(count) + QLatin1Char(' ') + withoutApprovalOver3Days;
}

// A short button-like word, separate from the field openInBrowser, which names the browser as the
// target.
QString AppStrings::openAction() const
{
    return pick(languageOf(languageCode), QStringLiteral("Öffnen"), QStringLiteral("Open"),
                QStringLiteral("Ouvrir"), QStringLiteral("Abrir"));
}

// Describes a desktop notification for new review requests. The method only returns the wording
// and neither shows a notification nor knows whether notifications are on.
QString AppStrings::notifyNewRequests() const
{
    return pick(languageOf(languageCode),
                QStringLiteral("Desktop-Benachrichtigung bei neuen Review-Anfragen"),
                QStringLiteral("Desktop notification for new review requests"),
                QStringLiteral("Notification de bureau pour les nouvelles demandes de revue"),
                QStringLiteral("Notificación de escritorio para nuevas solicitudes de revisión"));
}

// German and English share the word "Team", but it is passed twice because pick selects by
// position; dropping the second one would not compile.
QString AppStrings::teamChip() const
{
    return pick(languageOf(languageCode), QStringLiteral("Team"), QStringLiteral("Team"),
                QStringLiteral("Équipe"), QStringLiteral("Equipo"));
}

// The French and Spanish texts use feminine plural forms, which fit "demandes" and "solicitudes",
// the nouns for requests in notifyNewRequests. If those nouns are replaced, this ending may have
// to change with them.
QString AppStrings::directOnly() const
{
    return pick(languageOf(languageCode), QStringLiteral("Nur direkt"),
                QStringLiteral("Direct only"), QStringLiteral("Directes seulement"),
                QStringLiteral("Solo directas"));
}

// Combines the remaining and total request counts with the time of renewal. The figures follow the
// interface language, while the time follows the time zone of the machine. The method decides
// nothing about when a quota counts as low; it formats whatever it is given.
QString AppStrings::quotaLow(qint64 remaining, qint64 limit, const QDateTime &resetsAt) const
{
    const Language language = languageOf(languageCode);
    // A locale is built from the interface language, not taken from the system, so that the digit
    // grouping matches the sentence around it. With the system default, an English text on a
    // German machine would show "4.500", which an English reader may take for four and a half.
    const QLocale locale(pick(language, QStringLiteral("de_DE"), QStringLiteral("en_US"),
                              QStringLiteral("fr_FR"), QStringLiteral("es_ES")));
    // The moment is converted to local time before formatting, or a value given in UTC would be
    // shown hours off: 12:05 UTC reads "14:05" on a machine two hours ahead. "HH" is the 24-hour
    // form with a leading zero. The date is not shown, so the text suits a renewal in the near
    // future. An invalid resetsAt formats as an empty text.
    const QString time = resetsAt.toLocalTime().toString(QStringLiteral("HH:mm"));
    // With 4500 of 5000 left this gives "4.500/5.000" for German and "4,500/5,000" for English.
    // The pair is joined here so that the four sentences below need just one placeholder for it.
    const QString figures = locale.toString(remaining) + QLatin1Char('/') + locale.toString(limit);
    switch (language) {
    case Language::English:
        // arg with two strings replaces %1 and %2 in a single pass, so inserted text is not
        // searched for placeholders again. Whole sentences with placeholders let a translation
        // move the parts freely, which joining with + would not.
        return QStringLiteral("GitHub quota: %1, renews at %2").arg(figures, time);
    case Language::French:
        return QStringLiteral("Quota GitHub : %1, renouvelé à %2").arg(figures, time);
    case Language::Spanish:
        return QStringLiteral("Cuota de GitHub: %1, se renueva a las %2").arg(figures, time);
    case Language::German:
        break;
    }
    // A translation must keep both placeholders: %1 takes the figures and %2 the time. They are
    // matched by number, so a sentence may name the time first as long as the numbers stay with
    // their meaning.
    return QStringLiteral("GitHub-Kontingent: %1, erneuert um %2").arg(figures, time);
}

// Explains that boards are not available on the connected server. Whether that is the case is for
// the caller to find out; this method performs no check.
QString AppStrings::boardUnsupported() const
{
    // "Projects v2" is the name of the GitHub feature and stays untranslated in all four texts, so
    // that a user can look it up under the same name in any interface language.
    return pick(
        languageOf(languageCode),
        QStringLiteral("Dieser GitHub-Server bietet keine Projekt-Boards (Projects v2)."),
        QStringLiteral("This GitHub server offers no project boards (Projects v2)."),
        QStringLiteral("Ce serveur GitHub n'offre pas de tableaux de projet (Projects v2)."),
        QStringLiteral("Este servidor de GitHub no ofrece tableros de proyecto (Projects v2)."));
}

} // namespace quillbay
