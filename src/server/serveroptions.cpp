/*
 * Turns tessarine-server's arguments into RelayServer options, then loads the TLS files they name.
 * One table of numeric limits, each pointing at a RelayLimits field, does two jobs: it generates
 * the help lines, with defaults taken from a default-built RelayLimits, and it writes parsed
 * values back into the limits. parseServerCommandLine returns either the options or a message with
 * a failure flag. loadTls has to run after it, because it reads the certificate and key paths the
 * parser stored and fills options.tls.
 */
#include "server/serveroptions.h"

#include <QHostInfo>
#include <QUrl>

#include <QCommandLineParser>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

using namespace Qt::StringLiterals;

namespace tessarine {

namespace {

// One numeric limit. Exactly one of wide and narrow points at the field, matching that field's
// type, and scale converts from command-line units to the stored ones.
struct Number
{
    QString name;
    QString description;
    qint64 RelayLimits::*wide = nullptr;
    int RelayLimits::*narrow = nullptr;
    qint64 scale = 1; // seconds on the command line, milliseconds inside
};

// Entries that name only wide leave narrow null and scale 1. The three time limits give scale
// 1000, so a typed 30 is stored as 30000 ms.
QList<Number> numbers()
{
    using L = RelayLimits;
    return {
        {u"max-joiner-frame"_s, u"Largest frame a joiner may send, in bytes."_s,
         &L::joinerFrameBytes},
        {u"max-host-frame"_s, u"Largest frame a host may send, in bytes."_s, &L::hostFrameBytes},
        {u"max-joiners"_s, u"Joiners one room may hold, admitted or not."_s, nullptr,
         &L::joinersPerRoom},
        {u"max-connections-per-ip"_s, u"Open connections from one address."_s, nullptr,
         &L::connectionsPerIp},
        {u"max-rooms-per-ip"_s, u"Rooms hosted from one address."_s, nullptr, &L::roomsPerIp},
        {u"max-code-misses"_s, u"Unknown codes one address may try per minute."_s, nullptr,
         &L::codeMisses},
        {u"max-joiner-rate"_s, u"Frames per second a joiner may send (bursts of twice that)."_s,
         nullptr, &L::joinerFramesPerSecond},
        {u"max-host-rate"_s, u"Frames per second a host may send (bursts of twice that)."_s,
         nullptr, &L::hostFramesPerSecond},
        {u"max-early-frames"_s, u"Frames a joiner may send before the host admits it."_s, nullptr,
         &L::earlyFrames},
        {u"ping-interval"_s, u"Seconds between pings to each peer."_s, &L::pingIntervalMs, nullptr,
         1000},
        {u"idle-timeout"_s, u"Seconds of silence after which a peer is dropped."_s,
         &L::idleTimeoutMs, nullptr, 1000},
        {u"resume-window"_s, u"Seconds a room waits for its host to come back."_s,
         &L::resumeWindowMs, nullptr, 1000},
        {u"max-unsent"_s,
         u"Bytes waiting for a receiver that has stopped reading before it is "
         "dropped."_s,
         &L::unsentBytes},
    };
}

} // namespace

std::variant<ServerCommandLine, std::pair<QString, bool>>
parseServerCommandLine(const QStringList &arguments)
{
    // Read only to print each limit's default in the help text.
    const RelayLimits defaults;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"The Tessarine relay: rooms for games played over the internet, by code."_s);
    const QCommandLineOption help(QStringList {u"h"_s, u"help"_s}, u"Show this help."_s);
    const QCommandLineOption listen(u"listen"_s,
                                    u"Address and port to serve on (default 127.0.0.1:8787)."_s,
                                    u"ADDRESS:PORT"_s, u"127.0.0.1:8787"_s);
    const QCommandLineOption cert(u"tls-cert"_s, u"PEM certificate chain: serve wss and https."_s,
                                  u"FILE"_s);
    const QCommandLineOption key(u"tls-key"_s, u"PEM private key for --tls-cert."_s, u"FILE"_s);
    const QCommandLineOption proxy(
        u"trust-proxy"_s,
        u"Take the client's address from X-Forwarded-For (only behind a reverse proxy)."_s);
    parser.addOption(help);
    parser.addOption(listen);
    parser.addOption(cert);
    parser.addOption(key);
    const QCommandLineOption redis(
        u"redis"_s,
        u"Run as one of several equal nodes that share their rooms through this Redis server."_s,
        u"redis://HOST:PORT"_s);
    parser.addOption(proxy);
    parser.addOption(redis);
    // Each table entry stays paired with its registered option, so its value can be read back
    // after parsing.
    QList<std::pair<Number, QCommandLineOption>> limitOptions;
    for (const Number &n : numbers()) {
        // Defaults are printed in command-line units: a pingIntervalMs of 20000 would show as 20.
        const qint64 value = n.wide ? defaults.*(n.wide) : defaults.*(n.narrow);
        QCommandLineOption option(
            n.name, n.description + u" Default: "_s + QString::number(value / n.scale) + u'.',
            u"N"_s);
        parser.addOption(option);
        limitOptions.append({n, option});
    }
    // Parse errors and help return before any value is checked. Help carries the flag false, so it
    // counts as ordinary output and not a failure.
    if (!parser.parse(arguments))
        return std::pair {parser.errorText() + u'\n', true};
    if (parser.isSet(help))
        return std::pair {parser.helpText(), false};
    if (!parser.positionalArguments().isEmpty())
        return std::pair {
            u"Unexpected argument: "_s + parser.positionalArguments().constFirst() + u'\n', true};

