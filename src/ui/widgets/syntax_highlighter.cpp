/*
 * Turns single lines of source code into coloured spans with the KSyntaxHighlighting library. A
 * path's extension gives a language name, the name gives a grammar definition, and a highlighter
 * kept per grammar produces the spans, which are then filled out to cover the whole text. The
 * repository and definitions live in one shared registry that sets itself up on first use.
 * Grammars can also be loaded ahead of time, one per turn of the event loop. Whatever cannot be
 * highlighted comes back as one span in the base colour.
 */
#include "ui/widgets/syntax_highlighter.h"

#include "ui/widgets/theme.h"

#include <KSyntaxHighlighting/AbstractHighlighter>
#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Format>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/State>
#include <KSyntaxHighlighting/Theme>

#include <QHash>
#include <QTimer>

#include <map>
#include <memory>

namespace quillbay {

namespace {

// The state shared by all of SyntaxHighlighter's functions. It has no lock, so they belong on one
// thread.
struct Registry
{
    bool initialized = false;
    // The next grammar loadGrammarsWhenIdle loads; -1 before it started.
    qsizetype nextToLoad = -1;
    // Declared before the definitions taken from it, so it is destroyed after them.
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
    // This order is also the order of languageNames() and of idle loading. A language that is
    // missing here has no definition and stays plain, even if an extension maps to it.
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

// Turns a readable list of languages into a lookup by extension, built once on first use. Keys are
// lower case without the dot, which is the form languageFor looks up. An extension listed twice
// would go to the later language.
const QHash<QString, QString> &languageByExtension()
{
    static const QHash<QString, QString> table = [] {
        const QList<QPair<QString, QStringList>> rows = {
            {QStringLiteral("go"), {QStringLiteral("go")}},
            {QStringLiteral("dart"), {QStringLiteral("dart")}},
            {QStringLiteral("typescript"), {QStringLiteral("ts"), QStringLiteral("tsx")}},
            {QStringLiteral("javascript"),
             {QStringLiteral("js"), QStringLiteral("jsx"), QStringLiteral("mjs"),
              QStringLiteral("cjs")}},
            {QStringLiteral("python"), {QStringLiteral("py"), QStringLiteral("pyw")}},
            {QStringLiteral("rust"), {QStringLiteral("rs")}},
            {QStringLiteral("java"), {QStringLiteral("java")}},
            {QStringLiteral("kotlin"), {QStringLiteral("kt"), QStringLiteral("kts")}},
            {QStringLiteral("swift"), {QStringLiteral("swift")}},
            {QStringLiteral("xml"),
             {QStringLiteral("html"), QStringLiteral("htm"), QStringLiteral("xml"),
              QStringLiteral("svg")}},
            {QStringLiteral("css"),
             {QStringLiteral("css"), QStringLiteral("scss"), QStringLiteral("less")}},
            {QStringLiteral("json"), {QStringLiteral("json")}},
            {QStringLiteral("yaml"), {QStringLiteral("yaml"), QStringLiteral("yml")}},
            {QStringLiteral("bash"),
             {QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("zsh"),
              QStringLiteral("fish")}},
            {QStringLiteral("sql"), {QStringLiteral("sql")}},
            {QStringLiteral("markdown"), {QStringLiteral("md"), QStringLiteral("markdown")}},
            {QStringLiteral("cpp"),
             {QStringLiteral("cpp"), QStringLiteral("cc"), QStringLiteral("cxx"),
              QStringLiteral("c"), QStringLiteral("h"), QStringLiteral("hpp")}},
            {QStringLiteral("csharp"), {QStringLiteral("cs")}},
            {QStringLiteral("php"), {QStringLiteral("php")}},
        };
        QHash<QString, QString> byExtension;
        for (const auto &[language, extensions] : rows)
            for (const QString &extension : extensions)
                byExtension.insert(extension, language);
        return byExtension;
    }();
    return table;
}

// What a line of a language is highlighted after, so that it starts in the state a line
// of such a file is in. The PHP grammar colours only inside "<?php … ?>", while nearly
// every line of a .php file is PHP code.
QStringView openingOf(const QString &language, QStringView line)
{
    // "echo 1;" gets the opening tag put before it, while "  <?php echo 1;" already has one and is
    // left alone. The shift in build() follows from the length of the text returned here.
    if (language == QLatin1String("php") && !line.trimmed().startsWith(QLatin1String("<?")))
        return u"<?php ";
    return {};
}

// The highlight classes' colours, by the library's default styles.
std::optional<QColor> styleColor(KSyntaxHighlighting::Theme::TextStyle style)
{
    using Style = KSyntaxHighlighting::Theme::TextStyle;
    namespace code = theme::color::code;
    // Several library styles share one colour, which lets neighbouring pieces merge into a single
    // span.
    switch (style) {
    case Style::Comment:
    case Style::Documentation:
    case Style::CommentVar:
        return code::comment;
    case Style::Keyword:
    case Style::ControlFlow:
    case Style::Constant:
        return code::keyword;
    case Style::BuiltIn:
    case Style::Variable:
    case Style::Attribute:
    case Style::Preprocessor:
    case Style::Import:
    case Style::Annotation:
    case Style::Extension:
        return code::meta;
    case Style::DecVal:
    case Style::BaseN:
    case Style::Float:
        return code::number;
    case Style::String:
    case Style::VerbatimString:
    case Style::Char:
    case Style::SpecialChar:
        return code::string;
    case Style::SpecialString:
        return code::regexp;
    case Style::DataType:
        return code::type;
    case Style::Function:
        return code::function;
    case Style::Operator:
        return code::operatorColor;
    default:
        // No colour of its own: the caller puts the base colour in its place.
        return std::nullopt;
    }
}

// Collects the library's format callbacks for one line as a list of spans. The spans and the base
// colour are members because highlightLine reports through applyFormat and not through its return
// value.
class LineHighlighter : public KSyntaxHighlighting::AbstractHighlighter
{
public:
    QList<StyledSpan> run(QStringView text, const QColor &base)
    {
        m_spans.clear();
        m_base = base;
        // Each line starts from a fresh state and the resulting one is dropped, so lines can be
        // coloured in any order. The price is that a line inside a block comment opened further up
        // is coloured as ordinary code.
        highlightLine(text, KSyntaxHighlighting::State());
        return m_spans;
    }

protected:
    void applyFormat(int offset, int length, const KSyntaxHighlighting::Format &format) override
    {
        if (length <= 0)
            return;
        const QColor color = styleColor(format.textStyle()).value_or(m_base);
        // Joins a piece to the one before when they touch and share a colour: {0, 3} followed by
        // {3, 2} becomes {0, 5}, which leaves fewer spans to paint.
        if (!m_spans.isEmpty() && m_spans.last().color == color
            && m_spans.last().start + m_spans.last().length == offset) {
            m_spans.last().length += length;
            return;
        }
        m_spans.append({offset, length, color});
    }

private:
    QList<StyledSpan> m_spans;
    QColor m_base;
};

// One highlighter per grammar: switching a highlighter's grammar costs more than a line.
LineHighlighter &lineHighlighter(const KSyntaxHighlighting::Definition &definition)
{
    // Keyed by the definition's name and kept until the program ends. The entries are held by
    // pointer, so a returned reference stays good when others are added.
    static std::map<QString, std::unique_ptr<LineHighlighter>> highlighters;
    std::unique_ptr<LineHighlighter> &highlighter = highlighters[definition.name()];
    if (!highlighter) {
        highlighter = std::make_unique<LineHighlighter>();
        highlighter->setDefinition(definition);
    }
    return *highlighter;
}

} // namespace

// Looks at what follows the last dot, in lower case: "src/Main.KT" gives "kt" and so kotlin. A
// path without a dot or with an unknown extension gives nothing, and so does "a.b/Makefile", where
// "b/makefile" is looked up.
std::optional<QString> SyntaxHighlighter::languageFor(const QString &path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return std::nullopt;
    const auto it = languageByExtension().constFind(path.mid(dot + 1).toLower());
    if (it == languageByExtension().constEnd())
        return std::nullopt;
    return *it;
}

// Returns spans in ascending order without gaps, from the first character to the last. Empty or
// blank text, a missing language and an unknown grammar all give the single plain span.
QList<StyledSpan> SyntaxHighlighter::build(QStringView text, const QColor &base,
                                           const std::optional<QString> &language)
{
    const QList<StyledSpan> plain = {{0, int(text.size()), base}};
    if (!language || text.trimmed().isEmpty())
        return plain;
    const KSyntaxHighlighting::Definition definition = definitionFor(*language);
    if (!definition.isValid())
        return plain;
    // Limits the work on very long lines. The rest beyond the limit is given the base colour by
    // the last step below.
    const QStringView head = text.left(maxHighlightedLength);
    const QStringView opening = openingOf(*language, head);
    QList<StyledSpan> spans;
    if (opening.isEmpty()) {
        spans = lineHighlighter(definition).run(head, base);
    } else {
        // The highlighter sees the opening plus the line, so its offsets must be moved back by the
        // opening's length.
        QString opened = opening.toString();
        opened.append(head.data(), int(head.size()));
        const int shift = int(opening.size());
        for (StyledSpan span : lineHighlighter(definition).run(opened, base)) {
            // With a shift of 6, {6, 4} becomes {0, 4} and {0, 8}, which reaches into the line,
            // becomes {0, 2}. {0, 5} lies wholly in the opening, gets a negative length and is
            // dropped.
            const int end = span.start + span.length - shift;
            span.start = qMax(0, span.start - shift);
            span.length = end - span.start;
            if (span.length > 0)
                spans.append(span);
        }
    }
    if (spans.isEmpty())
        return plain;
    // Characters the grammar left unformatted keep the base colour.
    QList<StyledSpan> filled;
    // The end of what is covered so far. For a text of 10 with one span {2, 3}, the result is {0,
    // 2}, {2, 3} and {5, 5}.
    int at = 0;
    for (const StyledSpan &span : spans) {
        if (span.start > at)
            filled.append({at, span.start - at, base});
        filled.append(span);
        at = span.start + span.length;
    }
    if (at < text.size())
        filled.append({at, int(text.size()) - at, base});
    return filled;
}

// Runs once; the accessors below call it themselves, so nobody has to call it first.
void SyntaxHighlighter::init()
{
    Registry &state = registry();
    if (state.initialized)
        return;
    state.initialized = true;
    state.repository = std::make_unique<KSyntaxHighlighting::Repository>();
    for (const auto &[name, definitionName] : grammarNames()) {
        const auto definition = state.repository->definitionForName(definitionName);
        // A definition the library does not know is left out, so a lookup later yields an invalid
        // one and the text stays plain.
        if (definition.isValid())
            state.definitions.insert(name, definition);
    }
}

// Spreads the cost of loading over many short steps, so that the first coloured line of a language
// need not wait for its grammar.
void SyntaxHighlighter::loadGrammarsWhenIdle()
{
    Registry &state = registry();
    // The counter leaves -1 on the first call, so a second call does not start another chain.
    if (state.nextToLoad >= 0)
        return;
    state.nextToLoad = 0;
    // A lambda cannot name itself, so it is handed itself as an argument to be able to schedule
    // its next step.
    const auto loadNext = [](const auto &self) -> void {
        Registry &loading = registry();
        const QStringList &names = languageNames();
        if (loading.nextToLoad >= names.size())
            return;
        // A grammar loads when it first colours a line.
        const KSyntaxHighlighting::Definition definition =
            definitionFor(names[loading.nextToLoad++]);
        if (definition.isValid())
            lineHighlighter(definition).run(u"x", QColor());
        // A zero timer goes back to the event loop first, so waiting input and painting get their
        // turn between two grammars.
        QTimer::singleShot(0, [self] { self(self); });
    };
    QTimer::singleShot(0, [loadNext] { loadNext(loadNext); });
}

// False before loading has started, as the counter is then -1. It stays false if
// loadGrammarsWhenIdle is never called, even when build() has loaded grammars by itself.
bool SyntaxHighlighter::grammarsLoaded()
{
    return registry().nextToLoad >= languageNames().size();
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

// An unknown language gives a default-constructed definition, so callers check isValid().
KSyntaxHighlighting::Definition SyntaxHighlighter::definitionFor(const QString &language)
{
    init();
    return registry().definitions.value(language);
}

KSyntaxHighlighting::Repository &SyntaxHighlighter::repository()
{
    // The pointer below is null until init() has run.
    init();
    return *registry().repository;
}

} // namespace quillbay
