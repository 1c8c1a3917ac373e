/*
 * Assembles the prompts for a code review in four languages and reads the verdict and critical
 * findings back out of the model's answer. Small functions return single pieces of text, and the
 * builders join them: a prompt for the whole request, one for a single pass of a split review, and
 * one that merges the findings of the passes. The planner weighs the same pieces, so text added in
 * a builder alone would be missing from its estimate. The marker words in the format templates and
 * the functions that search an answer for them have to stay in step. Nothing is kept between calls
 * except constant texts.
 */
#include "state/analysis_prompt.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace quillbay {

namespace {

// The texts of one language. The instances below are filled by position and the fields are all
// strings, so a new or moved field has to be carried through all four languages; the compiler
// would not notice two swapped texts.
struct Templates
{
    // Must not contain a blank line: withPreface inserts after the first blank line of a prompt,
    // which is meant to be the one following this text.
    QString intro;
    QString files;
    QString truncated;
    QString diffLabel;
    QString fileLabel;
    // Names the three verdict markers on one line and leaves them untranslated, because
    // extractVerdict looks for these exact words and skips a line that holds more than one.
    QString format;
    // A part of a review in passes: findings only, each with its line; %1 part, %2 parts.
    QString passFormat;
    // The last pass of a review in passes; %1 the number of parts.
    QString mergeIntro;
};

// Builds the texts on the first call and hands out references that stay valid until the program
// ends. The comparison is exact, so a code such as EN or en-US falls through to German like an
// unknown one.
const Templates &templatesFor(const QString &language)
{
    static const Templates en{
        QStringLiteral(
            "You are a code reviewer. Respond exclusively in English. Mandatory: every finding "
            "must include file name + code snippet. Use the full file content as context — "
            "judge changes in the context of the whole file, not in isolation from the diff.\n"
            "IMPORTANT: Lines in the diff starting with \"-\" have been REMOVED and NO LONGER "
            "EXIST in the current file. Do NOT report findings for \"-\" lines. Only lines "
            "starting with \"+\" (added) or \" \" (unchanged context) still exist."),
        QStringLiteral("Changed files"),
        QStringLiteral("... (truncated)"),
        QStringLiteral("Changes (diff) — only \"+\" and \" \" lines still exist in the file:"),
        QStringLiteral("Current file content after the change (HEAD):"),
        QStringLiteral(
            "OUTPUT — exactly this format, no prose:\n`filename` — finding 🔴/🟡/🟢\n"
            "  `affected code snippet`\n\nRecommendation: [1 sentence referencing "
            "the most critical finding]\nVERDICT:APPROVE or VERDICT:REVIEW or "
            "VERDICT:REJECT"),
        QStringLiteral("OUTPUT — exactly this format, no prose:\n`filename:line` — finding "
                       "🔴/🟡/🟢\n  `affected code snippet`\n\nThis is part %1 of %2 of the "
                       "review: report only findings of these files, no recommendation, no "
                       "verdict."),
        QStringLiteral("You are a code reviewer. Respond exclusively in English. The pull "
                       "request below was reviewed in %1 parts; these are the findings of all "
                       "parts. Merge them into one review: drop duplicates, keep each finding's "
                       "`filename:line` and code snippet, most critical first.")};
    static const Templates de{
        QStringLiteral(
            "Du bist Code-Reviewer. Antworte ausschließlich auf Deutsch. Pflicht: Jeder Befund "
            "muss Dateiname + Code-Ausschnitt enthalten. Nutze den vollständigen Dateiinhalt "
            "als Kontext — beurteile Änderungen im Gesamtbild der Datei, nicht isoliert vom "
            "Diff.\nWICHTIG: Zeilen im Diff mit \"-\" am Anfang wurden ENTFERNT und existieren "
            "NICHT MEHR in der aktuellen Datei. Melde KEINE Befunde für \"-\"-Zeilen. Nur "
            "Zeilen mit \"+\" (hinzugefügt) oder \" \" (unverändert) sind noch vorhanden."),
        QStringLiteral("Geänderte Dateien"),
        QStringLiteral("... (abgeschnitten)"),
        QStringLiteral(
            "Änderungen (Diff) — nur \"+\" und \" \" Zeilen existieren noch in der Datei:"),
        QStringLiteral("Aktueller Dateiinhalt nach der Änderung (HEAD):"),
        QStringLiteral("AUSGABE — nur dieses Format, kein Fließtext:\n`dateiname` — Befund "
                       "🔴/🟡/🟢\n  `betroffener Code-Ausschnitt`\n\nEmpfehlung: [1 Satz mit "
                       "Verweis auf den kritischsten Befund]\nVERDICT:APPROVE oder "
                       "VERDICT:REVIEW oder VERDICT:REJECT"),
        QStringLiteral("AUSGABE — nur dieses Format, kein Fließtext:\n`dateiname:zeile` — "
                       "Befund 🔴/🟡/🟢\n  `betroffener Code-Ausschnitt`\n\nDies ist Teil %1 "
                       "von %2 des Reviews: melde nur Befunde dieser Dateien, keine Empfehlung, "
                       "kein Verdict."),
        QStringLiteral("Du bist Code-Reviewer. Antworte ausschließlich auf Deutsch. Der PR "
                       "unten wurde in %1 Teilen geprüft; dies sind die Befunde aller Teile. "
                       "Fasse sie zu einem Review zusammen: entferne Doppeltes, behalte bei "
                       "jedem Befund `dateiname:zeile` und Code-Ausschnitt, Kritischstes "
                       "zuerst.")};
    static const Templates fr{
        QStringLiteral(
            "Tu es reviewer de code. Réponds exclusivement en français. Obligatoire: chaque "
            "constat doit contenir le nom de fichier + extrait de code. Utilise le contenu "
            "complet du fichier comme contexte — juge les modifications dans le contexte global "
            "du fichier.\nIMPORTANT: Les lignes du diff commençant par \"-\" ont été SUPPRIMÉES "
            "et N'EXISTENT PLUS dans le fichier actuel. Ne rapporte AUCUN constat pour les "
            "lignes \"-\". Seules les lignes \"+\" (ajoutées) ou \" \" (contexte inchangé) "
            "existent encore."),
        QStringLiteral("Fichiers modifiés"),
        QStringLiteral("... (tronqué)"),
        QStringLiteral("Modifications (diff) — seules les lignes \"+\" et \" \" existent encore "
                       "dans le fichier:"),
        QStringLiteral("Contenu actuel du fichier après modification (HEAD):"),
        QStringLiteral(
            "RÉPONSE — uniquement ce format, sans texte courant:\n`fichier` — "
            "constat 🔴/🟡/🟢\n  `extrait de code concerné`\n\nRecommandation: [1 "
            "phrase avec référence au constat le plus critique]\nVERDICT:APPROVE ou "
            "VERDICT:REVIEW ou VERDICT:REJECT"),
        QStringLiteral(
            "RÉPONSE — uniquement ce format, sans texte courant:\n`fichier:ligne` — "
            "constat 🔴/🟡/🟢\n  `extrait de code concerné`\n\nCeci est la partie "
            "%1 sur %2 de la revue: rapporte seulement les constats de ces fichiers, "
            "sans recommandation ni verdict."),
        QStringLiteral("Tu es reviewer de code. Réponds exclusivement en français. La PR "
                       "ci-dessous a été revue en %1 parties; voici les constats de toutes les "
                       "parties. Fusionne-les en une revue: supprime les doublons, garde pour "
                       "chaque constat `fichier:ligne` et l'extrait de code, le plus critique "
                       "d'abord.")};
    static const Templates es{
        QStringLiteral(
            "Eres revisor de código. Responde exclusivamente en español. Obligatorio: cada "
            "hallazgo debe incluir nombre de archivo + fragmento de código. Usa el contenido "
            "completo del archivo como contexto — juzga los cambios en el contexto global del "
            "archivo.\nIMPORTANTE: Las líneas del diff que comienzan con \"-\" han sido "
            "ELIMINADAS y YA NO EXISTEN en el archivo actual. NO reportes hallazgos para líneas "
            "\"-\". Solo las líneas con \"+\" (añadidas) o \" \" (contexto sin cambios) aún "
            "existen."),
        QStringLiteral("Archivos modificados"),
        QStringLiteral("... (truncado)"),
        QStringLiteral("Cambios (diff) — solo las líneas \"+\" y \" \" existen aún en el archivo:"),
        QStringLiteral("Contenido actual del archivo tras el cambio (HEAD):"),
        QStringLiteral(
            "SALIDA — solo este formato, sin texto corrido:\n`archivo` — hallazgo "
            "🔴/🟡/🟢\n  `fragmento de código afectado`\n\nRecomendación: [1 oración "
            "con referencia al hallazgo más crítico]\nVERDICT:APPROVE o "
            "VERDICT:REVIEW o VERDICT:REJECT"),
        QStringLiteral("SALIDA — solo este formato, sin texto corrido:\n`archivo:línea` — "
                       "hallazgo 🔴/🟡/🟢\n  `fragmento de código afectado`\n\nEsta es la "
                       "parte %1 de %2 de la revisión: informa solo hallazgos de estos "
                       "archivos, sin recomendación ni veredicto."),
        QStringLiteral("Eres revisor de código. Responde exclusivamente en español. El PR de "
                       "abajo se revisó en %1 partes; estos son los hallazgos de todas las "
                       "partes. Únelos en una revisión: elimina duplicados, conserva en cada "
                       "hallazgo `archivo:línea` y el fragmento de código, lo más crítico "
                       "primero.")};
    if (language == QLatin1String("en"))
        return en;
    if (language == QLatin1String("fr"))
        return fr;
    if (language == QLatin1String("es"))
        return es;
    return de;
}

QString diffLineText(const PrDiffLine &line)
{
    switch (line.type()) {
    case DiffLineType::hunkHeader:
        return line.content();
    case DiffLineType::add:
        return QLatin1Char('+') + line.content();
    case DiffLineType::remove:
        return QLatin1Char('-') + line.content();
    case DiffLineType::context:
        break;
    }
    return QLatin1Char(' ') + line.content();
}

// "\ No newline at end of file" is a note about the line before it, not a line of the file.
bool isNoNewlineMarker(const PrDiffLine &line)
{
    // Goes by the missing line numbers, not by the text, so a source line that happens to contain
    // the same words is still treated as code.
    return line.type() == DiffLineType::context && !line.oldLine() && !line.newLine();
}

// Zero-based indexes for extractFileContext: an added line with new number 42 gives 41. A line
// without a new number falls back to its old one, and without either to index 0. An old number can
// lie past the end of the new content, which is why the receiver clamps.
QList<int> changedLineIndexes(const PrFile &file)
{
    QList<int> indexes;
    for (const PrDiffLine &line : file.lines())
        if (line.type() == DiffLineType::add || line.type() == DiffLineType::remove)
            indexes.append(line.newLine().value_or(line.oldLine().value_or(1)) - 1);
    return indexes;
}

// The first count units, one less when that would split a surrogate pair.
QString leftWhole(const QString &text, int count)
{
    // Cutting an "a" followed by an emoji at 2 would keep half of the emoji, so the count drops to
    // 1 and only the "a" remains. A count at or beyond the text's length needs no check.
    if (count < text.size() && count > 0 && text.at(count - 1).isHighSurrogate())
        --count;
    return text.left(count);
}

// Marks a cut in file content and is the same in every language, unlike the translated text
// compose puts at a cut in the diff.
const QString truncatedMarker = QStringLiteral("\n… (truncated)");

QString omittedBefore(int start)
{
    return start >= 1 ? QStringLiteral("… (lines 1–%1 omitted)\n").arg(start) : QString();
}

// Opens a context block and closes both kinds of block; the diff block has its own opening with
// the language tag.
const QString fence = QStringLiteral("```\n");

} // namespace

