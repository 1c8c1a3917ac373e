#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace KSyntaxHighlighting {
class Definition;
class Repository;
} // namespace KSyntaxHighlighting

namespace quillbay {

// A run of characters of one colour in a highlighted line.
struct StyledSpan
{
    int start;
    int length;
    QColor color;

    bool operator==(const StyledSpan &other) const = default;
};

// The registered code languages of the diff viewer, by the app's own names, and the
// colouring of single lines.
class SyntaxHighlighter
{
public:
    // Lines longer than this are coloured up to here and drawn plain after it, so one
    // minified line cannot stall the window.
    static constexpr int maxHighlightedLength = 2000;

    // The language of a path by its extension; none for an unknown or missing one.
    static std::optional<QString> languageFor(const QString &path);
    // The colour runs of one line, highlighted on its own: the base colour where the
    // language says nothing. Without a language, or when the grammar is missing, one run.
    static QList<StyledSpan> build(QStringView text, const QColor &base,
                                   const std::optional<QString> &language);

    // Loads the grammars of the registered languages once; later calls return at once.
    // Runs on the first coloured line, not at start: the grammar library's index costs
    // about 6 ms and 0.8 MB that a window without a diff does not need.
    static void init();

    // Loads the grammar of every registered language, one per turn of the event loop, so
    // that the first lines drawn in a language need not wait for it. Later calls do nothing.
    static void loadGrammarsWhenIdle();
    // Whether every grammar has been loaded.
    static bool grammarsLoaded();

    // The app's language names in registration order.
    static const QStringList &languageNames();
    // The grammar of a registered language; invalid when the name is unknown or the
    // installed library lacks it (that language is then drawn plain).
    static KSyntaxHighlighting::Definition definitionFor(const QString &language);
    static KSyntaxHighlighting::Repository &repository();
};

} // namespace quillbay
