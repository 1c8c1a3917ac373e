#pragma once

#include <QString>
#include <QStringList>

namespace KSyntaxHighlighting {
class Definition;
class Repository;
} // namespace KSyntaxHighlighting

namespace quillbay {

// The registered code languages of the diff viewer, by the app's own names.
class SyntaxHighlighter
{
public:
    // Registers the languages once; later calls return at once.
    static void init();
    static bool isInitialized();

    // The app's language names in registration order.
    static const QStringList &languageNames();
    // The grammar of a registered language; invalid when the name is unknown or the
    // installed library lacks it (that language is then drawn plain).
    static KSyntaxHighlighting::Definition definitionFor(const QString &language);
    static KSyntaxHighlighting::Repository &repository();
};

} // namespace quillbay