// The marker becomes an empty string and so adds nothing to the prompt or to the planner's sums.
// Builders and planner both go through here, which keeps the weighed text and the sent text the
// same.
QString AnalysisPrompt::diffLine(const PrDiffLine &line)
{
    return isNoNewlineMarker(line) ? QString() : diffLineText(line) + QLatin1Char('\n');
}

QString AnalysisPrompt::fileHeader(const PrFile &file)
{
    return QStringLiteral("─── ") + file.filename() + QStringLiteral(" [") + file.status() +
           QStringLiteral("] ───\n");
}

QString AnalysisPrompt::diffOpening(const QString &language)
{
    return templatesFor(language).diffLabel + QLatin1Char('\n') + QStringLiteral("```diff\n");
}

QString AnalysisPrompt::diffClosing()
{
    return fence;
}

QString AnalysisPrompt::fileListEntry(const PrFile &file)
{
    return QLatin1Char('`') + file.filename() + QLatin1Char('`');
}

// The line break after the context puts the closing fence on a line of its own even when the
// content does not end with one.
QString AnalysisPrompt::contextSection(const QString &context, const QString &language)
{
    return templatesFor(language).fileLabel + QLatin1Char('\n') + fence + context +
           QLatin1Char('\n') + fence;
}

QString AnalysisPrompt::contextOf(const PrFile &file, const QString &content)
{
    return extractFileContext(content, changedLineIndexes(file));
}

