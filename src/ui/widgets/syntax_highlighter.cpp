#include "ui/widgets/syntax_highlighter.h"

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>

#include <QHash>

#include <memory>

namespace quillbay {

namespace {

struct Registry
{
    bool initialized = false;
    std::unique_ptr<KSyntaxHighlighting::Repository> repository;
    QHash<QString, KSyntaxHighlighting::Definition> definitions;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

// The app's names and the definitions the highlighting library knows them by.
const QList<QPair<QString, QString>> &grammarNames()
{
    static const QList<QPair<QString, QString>> names = {
        {QStringLiteral("go"), QStringLiteral("Go")},
        {QStringLiteral("dart"), QStringLiteral("Dart")},
        {QStringLiteral("typescript"), QStringLiteral("TypeScript")},
        {QStringLiteral("javascript"), QStringLiteral("JavaScript")},
        {QStringLiteral("python"), QStringLiteral("Python")},
        {QStringLiteral("rust"), QStringLiteral("Rust")},
        {QStringLiteral("java"), QStringLiteral("Java")},
        {QStringLiteral("kotlin"), QStringLiteral("Kotlin")},
        {QStringLiteral("swift"), QStringLiteral("Swift")},
        {QStringLiteral("xml"), QStringLiteral("XML")},
        {QStringLiteral("css"), QStringLiteral("CSS")},
        {QStringLiteral("json"), QStringLiteral("JSON")},
        {QStringLiteral("yaml"), QStringLiteral("YAML")},
        {QStringLiteral("bash"), QStringLiteral("Bash")},
        {QStringLiteral("sql"), QStringLiteral("SQL")},
        {QStringLiteral("markdown"), QStringLiteral("Markdown")},
        {QStringLiteral("cpp"), QStringLiteral("C++")},
        {QStringLiteral("csharp"), QStringLiteral("C#")},
        {QStringLiteral("php"), QStringLiteral("PHP/PHP")},
    };
    return names;
}

} // namespace

void SyntaxHighlighter::init()
{
    Registry &state = registry();
    if (state.initialized)
        return;
    state.initialized = true;
    state.repository = std::make_unique<KSyntaxHighlighting::Repository>();
    for (const auto &[name, definitionName] : grammarNames()) {
        const auto definition = state.repository->definitionForName(definitionName);
        if (definition.isValid())
            state.definitions.insert(name, definition);
    }
}

bool SyntaxHighlighter::isInitialized()
{
    return registry().initialized;
}

const QStringList &SyntaxHighlighter::languageNames()
{
    static const QStringList names = [] {
        QStringList list;
        for (const auto &entry : grammarNames())
            list.append(entry.first);
        return list;
    }();
    return names;
}

KSyntaxHighlighting::Definition SyntaxHighlighter::definitionFor(const QString &language)
{
    init();
    return registry().definitions.value(language);
}

KSyntaxHighlighting::Repository &SyntaxHighlighter::repository()
{
    init();
    return *registry().repository;
}

} // namespace quillbay
