/*
 * Turns failures into the German messages shown to the user. failureText() makes a string from an
 * exception, and friendlyRefreshError() sorts such a string by the words it contains. The tests
 * run from top to bottom and the first match wins, so their order is part of the result.
 */
#include "state/friendly_error.h"

#include "models/service_error.h"
#include "models/text_cut.h"

#include <QRegularExpression>
#include <QStringList>

namespace quillbay {

namespace {

constexpr int maxShownLength = 120;

bool containsAny(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words)
        if (text.contains(QLatin1String(word)))
            return true;
    return false;
}

// " Nächster Versuch ab HH:mm:ss." when the host named the time it accepts requests again.
QString resumeNote(const QString &text)
{
    // Matched against the text in its original case: "until 14:05:00" gives " Nächster Versuch ab
    // 14:05:00.", and a text without such a time adds nothing.
    static const QRegularExpression pausedUntil(QStringLiteral("until (\\d\\d:\\d\\d:\\d\\d)"));
    const QRegularExpressionMatch match = pausedUntil.match(text);
    return match.hasMatch() ? QStringLiteral(" Nächster Versuch ab %1.").arg(match.captured(1))
                            : QString();
}

} // namespace

QString friendlyRefreshError(const QString &failure)
{
    // failureText() puts this prefix before exceptions that are not a ServiceError; without the
    // removal it would show up in the fallback message.
    static const QRegularExpression exceptionPrefix(QStringLiteral("^Exception:\\s*"));
    QString text = failure;
    text.remove(exceptionPrefix);
    const QString lower = text.toLower();

    // Tested ahead of the token hints, so a text that holds both "rate limit" and "401" asks the
    // user to wait, not to check the token.
    if (containsAny(lower, {"rate limit", "secondary rate"}))
        return QStringLiteral(
                   "⏱ API-Limit erreicht – bitte kurz warten und dann erneut versuchen.") +
               resumeNote(text);
    if (lower.contains(QLatin1String("429")))
        return QStringLiteral(
                   "⏱ Zu viele Anfragen (429) – bitte kurz warten und erneut versuchen.") +
               resumeNote(text);
    if (containsAny(lower, {"401", "bad credential", "unauthorized"}))
        return QStringLiteral("🔑 Authentifizierung fehlgeschlagen – bitte Token prüfen.");
    if (containsAny(lower, {"socketexception", "failed host lookup", "network", "connection refused"}))
        return QStringLiteral("🌐 Netzwerkfehler – Internetverbindung prüfen.");
    if (containsAny(lower, {"timeoutexception", "timed out"}))
        return QStringLiteral("⏱ Zeitüberschreitung – Server antwortet nicht.");

    return QStringLiteral("Refresh fehlgeschlagen: ") + cutWithEllipsis(text, maxShownLength);
}

QString failureText(const std::exception &error)
{
    if (const auto *serviceError = dynamic_cast<const ServiceError *>(&error))
        return serviceError->text();
    return QStringLiteral("Exception: ") + QString::fromStdString(error.what());
}

} // namespace quillbay