// The totals run over all files while the list names only the given ones, so a pass still shows
// the size of the whole request. An empty list drops the label as well, which the planner uses to
// weigh the header without its list.
QString AnalysisPrompt::requestHeader(const ReviewRequest &pr, const QList<PrFile> &all,
                                      const QList<PrFile> &listed, const QString &language)
{
    const Templates &texts = templatesFor(language);
    qint64 additions = 0;
    qint64 deletions = 0;
    for (const PrFile &file : all) {
        additions += file.additions();
        deletions += file.deletions();
    }
    QStringList paths;
    paths.reserve(listed.size());
    for (const PrFile &file : listed)
        paths.append(fileListEntry(file));

    QString header = texts.intro + QStringLiteral("\n\n");
    header += requestLines(pr, additions, deletions);
    if (!listed.isEmpty())
        header += texts.files + QStringLiteral(": ") + paths.join(QStringLiteral(" · ")) +
                  QLatin1Char('\n');
    header += QLatin1Char('\n');
    return header;
}

QString AnalysisPrompt::requestLines(const ReviewRequest &pr, qint64 additions, qint64 deletions)
{
    return QStringLiteral("PR: ") + pr.title() + QLatin1Char('\n') + QStringLiteral("Repo: ") +
           pr.repo() + QStringLiteral(" · @") + pr.author() + QStringLiteral(" · +") +
           QString::number(additions) + QStringLiteral("/-") + QString::number(deletions) +
           QLatin1Char('\n');
}

