/*
 * Judges an address by its parsed URL alone, with no name lookup.
 */
#include "models/plain_http_warning.h"

#include <QHostAddress>
#include <QUrl>

namespace quillbay {

namespace {

bool isLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        host.endsWith(QLatin1String(".localhost"), Qt::CaseInsensitive))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

std::optional<QString> plainHttpWarning(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty() ||
        isLoopback(url.host()))
        return std::nullopt;
    return QStringLiteral("⚠ Unverschlüsselt (http): Token und Code gehen im Klartext über das "
                          "Netz. Nur in vertrauenswürdigen Netzen verwenden.");
}

} // namespace quillbay
