/*
 * Writes the relay's counters, plus a caller's snapshot of gauges, in Prometheus text exposition
 * format. Each metric gets a HELP and a TYPE line followed by its sample lines. Plain counters and
 * gauges are one unlabelled sample each. Each of the three reason maps becomes one counter family,
 * with a reason label per key in the map's sorted key order.
 */
#include "server/metrics.h"

namespace tessarine {

namespace {

// Name and help are written as given with no escaping, so they must hold no newline.
void family(QByteArray &out, const char *name, const char *type, const char *help)
{
    out += QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n';
}

// One unlabelled sample line; callers cast the unsigned counters to qint64 before passing them.
void sample(QByteArray &out, const char *name, qint64 value)
{
    out += QByteArray(name) + ' ' + QByteArray::number(value) + '\n';
}

// Example: refusals {"busy": 2, "version": 1} gives tessarine_relay_refusals_total{reason="busy"}
// 2 and then the version line. An empty map writes only the two header lines. Reasons go inside
// the quotes unescaped, so a key must hold no quote, backslash or newline.
void labelled(QByteArray &out, const char *name, const char *help,
              const std::map<QByteArray, quint64> &counts)
{
    family(out, name, "counter", help);
    for (const auto &[reason, count] : counts)
        out += QByteArray(name) + "{reason=\"" + reason + "\"} " + QByteArray::number(count) + '\n';
}

} // namespace

// The order of families is fixed here, so the output order is the same on every scrape; only the
// reason lines vary with what has been counted.
QByteArray RelayMetrics::text(const Gauges &g) const
{
    QByteArray out;
    family(out, "tessarine_relay_rooms", "gauge",
           "Rooms open, including those whose host is away.");
    sample(out, "tessarine_relay_rooms", g.rooms);
    family(out, "tessarine_relay_rooms_away", "gauge", "Rooms waiting for their host to resume.");
    sample(out, "tessarine_relay_rooms_away", g.roomsAway);
    family(out, "tessarine_relay_connections", "gauge",
           "Open connections, plain HTTP and not yet upgraded ones included.");
    sample(out, "tessarine_relay_connections", g.connections);
    family(out, "tessarine_relay_hosts", "gauge", "Host WebSocket connections.");
    sample(out, "tessarine_relay_hosts", g.hosts);
    family(out, "tessarine_relay_joiners", "gauge", "Joiner WebSocket connections.");
    sample(out, "tessarine_relay_joiners", g.joiners);
    family(out, "tessarine_relay_rooms_opened_total", "counter", "Rooms opened.");
    sample(out, "tessarine_relay_rooms_opened_total", qint64(roomsOpened));
    family(out, "tessarine_relay_frames_in_total", "counter", "WebSocket frames received.");
    sample(out, "tessarine_relay_frames_in_total", qint64(framesIn));
    family(out, "tessarine_relay_frames_out_total", "counter", "WebSocket frames sent.");
    sample(out, "tessarine_relay_frames_out_total", qint64(framesOut));
    family(out, "tessarine_relay_bytes_in_total", "counter", "Payload bytes received.");
    sample(out, "tessarine_relay_bytes_in_total", qint64(bytesIn));
    family(out, "tessarine_relay_bytes_out_total", "counter", "Payload bytes sent.");
    sample(out, "tessarine_relay_bytes_out_total", qint64(bytesOut));
    family(out, "tessarine_relay_http_requests_total", "counter", "Plain HTTP requests answered.");
    sample(out, "tessarine_relay_http_requests_total", qint64(httpRequests));
    labelled(out, "tessarine_relay_refusals_total", "Connections turned away, by reason.",
             refusals);
    labelled(out, "tessarine_relay_drops_total", "Connections the relay ended, by reason.", drops);
    labelled(out, "tessarine_relay_ignored_frames_total", "Frames received and ignored, by reason.",
             ignored);
    return out;
}

} // namespace tessarine
