/*
 * Prepares file text for a comparison that ignores imports, and shortens it for display. A caller
 * asks filtersImportLines by path first and passes only the text of such files to
 * stripImportLines, which walks it line by line and copies the lines it keeps. The functions share
 * no mutable state.
 */
#include "services/blueprint_text.h"

#include <QRegularExpression>
#include <QStringList>

namespace quillbay {

namespace {

constexpr int snippetLimit = 500;

} // namespace

bool filtersImportLines(const QString &path)
{
    static const QStringList extensions = {
        QStringLiteral("go"),    QStringLiteral("dart"), QStringLiteral("ts"),
        QStringLiteral("tsx"),   QStringLiteral("mts"),  QStringLiteral("cts"),
        QStringLiteral("js"),    QStringLiteral("jsx"),  QStringLiteral("mjs"),
        QStringLiteral("cjs"),   QStringLiteral("py"),   QStringLiteral("pyi"),
        QStringLiteral("java"),  QStringLiteral("kt"),   QStringLiteral("kts"),
        QStringLiteral("swift"), QStringLiteral("rs"),   QStringLiteral("scala"),
        QStringLiteral("sc"),    QStringLiteral("cs"),   QStringLiteral("php")};
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // "src/.env" has its slash at 3 and its dot at 4, so 4 <= 4 means no extension; in
    // "v1.2/Makefile" the last dot lies before the slash. "a.go" has slash -1 and dot 1 and
    // passes.
    if (dot <= slash + 1) // no extension, or a dot file such as ".env"
        return false;
    return extensions.contains(path.mid(dot + 1), Qt::CaseInsensitive);
}

QString stripImportLines(const QString &text)
{
    static const QRegularExpression blockEnd(QStringLiteral("^\\s*\\)"));
    static const QRegularExpression blockStart(QStringLiteral("^\\s*import\\s*\\("));
    static const QRegularExpression importLine(QStringLiteral("^\\s*import\\s"));
    // Python's "from x import y"; a "from" line of any other kind is code.
    static const QRegularExpression fromImport(QStringLiteral("^\\s*from\\s+\\S+\\s+import\\b"));
    // A pure re-export: "export * from '…'", "export { a, b as c } from '…'" (JS/TS) or
    // "export 'x.dart' show A;" (Dart). "export const …" and "export default …" define
    // something and stay.
    static const QRegularExpression reExport(QStringLiteral(
        "^\\s*export\\s+(?:type\\s+)?(?:\\*(?:\\s+as\\s+[\\w$]+)?|\\{[^}]*\\})\\s*from\\s*"
        "(['\"])[^'\"]*\\1\\s*;?\\s*$"));
    // No further ";" may follow before the line's end, so a line with a second statement after the
    // export is kept.
    static const QRegularExpression dartExport(
        QStringLiteral("^\\s*export\\s+(['\"])[^'\"]*\\1[^;]*;\\s*$"));
    QString kept;
    kept.reserve(text.size());
    bool inBlock = false;
    const int n = text.size();
    for (int start = 0; start < n;) {
        int end = start;
        while (end < n && text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('\r'))
            ++end;
        // "\r\n" is taken as one line end. Otherwise its "\n" would count as an empty line of its
        // own and stay behind after a dropped import.
        int next = end;
        if (next < n && text[next] == QLatin1Char('\r'))
            ++next;
        if (next < n && text[next] == QLatin1Char('\n'))
            ++next;
        const QStringView line = QStringView(text).mid(start, end - start);
        // Stays true for a whole import block, including the lines that open and close it; only
        // lines outside a block are tested one by one.
        bool drop = true;
        if (inBlock) {
            inBlock = !blockEnd.match(line).hasMatch();
        } else if (blockStart.match(line).hasMatch()) {
            inBlock = true;
        } else {
            drop = importLine.match(line).hasMatch() || fromImport.match(line).hasMatch() ||
                   reExport.match(line).hasMatch() || dartExport.match(line).hasMatch();
        }
        if (!drop)
            kept += QStringView(text).mid(start, next - start);
        start = next;
    }
    return kept;
}

QString withoutTrailingSpace(QString text)
{
    // Line ends count as white space, so texts that differ only in the number of final newlines
    // become equal.
    int end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    text.truncate(end);
    return text;
}

QString truncatedSnippet(const QString &text)
{
    if (text.size() <= snippetLimit)
        return text;
    // Counts UTF-16 units: if unit 499 is the first half of a surrogate pair, the cut moves from
    // 500 to 499. The note comes on top of the limit.
    int cut = snippetLimit;
    if (text[cut - 1].isHighSurrogate()) // never split a character
        --cut;
    return text.left(cut) + QStringLiteral("\n… (abgeschnitten)");
}

} // namespace quillbay
