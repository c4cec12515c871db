#pragma once
// Counters the relay keeps for /metrics, written in the Prometheus text format.

#include <QByteArray>
#include <QString>
#include <map>

namespace tessarine {

/// What the relay has done since it started; gauges are read from the relay when written out.
struct RelayMetrics
{
    quint64 framesIn = 0;
    quint64 framesOut = 0;
    quint64 bytesIn = 0;
    quint64 bytesOut = 0;
    quint64 roomsOpened = 0;
    quint64 httpRequests = 0;
    // Keyed by short labels ("unknown-code", "rate", …), so the set stays small and fixed.
    std::map<QByteArray, quint64> refusals;
    std::map<QByteArray, quint64> drops;
    std::map<QByteArray, quint64> ignored;

    struct Gauges
    {
        qint64 rooms = 0;
        qint64 roomsAway = 0;
        qint64 hosts = 0;
        qint64 joiners = 0;
        qint64 connections = 0;
    };

    [[nodiscard]] QByteArray text(const Gauges &gauges) const;
};

} // namespace tessarine