QString AnalysisPrompt::formatRules(const QString &language)
{
    return templatesFor(language).format + QLatin1Char('\n');
}

// The first arg call fills %1 and the second %2. Both are numbers, so the first value cannot bring
// in a new placeholder.
QString AnalysisPrompt::passRules(const QString &language, int pass, int passes)
{
    return templatesFor(language).passFormat.arg(pass).arg(passes) + QLatin1Char('\n');
}

QString AnalysisPrompt::build(const ReviewRequest &pr, const QList<PrFile> &files,
                              const QHash<QString, QString> &contents, const QString &language)
{
    // The two budgets are separate: a long diff does not eat into the room for file contents.
    return compose(pr, files, contents, language, diffBudget, contextBudget);
}

QString AnalysisPrompt::buildWhole(const ReviewRequest &pr, const QList<PrFile> &files,
                                   const QHash<QString, QString> &contents, const QString &language)
{
    constexpr qsizetype unbounded = std::numeric_limits<qsizetype>::max();
    return compose(pr, files, contents, language, unbounded, unbounded);
}

// Writes each file as header, diff and context, in that order. The limits are shared by all files
// and count only diff lines and context text; headers, labels, fences and rules come on top.
QString AnalysisPrompt::compose(const ReviewRequest &pr, const QList<PrFile> &files,
                                const QHash<QString, QString> &contents, const QString &language,
                                qsizetype diffLimit, qsizetype contextLimit)
{
    const Templates &texts = templatesFor(language);
    QString prompt = requestHeader(pr, files, files, language);
    qsizetype diffLeft = diffLimit;
    qsizetype contextLeft = contextLimit;
    for (const PrFile &file : files) {
        prompt += fileHeader(file);
        if (!file.lines().isEmpty() && diffLeft > 0) {
            prompt += diffOpening(language);
            for (const PrDiffLine &line : file.lines()) {
                const QString text = diffLine(line);
                // The limit is applied between lines. With 10 characters left, a line of 10 still
                // goes in and one of 11 is replaced by the truncation note. Setting the rest to 0
                // keeps shorter lines of later files from slipping in after the gap.
                if (diffLeft - text.size() < 0) {
                    prompt += texts.truncated + QLatin1Char('\n');
                    diffLeft = 0;
                    break;
                }
                prompt += text;
                diffLeft -= text.size();
            }
            // Reached after a cut as well, since the break leaves only the line loop; otherwise
            // the following files would end up inside the open block.
            prompt += fence;
        }
        const QString content = contents.value(file.filename());
        if (!content.isEmpty() && contextLeft > 0) {
            const QString context = contextOf(file, content);
            // A context goes in whole or not at all, and the first one that is too long ends the
            // contexts for all files after it. With 1000 left and sizes of 600, 500 and 100, only
            // the first is included.
            if (context.size() <= contextLeft) {
                prompt += contextSection(context, language);
                contextLeft -= context.size();
            } else {
                contextLeft = 0; // later files keep their header only
            }
        }
        prompt += QLatin1Char('\n');
    }
    prompt += formatRules(language);
    return prompt;
}

