#include "models/git_models.h"

#include <QRegularExpression>
#include <QStringList>

namespace quillbay {

QString lastPathPiece(const QString &path)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    return path.split(separators).constLast();
}

GitCommit::GitCommit(QString hash, QString subject, QString relativeDate)
    : m_hash(std::move(hash))
    , m_subject(std::move(subject))
    , m_relativeDate(std::move(relativeDate))
{}

GitCommit GitCommit::fromLogLine(const QString &line)
{
    const QStringList pieces = line.split(QChar(0x1F));
    return GitCommit(pieces.value(0).trimmed(), pieces.value(1).trimmed(),
                     pieces.value(2).trimmed());
}

GitFileChange::GitFileChange(QString path, QString status)
    : m_path(std::move(path))
    , m_status(std::move(status))
{}

QString GitFileChange::fileName() const
{
    return lastPathPiece(m_path);
}

QString GitFileChange::dirPrefix() const
{
    const QChar separator =
        m_path.contains(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('\\');
    const int last = m_path.lastIndexOf(separator);
    return last < 0 ? QString() : m_path.left(last + 1);
}

QString GitFileChange::label() const
{
    static const QStringList known{QStringLiteral("M"), QStringLiteral("A"), QStringLiteral("D"),
                                   QStringLiteral("R"), QStringLiteral("C"), QStringLiteral("U")};
    const QString upper = m_status.toUpper();
    return known.contains(upper) ? upper : QStringLiteral("?");
}

} // namespace quillbay
