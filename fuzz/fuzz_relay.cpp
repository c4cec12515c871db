// The relay's frame handling without sockets: each input is a script of connections opening,
// frames from hosts and joiners, closes and the clock moving. The relay must never write to a
// connection after closing it, and everything it sends a host must be one of the host's frames.

#include "server/relay.h"

#include <QSet>
#include <QStringList>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

using namespace tessarine;

namespace {

// Reads the input front to back as the fuzz script; reading past the end gives 0, so a cut-off
// script still runs to the end of its step.
class Script
{
public:
    Script(const uint8_t *data, size_t size) : m_data(data), m_size(size) { }
    [[nodiscard]] bool done() const { return m_pos >= m_size; }
    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    QByteArray bytes()
    {
        // A length byte comes first and is clamped to what is left: a length of 10 with 4 bytes
        // remaining gives those 4.
        const size_t n = std::min<size_t>(byte(), m_size - std::min(m_pos, m_size));
        QByteArray out(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(n));
        m_pos += n;
        return out;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Stands in for the sockets: the driver fills opened and hosts before each open call, and every
// send and close from the relay is checked against them.
class Output : public RelayOutput
{
public:
    void send(quint64 conn, const QString &text) override
    {
        // Connections the script closed are marked closed before the relay hears of it, so a later
        // send to them is caught too.
        if (closed.contains(conn) || !opened.contains(conn))
            std::abort();
        if (hosts.contains(conn)) {
            // Parsing without exceptions gives a discarded value on bad JSON, which is not an
            // object and so aborts.
            const auto j = nlohmann::json::parse(text.toStdString(), nullptr, false);
            if (!j.is_object() || !j["t"].is_string())
                std::abort();
            const std::string t = j["t"];
            // Codes and resume tokens are kept so later steps can join and resume with values the
            // relay really gave.
            if (t == "room") {
                if (!j["code"].is_string() || !j["resume"].is_string())
                    std::abort();
                codes.append(QString::fromStdString(j["code"]));
                tokens.append(QString::fromStdString(j["resume"]));
            } else if (t == "open" || t == "close" || t == "from") {
                if (!j["cid"].is_string())
                    std::abort();
                cids.append(QString::fromStdString(j["cid"]));
            } else if (t != "refused") {
                std::abort();
            }
        }
    }
    // Closing twice is allowed; closing an id never opened is not.
    void close(quint64 conn) override
    {
        if (!opened.contains(conn))
            std::abort();
        closed.insert(conn);
    }

    QSet<quint64> opened;
    QSet<quint64> closed;
    QSet<quint64> hosts;
    QStringList codes;
    QStringList tokens;
    QStringList cids;
};

// A byte of 200 or more, or an empty list, gives the fallback, so unknown values are tried too;
// byte 7 over three entries picks entry 1.
QString pick(const QStringList &list, uint8_t b, const QString &otherwise)
{
    return list.isEmpty() || b >= 200 ? otherwise : list[b % list.size()];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Script script(data, size);
    // Small limits, so short scripts reach the room, rate and size limits.
    RelayLimits limits;
    limits.joinersPerRoom = 4;
    limits.roomsPerIp = 3;
    limits.codeMisses = 3;
    limits.joinerFramesPerSecond = 20;
    limits.hostFramesPerSecond = 40;
    limits.earlyFrames = 3;
    limits.joinerFrameBytes = 200;
    limits.hostFrameBytes = 240;
    qint64 now = 0;
    Output out;
    // Every room line names its room.
    const auto log = [](const QString &line) {
        // After "room " must come six characters with no space among them.
        if (line.startsWith(u"room ") && (line.size() < 11 || line.mid(5, 6).contains(u' ')))
            std::abort();
    };
    Relay relay(
        limits, out, [&now] { return now; }, log);
    quint64 next = 1;
    QList<quint64> conns;
    // With nothing opened yet this gives 0, an id the relay never saw.
    const auto conn = [&](uint8_t b) { return conns.isEmpty() ? 0 : conns[b % conns.size()]; };

    while (!script.done()) {
        // Eight kinds of step; any byte maps to one.
        switch (script.byte() % 8) {
        case 0: { // a host connects
            const uint8_t how = script.byte();
            QString query = QStringLiteral("v=2");
            // Choice 0 or 3 keeps the plain query, 1 sends raw bytes, 2 tries to resume with a
            // known code and either a known token or wrong bytes. Three addresses let the
            // per-address room limit be hit.
            if (how % 4 == 1)
                query = QString::fromLatin1(script.bytes());
            else if (how % 4 == 2) {
                // One read per statement: the input means the same under every compiler.
                const QString code = pick(out.codes, script.byte(), QString());
                const uint8_t which = script.byte();
                const QString wrong = QString::fromLatin1(script.bytes());
                query += QStringLiteral("&resume=") + code + u'.' + pick(out.tokens, which, wrong);
            }
            const quint64 id = next++;
            out.opened.insert(id);
            out.hosts.insert(id);
            conns.append(id);
            relay.open(id,
                       {QStringLiteral("10.0.0.%1").arg(how % 3), QStringLiteral("/host"), query,
                        how >= 250});
            break;
        }
        case 1: { // a joiner connects
            const uint8_t how = script.byte();
            // An odd byte sends raw bytes as the code; an even one a known code in lower case.
            const QString code = how % 2 ? QString::fromLatin1(script.bytes())
                                         : pick(out.codes, script.byte(), QString()).toLower();
            const quint64 id = next++;
            out.opened.insert(id);
            conns.append(id);
            relay.open(id,
                       {QStringLiteral("10.0.1.%1").arg(how % 3), QStringLiteral("/join/") + code,
                        QString(), how >= 250});
            break;
        }
        case 2: { // a host frame built from known cids
            const quint64 id = conn(script.byte());
            // "x" is a kind the relay does not know.
            static const char *const kinds[] = {"to", "all", "admit", "kick", "end", "x"};
            nlohmann::json frame;
            const uint8_t shape = script.byte();
            frame["t"] = kinds[shape % 6];
            if (shape & 0x08)
                frame["cid"] = pick(out.cids, script.byte(), QStringLiteral("c1")).toStdString();
            if (shape & 0x10)
                frame["data"] = script.bytes().toStdString();
            if (shape & 0x20)
                frame["except"] = pick(out.cids, script.byte(), QString()).toStdString();
            // Overwrites any text data with a number, a field of the wrong type.
            if (shape & 0x40)
                frame["data"] = 7;
            relay.text(id,
                       QString::fromStdString(
                           frame.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
            break;
        }
        case 3: // raw text from anyone
        case 4: {
            const quint64 id = conn(script.byte());
            relay.text(id, QString::fromUtf8(script.bytes()));
            break;
        }
        case 5:
            relay.binary(conn(script.byte()), script.byte());
            break;
        case 6: {
            const quint64 id = conn(script.byte());
            out.closed.insert(id);
            relay.closed(id);
            break;
        }
        case 7:
            // Each step moves the clock 0 to 63750 ms.
            now += qint64(script.byte()) * 250;
            relay.tick();
            break;
        }
    }
    // Whatever happened, every room can still be ended, and nothing is left behind.
    for (const quint64 id : std::as_const(conns)) {
        // The list keeps closed ids, so some are closed again here; the relay must take that.
        out.closed.insert(id);
        relay.closed(id);
    }
    // Waiting out the resume window lets rooms kept for a returning host expire.
    now += limits.resumeWindowMs;
    relay.tick();
    const RelayMetrics::Gauges g = relay.gauges();
    if (g.rooms != 0 || g.hosts != 0 || g.joiners != 0)
        std::abort();
    return 0;
}