    ServerCommandLine result;
    const QString where = parser.value(listen);
    // Splitting at the last colon lets an IPv6 address such as [::]:8787 keep its inner colons in
    // the host. The brackets are then stripped before setAddress.
    const qsizetype colon = where.lastIndexOf(u':');
    QString host = where.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    bool portOk = false;
    const uint port = where.mid(colon + 1).toUInt(&portOk);
    // colon <= 0 rejects both a missing colon (-1) and an empty host such as ":8787". A port above
    // 65535 is refused before the cast to quint16 could wrap it, and setAddress accepts only a
    // literal address, not a name.
    if (colon <= 0 || !portOk || port > 65535 || !result.options.address.setAddress(host))
        return std::pair {u"--listen takes ADDRESS:PORT, such as 127.0.0.1:8787 or [::]:8787.\n"_s,
                          true};
    result.options.port = quint16(port);
    for (const auto &[n, option] : std::as_const(limitOptions)) {
        if (!parser.isSet(option))
            continue;
        bool ok = false;
        const qint64 value = parser.value(option).toLongLong(&ok);
        // Values above INT_MAX are refused even for the 64-bit fields. This keeps value * scale
        // well inside qint64 and lets narrow fields take int(value) without truncation.
        if (!ok || value < 0 || value > std::numeric_limits<int>::max())
            return std::pair {u"--"_s + n.name + u" takes a whole number from 0.\n"_s, true};
        if (n.wide)
            result.options.limits.*(n.wide) = value * n.scale;
        else
            result.options.limits.*(n.narrow) = int(value);
    }
    result.options.trustProxy = parser.isSet(proxy);
    if (parser.isSet(redis)) {
        const QUrl url(parser.value(redis), QUrl::StrictMode);
        // Only scheme, host and an optional port pass. User info is refused so that no password
        // appears on the command line, and any path other than "/" is refused too.
        if (!url.isValid() || url.scheme() != u"redis" || url.host().isEmpty()
            || !url.userInfo().isEmpty() || (!url.path().isEmpty() && url.path() != u"/"))
            return std::pair {u"--redis takes redis://HOST:PORT, such as redis://127.0.0.1:6379; "
                              "a password goes in TESSARINE_REDIS_PASSWORD.\n"_s,
                              true};
        Cluster::Options cluster;
        // Looked up once here: the connection to Redis is made again and again on the event
        // loop, where a name lookup would stall every game.
        QHostAddress address(url.host());
        // A literal address is used as is. A name is resolved once, synchronously, and its first
        // address is kept.
        if (address.isNull()) {
            const QList<QHostAddress> found = QHostInfo::fromName(url.host()).addresses();
            if (found.isEmpty())
                return std::pair {u"--redis: cannot find "_s + url.host() + u".\n"_s, true};
            address = found.constFirst();
        }
        cluster.host = address.toString();
        // Without a port in the URL, Redis's usual 6379 is used.
        cluster.port = quint16(url.port(6379));
        cluster.password = qgetenv("TESSARINE_REDIS_PASSWORD");
        // The heartbeat is a tenth of the resume window, clamped to 50–1000 ms: a 30000 ms window
        // gives 1000 and a 300 ms window gives 50. The window has already been updated from the
        // command line by the loop above.
        cluster.heartbeatMs =
            std::clamp<qint64>(result.options.limits.resumeWindowMs / 10, 50, 1000);
        result.options.cluster = cluster;
    }
    result.tlsCert = parser.value(cert);
    result.tlsKey = parser.value(key);
    // Either both paths are given or neither. They are only stored here; loadTls reads the files
    // later.
    if (result.tlsCert.isEmpty() != result.tlsKey.isEmpty())
        return std::pair {u"--tls-cert and --tls-key go together.\n"_s, true};
    return result;
}

QString loadTls(ServerCommandLine &commandLine)
{
    // Without a certificate, options.tls stays unset and the server speaks plain ws and http.
    if (commandLine.tlsCert.isEmpty())
        return {};
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(commandLine.tlsCert);
    if (chain.isEmpty())
        return u"No certificate could be read from "_s + commandLine.tlsCert + u'.';
    QFile keyFile(commandLine.tlsKey);
    if (!keyFile.open(QIODevice::ReadOnly))
        return u"Cannot read "_s + commandLine.tlsKey + u'.';
    const QByteArray pem = keyFile.readAll();
    QSslKey key;
    // The key's algorithm is not known in advance, so each one is tried on the same PEM until one
    // yields a non-null key.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        key = QSslKey(pem, algorithm);
        if (!key.isNull())
            break;
    }
    if (key.isNull())
        return u"No private key could be read from "_s + commandLine.tlsKey + u'.';
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    // The server asks clients for no certificate of their own.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    commandLine.options.tls = tls;
    return {};
}

} // namespace tessarine