// Applies no limit of its own, so the parts have to come from a plan that weighed them. Each
// part's file is an index into files, and its range [first, end) must lie within that file's
// lines.
QString AnalysisPrompt::buildPass(const ReviewRequest &pr, const QList<PrFile> &files,
                                  const QList<PassPart> &parts, const QString &language, int pass,
                                  int passes)
{
    QList<PrFile> listed;
    // Consecutive parts of one file are listed once, which fits the order in which the planner
    // emits chunks.
    for (const PassPart &part : parts)
        if (listed.isEmpty() || listed.constLast().filename() != files[part.file].filename())
            listed.append(files[part.file]);
    QString prompt = requestHeader(pr, files, listed, language);
    for (const PassPart &part : parts) {
        const PrFile &file = files[part.file];
        prompt += fileHeader(file);
        // A file without diff lines arrives with an empty range; it keeps its header but gets no
        // empty diff block.
        if (part.end > part.first) {
            prompt += diffOpening(language);
            for (int i = part.first; i < part.end; ++i)
                prompt += diffLine(file.lines()[i]);
            prompt += fence;
        }
        if (!part.context.isEmpty())
            prompt += contextSection(part.context, language);
        prompt += QLatin1Char('\n');
    }
    prompt += passRules(language, pass, passes);
    return prompt;
}

