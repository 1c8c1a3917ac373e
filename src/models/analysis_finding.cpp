#include "models/analysis_finding.h"

#include <QHash>
#include <QRegularExpression>

namespace quillbay {

namespace {

// A file of the request by its path, by a path ending in it, or by a unique base name.
class FileIndex
{
public:
    explicit FileIndex(const QList<PrFile> &files)
        : m_files(files)
    {
        for (int i = 0; i < files.size(); ++i) {
            m_byPath.insert(files[i].filename(), i);
            m_byName[files[i].filename().section(QLatin1Char('/'), -1)].append(i);
        }
    }

    int find(QString token) const
    {
        token = token.trimmed();
        if (token.startsWith(QStringLiteral("./")))
            token = token.mid(2);
        if (token.isEmpty())
            return -1;
        if (const auto it = m_byPath.constFind(token); it != m_byPath.constEnd())
            return *it;
        const QList<int> named = m_byName.value(token.section(QLatin1Char('/'), -1));
        int found = -1;
        for (int i : named) {
            const QString &path = m_files[i].filename();
            if (!token.contains(QLatin1Char('/')) || path.endsWith(QLatin1Char('/') + token) ||
                token.endsWith(QLatin1Char('/') + path)) {
                if (found >= 0)
                    return -1; // ambiguous
                found = i;
            }
        }
        return found;
    }

    const PrFile &file(int i) const { return m_files[i]; }

private:
    const QList<PrFile> &m_files;
    QHash<QString, int> m_byPath;
    QHash<QString, QList<int>> m_byName;
};

// The new-side line of the file that holds the snippet, added lines first.
std::optional<int> lineOfSnippet(const PrFile &file, const QString &snippet)
{
    const QString wanted = snippet.trimmed();
    if (wanted.size() < 3)
        return std::nullopt;
    std::optional<int> context;
    for (const PrDiffLine &line : file.lines()) {
        if (!line.newLine() || !line.content().contains(wanted))
            continue;
        if (line.type() == DiffLineType::add)
            return line.newLine();
        if (!context)
            context = line.newLine();
    }
    return context;
}

bool isCritical(const QString &text)
{
    return text.contains(QStringLiteral("🔴")) && !text.contains(QStringLiteral("🟡")) &&
           !text.contains(QStringLiteral("🟢"));
}

} // namespace

QList<AnalysisFinding> readFindings(const QString &text, const QList<PrFile> &files)
{
    static const QRegularExpression opening(
        QStringLiteral("^\\s*(?:[-*+]\\s+|\\d{1,3}[.)]\\s+)?(?:\\*\\*)?`([^`\\n]{1,400})`(.*)$"));
    static const QRegularExpression withLine(
        QStringLiteral("^(.*?)(?::|#L|\\s+)(\\d{1,7})(?:\\s*[-–]\\s*L?\\d{1,7})?\\)?$"));
    static const QRegularExpression namedLine(
        QStringLiteral("(?:^|[\\s(,])(?:line|lines|zeile|zeilen|ligne|lignes|línea|líneas|linea|"
                       "L)\\s*:?\\s*(\\d{1,7})"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression snippet(QStringLiteral("`([^`\\n]{3,})`"));

    const FileIndex index(files);
    QList<AnalysisFinding> findings;
    int current = -1; // the file of the finding being read
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch start = opening.match(line);
        int file = -1;
        std::optional<int> number;
        if (start.hasMatch()) {
            const QString token = start.captured(1);
            file = index.find(token);
            if (file < 0) {
                const QRegularExpressionMatch split = withLine.match(token);
                if (split.hasMatch() && (file = index.find(split.captured(1))) >= 0)
                    number = split.captured(2).toInt();
            }
            if (file >= 0 && !number) {
                const QRegularExpressionMatch named = namedLine.match(start.captured(2));
                if (named.hasMatch())
                    number = named.captured(1).toInt();
            }
        }
        if (file >= 0) {
            if (findings.size() >= maxFindings)
                break;
            findings.append({index.file(file).filename(), number, line.trimmed(), false});
            current = file;
            continue;
        }
        if (current < 0)
            continue;
        if (line.trimmed().isEmpty()) {
            current = -1;
            continue;
        }
        AnalysisFinding &finding = findings.last();
        finding.text += QLatin1Char('\n') + line.trimmed();
        if (!finding.line) {
            const QRegularExpressionMatch quoted = snippet.match(line);
            if (quoted.hasMatch())
                finding.line = lineOfSnippet(index.file(current), quoted.captured(1));
        }
    }
    for (AnalysisFinding &finding : findings)
        finding.critical = isCritical(finding.text);
    return findings;
}

} // namespace quillbay
