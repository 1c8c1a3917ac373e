#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quillbay {

// The regular expression of a glob pattern: "**/" any number of whole directories,
// "**" anything, "*" anything within one segment, "?" one character other than "/";
// other characters stand for themselves. A run of three or more "*" becomes the shorter
// expression that matches the same paths, so redundant stars cost no backtracking.
QString globToRegex(QStringView pattern);

// Why a pattern can never protect a file, or nullopt when it can.
std::optional<QString> globPatternError(const QString &pattern);

// A list of glob patterns compiled once; matches whole paths, case-sensitively, with
// backslashes taken as "/".
class PathRules
{
public:
    explicit PathRules(QStringList patterns = {});

    const QStringList &patterns() const { return m_patterns; }
    // The first pattern error; a list with an error matches nothing.
    const std::optional<QString> &error() const { return m_error; }

    // Throws ServiceError when a pattern is invalid or the regular-expression engine
    // gives up on a path (a silent "no match" could pass a protected file).
    bool matches(QString path) const;

private:
    struct Rule
    {
        QString pattern;
        QRegularExpression regex;
        // Literal text every matching path starts and ends with: a cheap first test.
        QString prefix;
        QString suffix;
        bool literal = false;
    };

    QStringList m_patterns;
    std::vector<Rule> m_rules;
    std::optional<QString> m_error;
};

} // namespace quillbay