// Sends the findings in place of the diff and ends with the full format rules. The passes were
// told to give no recommendation and no verdict, so this request is the one that asks for them.
QString AnalysisPrompt::buildMerge(const ReviewRequest &pr, const QList<PrFile> &files,
                                   const QString &findings, const QString &language, int passes)
{
    qint64 additions = 0;
    qint64 deletions = 0;
    for (const PrFile &file : files) {
        additions += file.additions();
        deletions += file.deletions();
    }
    return mergeFrame(language, passes) + requestLines(pr, additions, deletions) +
           QLatin1Char('\n') + findings + QLatin1Char('\n') + formatRules(language);
}

// Ends with the blank line that withPreface looks for, so a follow-up section can be put into a
// merge prompt too.
QString AnalysisPrompt::mergeFrame(const QString &language, int passes)
{
    return templatesFor(language).mergeIntro.arg(passes) + QStringLiteral("\n\n");
}

// Tells the model that the diff covers only the changes since an earlier commit, named by its
// first 7 characters. Findings that are empty or only white space leave out their label and block.
// The closing blank line separates the section from the request lines that follow once withPreface
// has inserted it.
QString AnalysisPrompt::sinceSection(const QString &language, const QString &fromHead,
                                     const QString &findings)
{
    struct SinceTexts
    {
        QString changesOnly; // %1: the earlier head, shortened
        QString findings;
    };
    static const SinceTexts de{
        QStringLiteral("Folgeprüfung: Der Diff unten zeigt nur die Änderungen seit Commit %1, "
                       "dem zuletzt geprüften Stand. Prüfe nur diese Änderungen und ob sie die "
                       "vorigen Befunde beheben."),
        QStringLiteral("Befunde der vorigen Analyse:")};
    static const SinceTexts en{
        QStringLiteral("Follow-up review: the diff below shows only the changes since commit "
                       "%1, the state reviewed last. Review only these changes and whether they "
                       "resolve the earlier findings."),
        QStringLiteral("Findings of the previous analysis:")};
    static const SinceTexts fr{
        QStringLiteral("Revue de suivi : le diff ci-dessous ne montre que les modifications "
                       "depuis le commit %1, le dernier état revu. Revois uniquement ces "
                       "modifications et vérifie si elles corrigent les constats précédents."),
        QStringLiteral("Constats de l'analyse précédente :")};
    static const SinceTexts es{
        QStringLiteral("Revisión de seguimiento: el diff de abajo muestra solo los cambios "
                       "desde el commit %1, el último estado revisado. Revisa solo estos "
                       "cambios y si resuelven los hallazgos anteriores."),
        QStringLiteral("Hallazgos del análisis anterior:")};
    // Has to fall back the same way as templatesFor, or a prompt would mix two languages.
    const SinceTexts &texts = language == QLatin1String("en")   ? en
                              : language == QLatin1String("fr") ? fr
                              : language == QLatin1String("es") ? es
                                                                : de;
    QString section = texts.changesOnly.arg(fromHead.left(7)) + QLatin1Char('\n');
    if (!findings.trimmed().isEmpty())
        section += texts.findings + QLatin1Char('\n') + fence + findings.trimmed() +
                   QLatin1Char('\n') + fence;
    return section + QLatin1Char('\n');
}

// Puts the section between the intro and the request lines: "intro", blank line, "PR: x" becomes
// "intro", blank line, section, "PR: x". The 2 steps over both line breaks. A prompt without a
// blank line gets the section in front.
QString AnalysisPrompt::withPreface(const QString &prompt, const QString &section)
{
    if (section.isEmpty())
        return prompt;
    const qsizetype paragraphEnd = prompt.indexOf(QStringLiteral("\n\n"));
    if (paragraphEnd < 0)
        return section + prompt;
    QString withSection = prompt;
    withSection.insert(paragraphEnd + 2, section);
    return withSection;
}

