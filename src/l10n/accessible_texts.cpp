/*
 * Supplies short interface texts in German, English, French and Spanish and builds phrases from
 * them, such as a diff line, an author or an age. forCode picks one of four tables, which are
 * built on first use and then shared; the phrase methods read the languageCode of the table they
 * are called on to choose wording and word order. A further language needs a table, a branch in
 * forCode and a branch in the methods that test the code, or it gets their German wording.
 */
#include "l10n/accessible_texts.h"

namespace quillbay {

namespace {

// Also the table forCode falls back to, so it serves codes other than "de" as well.
const AccessibleTexts &germanTexts()
{
    // A function-local static is built once, on the first call, even when threads race for it;
    // returning a reference then costs no copy. Designated initializers must keep the order in
    // which the struct declares its members, and a member left out here compiles and silently
    // takes its default.
    static const AccessibleTexts texts{
        .languageCode = QStringLiteral("de"),
        .back = QStringLiteral("Zurück"),
        .clearSearch = QStringLiteral("Suche leeren"),
        .aiSwitch = QStringLiteral("KI-Analyse"),
        .showAiPanel = QStringLiteral("KI-Panel einblenden"),
        .hideAiPanel = QStringLiteral("KI-Panel ausblenden"),
        .clearAnalysis = QStringLiteral("Analyse löschen"),
        .analysisLanguage = QStringLiteral("Sprache der KI-Analyse"),
        .modelChoice = QStringLiteral("KI-Modell"),
        .reviewComment = QStringLiteral("Review-Kommentar"),
        .clearResults = QStringLiteral("Ergebnisse löschen"),
        .maxPrs = QStringLiteral("Höchstzahl der PRs"),
        .sortOrder = QStringLiteral("Sortierung"),
        .ciDetails = QStringLiteral("CI-Details öffnen"),
        .collapsed = QStringLiteral("eingeklappt"),
        .expanded = QStringLiteral("ausgeklappt"),
        .diffList = QStringLiteral("Diff"),
        .diffListHelp = QStringLiteral("F7 und Umschalt+F7: nächster und vorheriger "
                                       "Änderungsblock. C: Zeile kommentieren."),
        .inboxList = QStringLiteral("Pull Requests"),
        .batchList = QStringLiteral("Batch-Warteschlange"),
        .lineAdded = QStringLiteral("hinzugefügt"),
        .lineRemoved = QStringLiteral("entfernt"),
        .lineUnchanged = QStringLiteral("unverändert"),
        .hunk = QStringLiteral("Abschnitt"),
        .leftSide = QStringLiteral("Links"),
        .rightSide = QStringLiteral("Rechts"),
        .emptyCell = QStringLiteral("leer"),
        .fileAdded = QStringLiteral("neu"),
        .fileRemoved = QStringLiteral("gelöscht"),
        .fileRenamed = QStringLiteral("umbenannt"),
        .fileModified = QStringLiteral("geändert"),
        .fileViewed = QStringLiteral("geprüft"),
        .fileNotViewed = QStringLiteral("ungeprüft"),
        .draft = QStringLiteral("Entwurf"),
        .ciPassed = QStringLiteral("CI bestanden"),
        .ciFailed = QStringLiteral("CI fehlgeschlagen"),
        .ciPending = QStringLiteral("CI ausstehend"),
        .ciRunning = QStringLiteral("CI läuft"),
        .ciCancelled = QStringLiteral("CI abgebrochen"),
        .selected = QStringLiteral("ausgewählt"),
    };
    return texts;
}

// Lines and files share "added" and "removed" here but keep separate fields, because other tables
// need different words: German says "hinzugefügt" for a line and "neu" for a file.
const AccessibleTexts &englishTexts()
{
    static const AccessibleTexts texts{
        .languageCode = QStringLiteral("en"),
        .back = QStringLiteral("Back"),
        .clearSearch = QStringLiteral("Clear search"),
        .aiSwitch = QStringLiteral("AI analysis"),
        .showAiPanel = QStringLiteral("Show AI panel"),
        .hideAiPanel = QStringLiteral("Hide AI panel"),
        .clearAnalysis = QStringLiteral("Clear analysis"),
        .analysisLanguage = QStringLiteral("Language of the AI analysis"),
        .modelChoice = QStringLiteral("AI model"),
        .reviewComment = QStringLiteral("Review comment"),
        .clearResults = QStringLiteral("Clear results"),
        .maxPrs = QStringLiteral("Maximum number of PRs"),
        .sortOrder = QStringLiteral("Sort order"),
        .ciDetails = QStringLiteral("Open CI details"),
        .collapsed = QStringLiteral("collapsed"),
        .expanded = QStringLiteral("expanded"),
        .diffList = QStringLiteral("Diff"),
        .diffListHelp = QStringLiteral("F7 and Shift+F7: next and previous changed block. "
                                       "C: comment on the line."),
        .inboxList = QStringLiteral("Pull requests"),
        .batchList = QStringLiteral("Batch queue"),
        .lineAdded = QStringLiteral("added"),
        .lineRemoved = QStringLiteral("removed"),
        .lineUnchanged = QStringLiteral("unchanged"),
        .hunk = QStringLiteral("Hunk"),
        .leftSide = QStringLiteral("Left"),
        .rightSide = QStringLiteral("Right"),
        .emptyCell = QStringLiteral("empty"),
        .fileAdded = QStringLiteral("added"),
        .fileRemoved = QStringLiteral("removed"),
        .fileRenamed = QStringLiteral("renamed"),
        .fileModified = QStringLiteral("modified"),
        .fileViewed = QStringLiteral("reviewed"),
        .fileNotViewed = QStringLiteral("not reviewed"),
        .draft = QStringLiteral("draft"),
        .ciPassed = QStringLiteral("CI passed"),
        .ciFailed = QStringLiteral("CI failed"),
        .ciPending = QStringLiteral("CI pending"),
        .ciRunning = QStringLiteral("CI running"),
        .ciCancelled = QStringLiteral("CI cancelled"),
        .selected = QStringLiteral("selected"),
    };
    return texts;
}

// The line states are feminine to agree with "ligne" ("ajoutée"), the file states masculine to
// agree with "fichier" ("ajouté"), so the two groups cannot be swapped. The help text carries its
// own space before each colon, as lineEntry does for French.
const AccessibleTexts &frenchTexts()
{
    static const AccessibleTexts texts{
        .languageCode = QStringLiteral("fr"),
        .back = QStringLiteral("Retour"),
        .clearSearch = QStringLiteral("Effacer la recherche"),
        .aiSwitch = QStringLiteral("Analyse IA"),
        .showAiPanel = QStringLiteral("Afficher le panneau IA"),
        .hideAiPanel = QStringLiteral("Masquer le panneau IA"),
        .clearAnalysis = QStringLiteral("Effacer l'analyse"),
        .analysisLanguage = QStringLiteral("Langue de l'analyse IA"),
        .modelChoice = QStringLiteral("Modèle IA"),
        .reviewComment = QStringLiteral("Commentaire de révision"),
        .clearResults = QStringLiteral("Effacer les résultats"),
        .maxPrs = QStringLiteral("Nombre maximal de PRs"),
        .sortOrder = QStringLiteral("Ordre de tri"),
        .ciDetails = QStringLiteral("Ouvrir les détails CI"),
        .collapsed = QStringLiteral("replié"),
        .expanded = QStringLiteral("déplié"),
        .diffList = QStringLiteral("Diff"),
        .diffListHelp = QStringLiteral("F7 et Maj+F7 : bloc modifié suivant et précédent. "
                                       "C : commenter la ligne."),
        .inboxList = QStringLiteral("Pull requests"),
        .batchList = QStringLiteral("File d'attente du lot"),
        .lineAdded = QStringLiteral("ajoutée"),
        .lineRemoved = QStringLiteral("supprimée"),
        .lineUnchanged = QStringLiteral("inchangée"),
        .hunk = QStringLiteral("Bloc"),
        .leftSide = QStringLiteral("Gauche"),
        .rightSide = QStringLiteral("Droite"),
        .emptyCell = QStringLiteral("vide"),
        .fileAdded = QStringLiteral("ajouté"),
        .fileRemoved = QStringLiteral("supprimé"),
        .fileRenamed = QStringLiteral("renommé"),
        .fileModified = QStringLiteral("modifié"),
        .fileViewed = QStringLiteral("révisé"),
        .fileNotViewed = QStringLiteral("non révisé"),
        .draft = QStringLiteral("brouillon"),
        .ciPassed = QStringLiteral("CI réussie"),
        .ciFailed = QStringLiteral("CI échouée"),
        .ciPending = QStringLiteral("CI en attente"),
        .ciRunning = QStringLiteral("CI en cours"),
        .ciCancelled = QStringLiteral("CI annulée"),
        .selected = QStringLiteral("sélectionné"),
    };
    return texts;
}

// As in French, gender follows the noun: "añadida" for a line, "añadido" for a file, and "vacía"
// for a cell.
const AccessibleTexts &spanishTexts()
{
    static const AccessibleTexts texts{
        .languageCode = QStringLiteral("es"),
        .back = QStringLiteral("Volver"),
        .clearSearch = QStringLiteral("Borrar búsqueda"),
        .aiSwitch = QStringLiteral("Análisis IA"),
        .showAiPanel = QStringLiteral("Mostrar panel IA"),
        .hideAiPanel = QStringLiteral("Ocultar panel IA"),
        .clearAnalysis = QStringLiteral("Borrar análisis"),
        .analysisLanguage = QStringLiteral("Idioma del análisis IA"),
        .modelChoice = QStringLiteral("Modelo IA"),
        .reviewComment = QStringLiteral("Comentario de revisión"),
        .clearResults = QStringLiteral("Borrar resultados"),
        .maxPrs = QStringLiteral("Número máximo de PRs"),
        .sortOrder = QStringLiteral("Orden"),
        .ciDetails = QStringLiteral("Abrir detalles de CI"),
        .collapsed = QStringLiteral("plegado"),
        .expanded = QStringLiteral("desplegado"),
        .diffList = QStringLiteral("Diff"),
        .diffListHelp = QStringLiteral("F7 y Mayús+F7: bloque modificado siguiente y anterior. "
                                       "C: comentar la línea."),
        .inboxList = QStringLiteral("Pull requests"),
        .batchList = QStringLiteral("Cola del lote"),
        .lineAdded = QStringLiteral("añadida"),
        .lineRemoved = QStringLiteral("eliminada"),
        .lineUnchanged = QStringLiteral("sin cambios"),
        .hunk = QStringLiteral("Bloque"),
        .leftSide = QStringLiteral("Izquierda"),
        .rightSide = QStringLiteral("Derecha"),
        .emptyCell = QStringLiteral("vacía"),
        .fileAdded = QStringLiteral("añadido"),
        .fileRemoved = QStringLiteral("eliminado"),
        .fileRenamed = QStringLiteral("renombrado"),
        .fileModified = QStringLiteral("modificado"),
        .fileViewed = QStringLiteral("revisado"),
        .fileNotViewed = QStringLiteral("no revisado"),
        .draft = QStringLiteral("borrador"),
        .ciPassed = QStringLiteral("CI superada"),
        .ciFailed = QStringLiteral("CI fallida"),
        .ciPending = QStringLiteral("CI pendiente"),
        .ciRunning = QStringLiteral("CI en curso"),
        .ciCancelled = QStringLiteral("CI cancelada"),
        .selected = QStringLiteral("seleccionado"),
    };
    return texts;
}

// Exact, case-sensitive comparison with the code stored in the table, not with the code the caller
// gave forCode. A table chosen by fallback therefore counts as "de", and its phrases match its
// words.
bool isCode(const AccessibleTexts &texts, const char *code)
{
    return texts.languageCode == QLatin1String(code);
}

} // namespace

// Only the exact lower-case codes match: "en" gives English, while "EN", "en_US", an empty string
// and unknown codes give German. "de" needs no test of its own for that reason. The reference
// points to a static table, so it outlives the call and the code passed in.
const AccessibleTexts &AccessibleTexts::forCode(const QString &code)
{
    if (code == QLatin1String("en"))
        return englishTexts();
    if (code == QLatin1String("fr"))
        return frenchTexts();
    if (code == QLatin1String("es"))
        return spanishTexts();
    return germanTexts();
}

QString AccessibleTexts::lineEntry(const QString &lineLabel, std::optional<qint64> number,
                                   const QString &kind, const QString &text) const
{
    QString entry = lineLabel;
    // Tests whether a number is present, not its value: 0 would still be printed, while a missing
    // number gives "Line, added: " with no gap left behind.
    if (number)
        entry += QLatin1Char(' ') + QString::number(*number);
    // French sets a space before the colon.
    entry += QStringLiteral(", ") + kind +
             (isCode(*this, "fr") ? QStringLiteral(" : ") : QStringLiteral(": "));
    // The content goes last and unchanged; for an empty line the phrase ends after the colon and
    // its space.
    return entry + text;
}

// Takes its words from the line states, not the file states: in English, 3 and 0 give "3 added, 0
// removed". Zero counts stay in, and the numbers have no thousands separators.
QString AccessibleTexts::lineCounts(qint64 additions, qint64 deletions) const
{
    return QString::number(additions) + QLatin1Char(' ') + lineAdded + QStringLiteral(", ") +
           QString::number(deletions) + QLatin1Char(' ') + lineRemoved;
}

// Expects the bare name, because the "@" is added here: "mia" becomes "by @mia" in English. The
// name is not checked, so an empty one leaves "by @".
QString AccessibleTexts::byAuthor(const QString &author) const
{
    const QString name = QStringLiteral("@") + author;
    if (isCode(*this, "en"))
        return QStringLiteral("by ") + name;
    if (isCode(*this, "fr"))
        return QStringLiteral("par ") + name;
    // Authorship takes "de" in Spanish, while approvedBy uses "por" for the person who acted; the
    // two prepositions are not interchangeable.
    if (isCode(*this, "es"))
        return QStringLiteral("de ") + name;
    return QStringLiteral("von ") + name;
}

// Without a name the result is the state alone, "approved" in English; with "mia" it is "approved
// by @mia".
QString AccessibleTexts::approvedBy(const std::optional<QString> &name) const
{
    // German is the starting value and the branches below replace both parts together, so a code
    // without a branch still gets a matching pair.
    QString word = QStringLiteral("freigegeben");
    QString by = QStringLiteral(" von @");
    if (isCode(*this, "en")) {
        word = QStringLiteral("approved");
        by = QStringLiteral(" by @");
    } else if (isCode(*this, "fr")) {
        word = QStringLiteral("approuvé");
        by = QStringLiteral(" par @");
    } else if (isCode(*this, "es")) {
        word = QStringLiteral("aprobado");
        by = QStringLiteral(" por @");
    }
    // The joining part holds its own leading space and "@", so leaving it out with the name leaves
    // no stray characters. A name that is present but empty still counts as a name.
    return name ? word + by + *name : word;
}

// Gives the age in the largest unit that fits, rounded down: 90 minutes (5,400,000 ms) is "1 hour
// ago" and 47 hours is "1 day ago". Days are the largest unit, so 60 days stay "60 days ago".
QString AccessibleTexts::age(qint64 milliseconds) const
{
    constexpr qint64 minute = 60 * 1000LL;
    constexpr qint64 hour = 60 * minute;
    constexpr qint64 day = 24 * hour;
    // A negative age, as from a timestamp ahead of the local clock, counts as zero and reads "0
    // minutes ago".
    const qint64 ms = qMax<qint64>(0, milliseconds);
    // The values 0, 1 and 2 index the word arrays below, so each array must list minutes, hours
    // and days in this order.
    enum Unit { minutes, hours, days };
    // The limits belong to the larger unit: 3,600,000 ms is 1 hour, one millisecond less is 59
    // minutes. Hours and days therefore start at 1, and only minutes can be 0.
    const Unit unit = ms >= day ? days : ms >= hour ? hours : minutes;
    const qint64 count = unit == days ? ms / day : unit == hours ? ms / hour : ms / minute;
    // Only exactly 1 takes the singular; 0 goes with the plural.
    const bool one = count == 1;
    const QString n = QString::number(count);
    // English puts "ago" after the number, the other languages put their word before it, so each
    // branch builds the whole phrase.
    if (isCode(*this, "en")) {
        const char *words[] = {one ? "minute" : "minutes", one ? "hour" : "hours",
                               one ? "day" : "days"};
        return n + QLatin1Char(' ') + QLatin1String(words[unit]) + QStringLiteral(" ago");
    }
    if (isCode(*this, "fr")) {
        const char *words[] = {one ? "minute" : "minutes", one ? "heure" : "heures",
                               one ? "jour" : "jours"};
        return QStringLiteral("il y a ") + n + QLatin1Char(' ') + QLatin1String(words[unit]);
    }
    if (isCode(*this, "es")) {
        // QString and not char pointers as in the other branches: "día" is not ASCII, and
        // QLatin1String would turn the two UTF-8 bytes of "í" into two wrong characters.
        const QString words[] = {one ? QStringLiteral("minuto") : QStringLiteral("minutos"),
                                 one ? QStringLiteral("hora") : QStringLiteral("horas"),
                                 one ? QStringLiteral("día") : QStringLiteral("días")};
        return QStringLiteral("hace ") + n + QLatin1Char(' ') + words[unit];
    }
    // German dative plural after "vor": Minuten, Stunden, Tagen.
    const char *words[] = {one ? "Minute" : "Minuten", one ? "Stunde" : "Stunden",
                           one ? "Tag" : "Tagen"};
    return QStringLiteral("vor ") + n + QLatin1Char(' ') + QLatin1String(words[unit]);
}

} // namespace quillbay
