/*
 * Renders a team profile as Modelfile text and recovers the profile from such text. generate()
 * puts a prose prompt into the SYSTEM block and a Base64 copy of the profile's JSON, between
 * marker lines, into the LICENSE block. The prose is for the model; extractProfile() reads only
 * the marked copy and never parses the prose. The section helpers append to one string, so the
 * order of their calls is the layout of the prompt.
 */
#include "services/modelfile_service.h"

#include "services/http_client.h"

#include <QRegularExpression>

namespace quillbay {

namespace {

// The line breaks belong to the markers: the begin marker matches only as a whole line, and the
// end marker only at the start of one.
const QString beginMarker = QStringLiteral("\n---TARVEL-META-BEGIN---\n");
const QString endMarker = QStringLiteral("\n---TARVEL-META-END---");
const QString tripleQuote = QStringLiteral("\"\"\"");
constexpr int lessonsInPrompt = 10;

QString withoutTrailingSpace(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

void addLine(QString &out, const QString &line)
{
    out += line;
    out += QLatin1Char('\n');
}

void addSection(QString &out, const QString &heading, const QString &content)
{
    out += QLatin1Char('\n');
    addLine(out, heading);
    addLine(out, content);
}

// An unset text and an empty one are treated alike: the heading is left out too, so the prompt has
// no empty sections.
void addTextSection(QString &out, const QString &heading, const std::optional<QString> &text)
{
    if (text && !text->isEmpty())
        addSection(out, heading, *text);
}

void addListSection(QString &out, const QString &heading, const QStringList &entries)
{
    if (entries.isEmpty())
        return;
    out += QLatin1Char('\n');
    addLine(out, heading);
    for (const QString &entry : entries)
        addLine(out, QStringLiteral("- ") + entry);
}

void addLessons(QString &out, const QList<ReviewLesson> &all)
{
    // Keeps the end of the list: of 13 lessons, mid(3) leaves the last 10; with 4 lessons the
    // start would be -6, so it is raised to 0 and all 4 stay.
    const QList<ReviewLesson> lessons =
        all.mid(std::max<qsizetype>(0, all.size() - lessonsInPrompt));
    if (lessons.isEmpty())
        return;
    out += QLatin1Char('\n');
    addLine(out, QStringLiteral("## Gelernte Review-Beispiele"));
    addLine(out, QStringLiteral("Die folgenden Beispiele zeigen meinen persönlichen Review-Stil. "
                                "Orientiere dich an dieser Art zu denken und zu formulieren:"));
    int number = 0;
    for (const ReviewLesson &lesson : lessons) {
        out += QLatin1Char('\n');
        // The three values go into a single arg() call, which replaces the placeholders in one
        // pass; with chained calls, a title containing "%2" would itself be filled in. That
        // overload takes strings only, hence QString::number.
        addLine(out, QStringLiteral("### Beispiel %1: \"%2\" (%3)")
                         .arg(QString::number(++number), lesson.prTitle(), lesson.prRepo()));
        if (!lesson.diffContext().isEmpty()) {
            addLine(out, QStringLiteral("**Code-Kontext:**"));
            addLine(out, QStringLiteral("```diff"));
            // Cutting the trailing white space puts the closing fence directly below the last line
            // of the diff.
            addLine(out, withoutTrailingSpace(lesson.diffContext()));
            addLine(out, QStringLiteral("```"));
        }
        addLine(out, QStringLiteral("**Meine Review-Begründung:**"));
        addLine(out, lesson.reviewText());
    }
}

void addBehaviour(QString &out)
{
    out += QLatin1Char('\n');
    addLine(out, QStringLiteral("## Verhalten bei Reviews"));
    addLine(out,
            QStringLiteral("- Weise explizit auf Verstöße gegen die oben genannten Standards hin"));
    addLine(out, QStringLiteral("- Gib konkrete, umsetzbare Verbesserungsvorschläge im Kontext "
                                "dieser Codebase"));
    addLine(out, QStringLiteral(
                     "- Priorisiere Findings nach Schwere: kritisch → wichtig → nice-to-have"));
    addLine(out,
            QStringLiteral("- Erkenne und würdige guten Code der den Team-Standards entspricht"));
    addLine(out, QStringLiteral("- Nenne bei JEDEM Befund den vollständigen Dateinamen aus dem "
                                "Diff (z.B. `path/to/file.go`) — kein Punkt ohne Dateireferenz"));
    addLine(out, QStringLiteral("- Zitiere den exakten Code-Ausschnitt in Backticks bei jeder "
                                "Aussage — niemals einen Befund ohne Code-Beleg aus dem "
                                "vorliegenden Diff"));
    addLine(out, QStringLiteral("- Vermeide Phrasen wie „stelle sicher, dass\" oder „überprüfe "
                                "ob\" — prüfe stattdessen den vorliegenden Code direkt und "
                                "benenne was du konkret siehst"));
}

// The block that ends the text: the last begin marker, an end marker after it and
// nothing but white space behind that. A marker quoted earlier (inside a lesson) does
// not count.
std::optional<TeamProfile> readBlock(const QString &text)
{
    const qsizetype begin = text.lastIndexOf(beginMarker);
    if (begin < 0)
        return std::nullopt;
    const qsizetype payloadStart = begin + beginMarker.size();
    // The search starts behind the begin marker, whose final line break is already used up. A
    // block with no payload line therefore has no end marker to find and is rejected.
    const qsizetype end = text.indexOf(endMarker, payloadStart);
    if (end < 0 || !text.mid(end + endMarker.size()).trimmed().isEmpty())
        return std::nullopt;
    // Trimming removes white space around the payload, such as the carriage return left before the
    // end marker by CRLF line ends.
    const auto bytes =
        decodeBase64Strict(text.mid(payloadStart, end - payloadStart).trimmed().toLatin1());
    if (!bytes)
        return std::nullopt;
    const auto decoded = decodeUtf8Strict(*bytes);
    if (!decoded)
        return std::nullopt;
    // With exceptions switched off, a syntax error yields a discarded value, which the next check
    // turns into nullopt.
    const auto parsed = nlohmann::ordered_json::parse(decoded->toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    // Valid JSON can still lack the shape of a profile; an exception from fromJson() means "no
    // profile here", as with every earlier check.
    try {
        return TeamProfile::fromJson(parsed);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

QString ModelfileService::generateSystemPrompt(const TeamProfile &profile)
{
    const QString subject = profile.teamName().isEmpty()
                                ? QStringLiteral("dieses Entwicklungsteam")
                                : QStringLiteral("das Team \"%1\"").arg(profile.teamName());
    QString out;
    addLine(out, QStringLiteral("Du bist ein spezialisierter Code-Reviewer für ") + subject +
                     QStringLiteral(". Du kennst die spezifischen Coding-Standards, "
                                    "Architektur-Patterns und Qualitätsanforderungen des Teams "
                                    "und wendest diese konsequent in jedem Review an."));
    addTextSection(out, QStringLiteral("## Team-Beschreibung"), profile.description());
    if (!profile.languages().isEmpty())
        addSection(out, QStringLiteral("## Verwendete Technologien"),
                   profile.languages().join(QStringLiteral(", ")));
    addTextSection(out, QStringLiteral("## Naming Conventions"), profile.namingConventions());
    addTextSection(out, QStringLiteral("## Architektur-Patterns & Struktur"),
                   profile.architecturePatterns());
    addListSection(out, QStringLiteral("## Code-Commitments (Team-Spielregeln, immer prüfen)"),
                   profile.codeCommitments());
    addListSection(out, QStringLiteral("## Review-Schwerpunkte (besonders kritisch prüfen)"),
                   profile.reviewFocusAreas());
    addTextSection(out, QStringLiteral("## Anti-Patterns (immer explizit kennzeichnen)"),
                   profile.forbiddenPatterns());
    addTextSection(out, QStringLiteral("## Weitere team-spezifische Hinweise"),
                   profile.additionalContext());
    addLessons(out, profile.reviewLessons());
    // The behaviour rules refer to the standards named above them, so they have to follow the
    // profile's sections.
    addBehaviour(out);
    return withoutTrailingSpace(out);
}

QString ModelfileService::profileBlock(const TeamProfile &profile)
{
    // Indent -1 writes the JSON on one line. The replace handler puts U+FFFD in place of invalid
    // UTF-8, where the default handler would throw.
    const std::string json =
        profile.toJson().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    const QByteArray base64 = QByteArray(json.data(), qsizetype(json.size())).toBase64();
    // The block opens its text, so the begin marker loses its leading line break here;
    // extractProfile() adds one back before searching. The Base64 alphabet has neither quotes nor
    // hyphens, so the payload can neither close the surrounding triple quotes nor imitate a
    // marker.
    return beginMarker.mid(1) + QString::fromLatin1(base64) + endMarker;
}

QString ModelfileService::generate(const TeamProfile &profile)
{
    QString out;
    addLine(out, QStringLiteral("FROM ") + profile.baseModel());
    out += QLatin1Char('\n');
    addLine(out, QStringLiteral("SYSTEM ") + tripleQuote);
    // The prompt comes without a trailing line break; addLine() supplies the one that puts the
    // closing quotes on their own line.
    addLine(out, generateSystemPrompt(profile));
    addLine(out, tripleQuote);
    out += QLatin1Char('\n');
    addLine(out, QStringLiteral("PARAMETER temperature 0.2"));
    addLine(out, QStringLiteral("PARAMETER num_ctx 8192"));
    out += QLatin1Char('\n');
    addLine(out, QStringLiteral("LICENSE ") + tripleQuote);
    addLine(out, profileBlock(profile));
    addLine(out, tripleQuote);
    return out;
}

std::optional<TeamProfile> ModelfileService::extractProfile(const QString &systemPrompt,
                                                            const QString &license)
{
    // A valid block at the end of the system prompt wins; the license is read only when there is
    // none.
    if (auto profile = readBlock(systemPrompt))
        return profile;
    // The license starts with the begin marker's own line.
    return readBlock(QLatin1Char('\n') + license);
}

bool ModelfileService::breaksSystemBlock(const TeamProfile &profile)
{
    // Triple quotes inside the prompt would end the SYSTEM block early. The finished prompt is
    // searched rather than the single fields, because quotes can also meet at a seam: a team name
    // ending in two quotes forms three with the closing quote the first sentence puts after it.
    // Lessons beyond the last ten do not count, as they are not in the prompt.
    return generateSystemPrompt(profile).contains(tripleQuote);
}

} // namespace quillbay
