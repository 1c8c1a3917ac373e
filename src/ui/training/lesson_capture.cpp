/*
 * Builds a lesson from a reviewer's text. lessonFrom trims the text, gives up on a blank one, and
 * otherwise joins it with the request's title and repo, the current time and the diff condensed by
 * extractDiffContext. That condensing stops at the header or line that passes the limit and lets
 * cut shorten the result.
 */
#include "ui/training/lesson_capture.h"

#include <QDateTime>

namespace quillbay {

namespace {

constexpr qsizetype contextLimit = 500;
const QString ellipsis = QStringLiteral("...");

// Needs a text longer than contextLimit, which both calls check first. The 500 less 3 for the
// ellipsis keeps 497 UTF-16 units, or 496 when a pair straddles the cut.
QString cut(const QString &text)
{
    qsizetype keep = contextLimit - ellipsis.size();
    // Never leave half of a surrogate pair behind.
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + ellipsis;
}

} // namespace

QString extractDiffContext(const QList<PrFile> &files)
{
    QString text;
    for (const PrFile &file : files) {
        text += QStringLiteral("### ") + file.filename() + QLatin1Char('\n');
        if (text.size() > contextLimit)
            return cut(text);
        for (const PrDiffLine &line : file.lines()) {
            if (line.type() == DiffLineType::add)
                text += QLatin1Char('+') + line.content() + QLatin1Char('\n');
            else if (line.type() == DiffLineType::remove)
                text += QLatin1Char('-') + line.content() + QLatin1Char('\n');
            if (text.size() > contextLimit)
                return cut(text);
        }
    }
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

std::optional<ReviewLesson> lessonFrom(const QString &text, const ReviewRequest &request,
                                       const QList<PrFile> &files)
{
    const QString reviewText = text.trimmed();
    if (reviewText.isEmpty())
        return std::nullopt;
    return ReviewLesson(request.title(), request.repo(), extractDiffContext(files), reviewText,
                        QDateTime::currentDateTime());
}

} // namespace quillbay