QString AnalysisPrompt::extractFileContext(const QString &content, const QList<int> &changedLines)
{
    if (content.size() <= contextPerFile)
        return content;
    const QStringList lines = content.split(QLatin1Char('\n'));
    // Has to come before the search for the lowest and highest line, whose results must not be
    // dereferenced for an empty list. Without changes the beginning of the file is used.
    if (changedLines.isEmpty())
        return leftWhole(content, contextPerFile) + truncatedMarker;

    const int last = int(lines.size()) - 1;
    const auto [lowest, highest] = std::minmax_element(changedLines.begin(), changedLines.end());
    // The clamp covers a change near the top, where 10 - 60 becomes 0, and an index beyond the
    // content, which becomes the last line.
    const int start = std::clamp(*lowest - 60, 0, last);
    const int end = std::clamp(*highest + 60, 0, last);
    const QString window = lines.mid(start, end - start + 1).join(QLatin1Char('\n'));
    // The cut falls on a character, not on a line end, so the closing note gives no line numbers.
    // The limit applies to the window alone; both notes are added to it.
    if (window.size() > contextPerFile)
        return omittedBefore(start) + leftWhole(window, contextPerFile) + truncatedMarker;
    QString result = omittedBefore(start) + window;
    if (end < last)
        result += QStringLiteral("\n… (lines %1–%2 omitted)").arg(end + 2).arg(lines.size());
    return result;
}

// Searches the answer line by line and accepts a marker anywhere in a line, in upper or lower
// case, so bold markup around it does no harm. A space after the colon does not match, and without
// a match the result is none.
AnalysisVerdict AnalysisPrompt::extractVerdict(const QString &text)
{
    static const QString approve = QStringLiteral("VERDICT:APPROVE");
    static const QString reject = QStringLiteral("VERDICT:REJECT");
    static const QString review = QStringLiteral("VERDICT:REVIEW");
    static const QString marker = QStringLiteral("VERDICT:");
    bool approves = false;
    bool rejects = false;
    bool reviews = false;
    // Kept in a variable of its own because the line views below point into it.
    const QString upper = text.toUpper();
    for (const QStringView line : QStringView(upper).split(QLatin1Char('\n'))) {
        if (line.count(marker) > 1)
            continue; // an echo of the format line names every marker
        approves = approves || line.contains(approve);
        rejects = rejects || line.contains(reject);
        reviews = reviews || line.contains(review);
    }
    if (approves)
        return AnalysisVerdict::approve;
    if (rejects)
        return AnalysisVerdict::reject;
    if (reviews)
        return AnalysisVerdict::review;
    return AnalysisVerdict::none;
}

// Counts a red mark only on a line that has neither of the other two, so a repeated format line
// with all three is not taken for a finding.
bool AnalysisPrompt::namesCriticalFinding(QStringView text)
{
    static const QString critical = QStringLiteral("🔴");
    static const QString warning = QStringLiteral("🟡");
    static const QString fine = QStringLiteral("🟢");
    for (const QStringView line : text.split(QLatin1Char('\n'))) {
        if (!line.contains(critical))
            continue;
        // The 1 stands for the red mark found above; repeats of the same mark on a line do not
        // raise the count.
        const int marks = 1 + int(line.contains(warning)) + int(line.contains(fine));
        if (marks == 1)
            return true;
    }
    return false;
}

// Strips the marker from the text meant for reading, with a line break on either side if there is
// one. Any letters after the colon match, not just the three known verdicts. Works on a copy,
// since remove changes the string in place.
QString AnalysisPrompt::removeVerdictMarkers(const QString &text)
{
    static const QRegularExpression markers(QStringLiteral("\\n?VERDICT:[A-Z]+\\n?"),
                                            QRegularExpression::CaseInsensitiveOption);
    return QString(text).remove(markers).trimmed();
}

} // namespace quillbay
