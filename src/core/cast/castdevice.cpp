/*
 * Finds cast devices on the local network in two ways and checks them with a TLS handshake.
 * discoverCastDevices multicasts the PTR query from mdnsQuery on each IPv4 interface for several
 * rounds, passes every reply through parseCastAnswer and keeps one device per id.
 * scanForCastDevices instead tries a handshake, in batches, with each host of the private /24
 * networks from castScanTargets. castHandshake does the TLS step for both, and
 * CastConnection::open also uses it for its own socket. Inside the parser, malformed DNS data
 * throws BadDatagram, which becomes no device.
 */
#include "core/cast/castdevice.h"

#include "core/common/errors.h"
#include "core/common/waitgate.h"
#include "core/puzzle/cleantext.h"

#include <QCoroTimer>
#include <QMap>
#include <QNetworkDatagram>
#include <QSet>
#include <QSslSocket>
#include <QUdpSocket>
#include <algorithm>
#include <vector>

namespace tessarine {

using namespace Qt::StringLiterals;

namespace {

// Caps the answer, authority and additional records together, so a header claiming thousands of
// records is refused outright.
constexpr int MaxRecords = 64;
// Caps labels plus pointer jumps per name, so a pointer loop fails at the cap instead of spinning.
constexpr int MaxNameSteps = 64;
// DNS record type numbers as they appear on the wire.
constexpr quint16 TypeA = 1;
constexpr quint16 TypePtr = 12;
constexpr quint16 TypeTxt = 16;
constexpr quint16 TypeSrv = 33;
// Compared with a PTR owner name after that name is lowered to lower case.
const QString Service = u"_googlecast._tcp.local"_s;

// Why a datagram is not a readable DNS message; it is then ignored whole.
struct BadDatagram
{
    const char *reason;
};

// Big-endian 16-bit read; callers make sure both bytes are present.
quint16 u16(QByteArrayView d, qsizetype at)
{
    return quint16((quint8(d[at]) << 8) | quint8(d[at + 1]));
}

// A possibly compressed name at `pos`; `pos` moves behind its first pointer or its zero byte.
QString readName(QByteArrayView d, qsizetype &pos)
{
    QStringList labels;
    qsizetype at = pos;
    bool jumped = false;
    for (int steps = 0;; ++steps) {
        if (steps >= MaxNameSteps || at >= d.size())
            throw BadDatagram {"bad name"};
        const quint8 length = quint8(d[at]);
        if (length == 0) {
            if (!jumped)
                pos = at + 1;
            return labels.join(u'.');
        }
        // A length byte with both top bits set is a pointer: its low six bits and the next byte
        // give an offset from the message start, so C0 0C jumps to offset 12.
        if (length >= 192) {
            if (at + 1 >= d.size())
                throw BadDatagram {"bad pointer"};
            // Only the first pointer moves pos; the bytes at its target belong to an earlier part
            // of the message.
            if (!jumped)
                pos = at + 2;
            jumped = true;
            at = ((length & 0x3F) << 8) | quint8(d[at + 1]);
            continue;
        }
        // A label that runs past the end fails the whole datagram.
        if (at + 1 + length > d.size())
            throw BadDatagram {"bad label"};
        labels.append(QString::fromUtf8(d.sliced(at + 1, length)));
        at += 1 + length;
    }
}

// Key=value strings of a TXT record; the others are skipped.
void readTxt(QByteArrayView data, QMap<QString, QString> &keys)
{
    qsizetype at = 0;
    while (at < data.size()) {
        // Each string is a length byte followed by that many bytes; a length past the end stops
        // reading and keeps the pairs found so far.
        const qsizetype length = quint8(data[at]);
        if (at + 1 + length > data.size())
            return;
        const QString text = QString::fromUtf8(data.sliced(at + 1, length));
        at += 1 + length;
        const qsizetype eq = text.indexOf(u'=');
        // An entry with no '=' or an empty key, such as "=x", is skipped, and a repeated key keeps
        // its last value.
        if (eq >= 1)
            keys.insert(text.left(eq), text.mid(eq + 1));
    }
}

// Waits until a TLS handshake with the address succeeds, fails or runs out of time.
QCoro::Task<bool> answersOnCastPort(QHostAddress address, quint16 port,
                                    std::chrono::milliseconds timeout)
{
    // The socket lives only in this coroutine; abort closes it at once, whatever the outcome.
    QSslSocket socket;
    auto shaking = castHandshake(&socket, std::move(address), port, timeout);
    const bool encrypted = co_await shaking;
    socket.abort();
    co_return encrypted;
}

} // namespace

QCoro::Task<bool> castHandshake(QSslSocket *socket, QHostAddress address, quint16 port,
                                std::chrono::milliseconds timeout)
{
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    bool encrypted = false;
    // The lambda and the error slot are tied to outcome, so they are dropped when this coroutine
    // returns; encrypted becomes true only through the encrypted signal, so an error or the
    // timeout leaves it false.
    WaitGate outcome;
    QObject::connect(socket, &QSslSocket::encrypted, &outcome, [&] {
        encrypted = true;
        outcome.finish();
    });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, &outcome, &WaitGate::finish);
    socket->connectToHostEncrypted(address.toString(), port);
    // On return the socket is left as it is: connected and encrypted on success, for the caller to
    // use or abort.
    auto waiting = outcome.wait(timeout);
    co_await waiting;
    co_return encrypted;
}

