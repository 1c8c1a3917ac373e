/*
 * Decides whether a file path matches one of a list of glob patterns. The PathRules constructor
 * turns each pattern into an anchored regular expression through globToRegex and takes its literal
 * start and end as a quick pre-test, while globPatternError supplies the error to store. matches()
 * throws on that stored error before it looks at a rule, then tries the rules in order and stops
 * at the first hit.
 */
#include "services/path_rules.h"

#include "models/service_error.h"

namespace quillbay {

namespace {

// What globToRegex appended last. Star pieces merge only while nothing stands between them, so an
// ordinary character or "?" sets this back to literal.
enum class Piece { literal, segment, any, directories };

const QString specialCharacters = QStringLiteral(".+^${}()|[]\\");

bool isWildcard(QChar c)
{
    return c == QLatin1Char('*') || c == QLatin1Char('?');
}

QString quoted(const QString &pattern)
{
    return QStringLiteral("„%1“").arg(pattern);
}

} // namespace

QString globToRegex(QStringView pattern)
{
    QString regex;
    Piece last = Piece::literal;
    // A star piece right after another star piece adds nothing "**" does not match.
    const auto addStars = [&](Piece piece) {
        const bool afterStars =
            piece != Piece::segment && (last == Piece::any || last == Piece::directories);
        if (afterStars && piece == Piece::directories && last == Piece::directories)
            return;
        if (afterStars) {
            regex.chop(last == Piece::any ? 2 : 6);
            piece = Piece::any;
        }
        regex += piece == Piece::any           ? QStringLiteral(".*")
                 : piece == Piece::directories ? QStringLiteral("(.+/)?")
                                               : QStringLiteral("[^/]*");
        last = piece;
    };
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('*')) {
            qsizetype run = 1;
            while (i + run < n && pattern[i + run] == QLatin1Char('*'))
                ++run;
            const bool slashFollows = i + run < n && pattern[i + run] == QLatin1Char('/');
            if (run == 1) {
                addStars(Piece::segment);
            } else if (run == 2 && slashFollows) {
                addStars(Piece::directories);
                ++i; // the slash belongs to "(.+/)?"
            } else {
                // Pairs read as "**" and an odd star as "*": together they match anything;
                // an even run before "/" ends in "(.+/)?", which also takes the slash.
                addStars(Piece::any);
                if (slashFollows && run % 2 == 0)
                    ++i;
            }
            i += run;
            continue;
        }
        if (c == QLatin1Char('?'))
            regex += QStringLiteral("[^/]");
        else if (specialCharacters.contains(c))
            regex += QLatin1Char('\\') + c;
        else
            regex += c;
        last = Piece::literal;
        ++i;
    }
    return regex;
}

std::optional<QString> globPatternError(const QString &pattern)
{
    if (pattern.isEmpty())
        return QStringLiteral("Leeres Muster");
    if (pattern.startsWith(QLatin1Char('/')) || pattern.endsWith(QLatin1Char('/')))
        return QStringLiteral("Muster %1 kann keine Datei treffen: Pfade beginnen und enden "
                              "nie mit „/“ (für einen Ordner „ordner/**“ schreiben)")
            .arg(quoted(pattern));
    // Built the same way as in the constructor, so a pattern that passes here has a valid
    // expression in its rule.
    const QRegularExpression regex(QRegularExpression::anchoredPattern(globToRegex(pattern)));
    if (!regex.isValid())
        return QStringLiteral("Ungültiges Muster %1: %2").arg(quoted(pattern), regex.errorString());
    return std::nullopt;
}

PathRules::PathRules(QStringList patterns)
    : m_patterns(std::move(patterns))
{
    m_rules.reserve(size_t(m_patterns.size()));
    for (const QString &pattern : std::as_const(m_patterns)) {
        if (!m_error)
            m_error = globPatternError(pattern);
        Rule rule;
        rule.pattern = pattern;
        rule.regex = QRegularExpression(QRegularExpression::anchoredPattern(globToRegex(pattern)));
        int first = 0;
        while (first < pattern.size() && !isWildcard(pattern[first]))
            ++first;
        int last = pattern.size();
        while (last > first && !isWildcard(pattern[last - 1]))
            --last;
        rule.literal = first == pattern.size();
        rule.prefix = pattern.left(first);
        // "**/" may stand for no directory at all, so a slash after it is not required.
        rule.suffix = rule.literal ? QString() : pattern.mid(last);
        if (rule.suffix.startsWith(QLatin1Char('/')))
            rule.suffix.remove(0, 1);
        m_rules.push_back(std::move(rule));
    }
}

bool PathRules::matches(QString path) const
{
    if (m_error)
        throw ServiceError(*m_error);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const Rule &rule : m_rules) {
        if (rule.literal) {
            if (path == rule.pattern)
                return true;
            continue;
        }
        // Prefix and suffix are tested separately and may overlap in the path, so passing proves
        // nothing yet: "aba" passes for "ab*ba", but the expression needs at least four characters
        // and rejects it.
        if (!path.startsWith(rule.prefix) || !path.endsWith(rule.suffix))
            continue;
        const QRegularExpressionMatch match = rule.regex.match(path);
        // Every pattern is known to be valid here, because m_error was checked first, so an
        // invalid result means that matching this path failed.
        if (!match.isValid())
            throw ServiceError(QStringLiteral("Muster %1 überfordert die Regex-Engine bei Pfad %2")
                                   .arg(quoted(rule.pattern), quoted(path)));
        if (match.hasMatch())
            return true;
    }
    return false;
}

} // namespace quillbay
