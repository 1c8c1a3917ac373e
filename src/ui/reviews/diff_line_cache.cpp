/*
 * Turns a diff line into drawable text in two cached stages: colour runs come from the syntax
 * highlighter, and a shaped text layout is built from those runs. Both caches use the same key,
 * made of file and line index, and are filled on demand from const methods. The text is read from
 * the model, so reset must accompany a change of its files, or old keys would return lines of the
 * previous diff.
 */
#include "ui/reviews/diff_line_cache.h"

#include "ui/reviews/diff_list_model.h"
#include "ui/widgets/theme.h"

namespace quillbay {

namespace {
// Enough coloured lines for many screens of scrolling back and forth.
constexpr int spanCacheLines = 20000;
// Shaped lines are larger: a few dozen screens.
constexpr int layoutCacheLines = 1000;
// Columns beyond this are never on screen (lines do not scroll sideways).
constexpr int maxDrawnLength = 1000;

quint64 lineKey(int file, int line)
{
    return quint64(quint32(file)) << 32 | quint32(line);
}
} // namespace

DiffLineCache::DiffLineCache(const DiffListModel &model)
    : m_model(model)
    , m_spanCache(spanCacheLines)
    , m_layoutCache(layoutCacheLines)
{}

void DiffLineCache::reset(const QList<PrFile> &files)
{
    m_spanCache.clear();
    m_layoutCache.clear();
    m_languages.clear();
    m_languages.reserve(files.size());
    for (const PrFile &file : files)
        m_languages.append(SyntaxHighlighter::languageFor(file.filename()));
}

const QList<StyledSpan> &DiffLineCache::spans(int file, int line) const
{
    const quint64 key = lineKey(file, line);
    if (const QList<StyledSpan> *cached = m_spanCache.object(key))
        return *cached;
    const PrDiffLines &lines = m_model.files()[file].lines();
    const DiffLineType type = lines.typeAt(line);
    const QColor base = type == DiffLineType::add      ? theme::color::teal
                        : type == DiffLineType::remove ? theme::color::error
                                                       : theme::color::text;
    auto *spans = new QList<StyledSpan>(
        SyntaxHighlighter::build(shownText(lines.textAt(line)), base, m_languages.value(file)));
    // The cache takes ownership, and at the default cost of 1 its limit counts lines. The returned
    // reference lasts until a later insert evicts the entry or reset clears it.
    m_spanCache.insert(key, spans);
    return *spans;
}

const QTextLayout &DiffLineCache::lineLayout(int file, int line) const
{
    const quint64 key = lineKey(file, line);
    if (const QTextLayout *cached = m_layoutCache.object(key))
        return *cached;
    const QStringView text = shownText(m_model.files()[file].lines().textAt(line));
    // Tabs become four blanks; the colour runs move with them.
    QString shown;
    shown.reserve(qMin<qsizetype>(text.size(), maxDrawnLength) + 8);
    QVector<QTextLayout::FormatRange> formats;
    for (const StyledSpan &span : spans(file, line)) {
        if (shown.size() >= maxDrawnLength)
            break;
        const qsizetype start = shown.size();
        const QStringView piece = text.mid(span.start, span.length);
        // With 990 characters drawn, at most 10 more are taken from this run; tabs among them
        // still grow to four blanks, so the result can exceed 1000.
        for (const QChar c : piece.left(maxDrawnLength - shown.size())) {
            if (c == QLatin1Char('\t'))
                shown.append(QLatin1String("    "));
            else
                shown.append(c);
        }
        QTextLayout::FormatRange range;
        // Positions count drawn characters: a run of one tab followed by a run of "int" covers 0
        // to 4 and then 4 to 7.
        range.start = int(start);
        range.length = int(shown.size() - start);
        range.format.setForeground(span.color);
        formats.append(range);
    }
    static const QFont codeFont = theme::codeFont(13);
    auto *layout = new QTextLayout(shown, codeFont);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->setFormats(formats);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    layout->createLine();
    layout->endLayout();
    m_layoutCache.insert(key, layout);
    return *layout;
}

} // namespace quillbay