QString CastDevice::toString() const
{
    return name + u" ("_s + model + u") "_s + address.toString() + u':' + QString::number(port);
}

QByteArray mdnsQuery()
{
    // The twelve header bytes stay zero except the question count, whose low byte is at offset 5.
    QByteArray q(12, '\0');
    q[5] = 1; // one question
    // Each label is written with its length in front, and a zero byte ends the name.
    for (const char *label : {"_googlecast", "_tcp", "local"}) {
        q.append(char(qstrlen(label)));
        q.append(label);
    }
    q.append('\0');
    q.append("\x00\x0C\x00\x01", 4); // PTR, IN
    return q;
}

std::optional<CastDevice> parseCastAnswer(QByteArrayView d, const QHostAddress &sender)
{
    if (d.size() < 12)
        return std::nullopt;
    // The header counts: questions at offset 4, then answer, authority and additional records,
    // which are read as one sequence.
    const int questions = u16(d, 4);
    const int records = u16(d, 6) + u16(d, 8) + u16(d, 10);
    if (records > MaxRecords)
        return std::nullopt;

    std::optional<QString> instance;
    std::optional<QHostAddress> a;
    std::optional<std::pair<quint16, QString>> srv;
    QMap<QString, QString> txt;
    try {
        qsizetype pos = 12;
        // Questions are skipped: a name, then four bytes of type and class.
        for (int i = 0; i < questions; ++i) {
            (void)readName(d, pos);
            pos += 4;
            if (pos > d.size())
                return std::nullopt;
        }
        for (int i = 0; i < records; ++i) {
            const QString owner = readName(d, pos);
            // Each record header after its name is ten bytes (type, class, TTL, data length), with
            // the data length at offset 8.
            if (pos + 10 > d.size())
                return std::nullopt;
            const quint16 type = u16(d, pos);
            const qsizetype length = u16(d, pos + 8);
            pos += 10;
            if (pos + length > d.size())
                return std::nullopt;
            const QByteArrayView data = d.sliced(pos, length);
            // A PTR for the cast service names the device instance; the name is read through a
            // copy of pos, because the loop advances by the stated length.
            if (type == TypePtr && owner.toLower() == Service) {
                qsizetype at = pos;
                instance = readName(d, at);
            } else if (type == TypeA && length == 4) {
                // The four data bytes form the IPv4 address, high half first; a later A record
                // replaces an earlier one.
                a = QHostAddress(quint32(u16(data, 0)) << 16 | u16(data, 2));
            } else if (type == TypeTxt) {
                readTxt(data, txt);
            } else if (type == TypeSrv && length > 6) {
                // SRV data is priority, weight, port and then the target name, which puts the port
                // at offset 4 and the name at offset 6.
                qsizetype at = pos + 6;
                srv = std::pair {u16(data, 4), readName(d, at)};
            }
            // Advancing by the stated length keeps the walk aligned, whatever was read from the
            // data.
            pos += length;
        }
    } catch (const BadDatagram &) {
        return std::nullopt;
    }

    // A cast service PTR or a friendly name in TXT is required; any other mDNS traffic yields no
    // device.
    if (!instance && !txt.contains(u"fn"_s))
        return std::nullopt;
    // An empty value counts as none, so that a device always has an identity.
    CastDevice device;
    // The id falls back in this order: the TXT id, the instance name, the SRV target host, then
    // the sender's address.
    for (const QString &id : {txt.value(u"id"_s), instance.value_or(QString()),
                              srv ? srv->second : QString(), sender.toString()}) {
        if (!id.isEmpty()) {
            device.id = id;
            break;
        }
    }
    QString name = txt.value(u"fn"_s);
    // Without fn, the first label of the instance is used: "Living-Room._googlecast._tcp.local"
    // gives "Living-Room".
    if (name.isEmpty() && instance)
        name = instance->section(u'.', 0, 0);
    name = cleanText(name, 60);
    device.name = name.isEmpty() ? u"Chromecast"_s : name;
    device.model = cleanText(txt.value(u"md"_s), 40);
    // The A record's address takes precedence over the datagram's sender, and without an SRV
    // record the port is 8009.
    device.address = a ? *a : sender;
    device.port = srv ? srv->first : 8009;
    return device;
}

