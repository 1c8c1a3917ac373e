/*
 * Brings the text into one full form for Qt's ISO parser and converts the result to UTC: a time
 * part "08:30+02" becomes "08:30:00.000+02:00", which is 06:30 UTC.
 */
#include "models/host_timestamp.h"

#include <QRegularExpression>

namespace quillbay {

std::optional<QDateTime> parseHostTimestamp(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4}-\d{2}-\d{2}[Tt ]\d{2}:\d{2}(?::\d{2})?)(?:\.(\d{1,9}))?([Zz]|[+-]\d{2}(?::?\d{2})?)?$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;

    QString base = match.captured(1);
    base[10] = QLatin1Char('T');
    if (base.size() == 16)
        base += QStringLiteral(":00");
    // Padded before the cut, so there are three digits in each case: "5" gives "500", "123456"
    // gives "123".
    const QString fraction = (match.captured(2) + QStringLiteral("000")).left(3);
    QString zone = match.captured(3);
    // A text without a zone is taken as UTC, not as local time.
    if (zone.isEmpty() || zone.compare(QStringLiteral("z"), Qt::CaseInsensitive) == 0)
        zone = QStringLiteral("Z");
    else if (zone.size() == 3)
        zone += QStringLiteral(":00");
    else if (zone.size() == 5)
        zone.insert(3, QLatin1Char(':'));

    const QDateTime parsed =
        QDateTime::fromString(base + QLatin1Char('.') + fraction + zone, Qt::ISODateWithMs);
    // The pattern checks digits only; a month 13 gets this far and fails here.
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toUTC();
}

} // namespace quillbay
