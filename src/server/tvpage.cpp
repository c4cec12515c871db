#include "server/tvpage.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace tessarine {

namespace {

// The page loads nothing from other hosts; it opens WebSockets to the relay, which for a cast
// receiver may live elsewhere.
constexpr QByteArrayView PagePolicy =
    "Content-Security-Policy: default-src 'self'; connect-src 'self' ws: wss:; "
    "img-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'\r\n";
// On a cast device the platform's receiver library comes from its own host (the device serves it
// from its firmware); it adds styles and media of its own, so only scripts are held to the two
// hosts.
constexpr QByteArrayView ReceiverPolicy =
    "Content-Security-Policy: script-src 'self' https://www.gstatic.com; object-src 'none'; "
    "base-uri 'none'\r\n";
constexpr QByteArrayView Common =
    "X-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n";

QByteArray resource(const QString &name)
{
    QFile file(u":/tv/"_s + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

std::optional<TvFile> tvFile(QStringView path)
{
    struct Route
    {
        QStringView path;
        const char *file;
        const char *type;
        bool receiver;
    };
    static constexpr Route Routes[] = {
        {u"/tv", "tv.html", "text/html; charset=utf-8", false},
        {u"/tv/", "tv.html", "text/html; charset=utf-8", false},
        {u"/tv/receiver", "tv.html", "text/html; charset=utf-8", true},
        {u"/tv/tv.js", "tv.js", "text/javascript; charset=utf-8", false},
        {u"/tv/tv.css", "tv.css", "text/css; charset=utf-8", false},
        {u"/tv/logo.svg", "logo.svg", "image/svg+xml", false},
    };
    for (const Route &route : Routes) {
        if (route.path != path)
            continue;
        TvFile file {route.type, resource(QString::fromLatin1(route.file)),
                     (route.receiver ? ReceiverPolicy : PagePolicy).toByteArray()
                         + Common.toByteArray()};
        if (file.body.isEmpty())
            return std::nullopt;
        return file;
    }
    return std::nullopt;
}

} // namespace tessarine