QCoro::Task<QList<CastDevice>> discoverCastDevices(CastDiscoveryOptions options)
{
    QUdpSocket socket;
    // Port 0 lets the system pick the local port; a bind failure is shown to the user in the
    // socket's own words.
    if (!socket.bind(QHostAddress::AnyIPv4, 0))
        throw UserMessage(socket.errorString());
    // Loopback is off, so the socket does not receive its own query.
    socket.setSocketOption(QAbstractSocket::MulticastLoopbackOption, 0);
    QMap<QString, CastDevice> found;
    QObject::connect(&socket, &QUdpSocket::readyRead, &socket, [&] {
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket.receiveDatagram(65536);
            // Keyed by id, so a device that answers every round or on several interfaces replaces
            // its earlier entry.
            if (auto device = parseCastAnswer(datagram.data(), datagram.senderAddress()))
                found.insert(device->id, *device);
        }
    });

    // The options may supply the interfaces; otherwise all of the system's interfaces are used.
    const QList<QNetworkInterface> interfaces =
        options.interfaces ? options.interfaces() : QNetworkInterface::allInterfaces();
    const QByteArray query = mdnsQuery();
    for (int round = 0; round < options.rounds; ++round) {
        bool sent = false;
        for (const QNetworkInterface &interface : interfaces) {
            const bool hasIPv4 =
                std::any_of(interface.addressEntries().cbegin(), interface.addressEntries().cend(),
                            [](const QNetworkAddressEntry &e) {
                                return e.ip().protocol() == QAbstractSocket::IPv4Protocol;
                            });
            // Only interfaces with an IPv4 address are used, because the socket is bound to IPv4.
            if (!hasIPv4)
                continue;
            socket.setMulticastInterface(interface);
            // When sending through this interface fails, the query goes out once more through the
            // default interface.
            if (socket.writeDatagram(query, options.group, options.port) < 0) {
                socket.setMulticastInterface(QNetworkInterface());
                (void)socket.writeDatagram(query, options.group, options.port);
            }
            sent = true;
        }
        // With no usable interface, the query still goes out once per round through the default
        // interface.
        if (!sent)
            (void)socket.writeDatagram(query, options.group, options.port);
        co_await QCoro::sleepFor(options.wait);
    }
    // One extra wait after the last round catches late answers, so the total is (rounds + 1) ×
    // wait: three rounds of one second take four seconds.
    co_await QCoro::sleepFor(options.wait);

    QList<CastDevice> devices = found.values();
    // Sorted by name; the sort is stable, so equal names keep the id order that QMap gives.
    std::stable_sort(devices.begin(), devices.end(),
                     [](const CastDevice &a, const CastDevice &b) { return a.name < b.name; });
    co_return devices;
}

QList<QHostAddress> castScanTargets(const QList<QHostAddress> &interfaceAddresses)
{
    QList<QHostAddress> targets;
    QSet<quint32> seen;
    for (const QHostAddress &own : interfaceAddresses) {
        bool ok = false;
        const quint32 ip = own.toIPv4Address(&ok);
        if (!ok || own.isLoopback())
            continue;
        const quint32 first = ip >> 24;
        const quint32 second = (ip >> 16) & 0xFF;
        const bool isPrivate = first == 10 || (first == 172 && second >= 16 && second <= 31)
            || (first == 192 && second == 168);
        if (!isPrivate)
            continue;
        const quint32 network = ip & 0xFFFFFF00u;
        for (quint32 host = 1; host <= 254; ++host) {
            const quint32 candidate = network | host;
            if (candidate != ip && !seen.contains(candidate)) {
                seen.insert(candidate);
                targets.append(QHostAddress(candidate));
            }
        }
    }
    return targets;
}

QCoro::Task<QList<CastDevice>> scanForCastDevices(CastScanOptions options)
{
    QList<QHostAddress> targets;
    // The options may supply the targets; otherwise they come from the machine's own addresses.
    if (options.targets) {
        targets = options.targets();
    } else {
        QList<QHostAddress> own;
        for (const QHostAddress &address : QNetworkInterface::allAddresses())
            own.append(address);
        targets = castScanTargets(own);
    }
    QList<CastDevice> devices;
    // At most options.batch handshakes run together, and the next batch starts only once every
    // probe of this one has finished.
    for (qsizetype start = 0; start < targets.size(); start += options.batch) {
        const QList<QHostAddress> batch = targets.mid(start, options.batch);
        // The probes of a batch run at once; each is awaited in address order.
        std::vector<QCoro::Task<bool>> probes;
        probes.reserve(size_t(batch.size()));
        for (const QHostAddress &address : batch)
            probes.push_back(answersOnCastPort(address, options.port, options.timeout));
        for (qsizetype i = 0; i < batch.size(); ++i) {
            if (!co_await probes[size_t(i)])
                continue;
            const QString text = batch.at(i).toString();
            // A scanned device is known only by its address, which serves as its id and in its
            // name; the model stays empty.
            devices.append(CastDevice {.id = text,
                                       .name = u"Cast device at "_s + text,
                                       .address = batch.at(i),
                                       .port = options.port});
        }
    }
    co_return devices;
}

} // namespace tessarine
