/*
 * Splits a second count into hours, minutes and seconds for display; minutes and seconds are taken
 * with a modulo that stays non-negative.
 */
#pragma once

#include <QString>

namespace tessarine {

/// The clock as shown: m:ss below an hour (0:00, 59:59), then h:mm:ss (1:02:05).
[[nodiscard]] inline QString formatTime(qint64 seconds)
{
    const auto mod = [](qint64 a, qint64 b) { return ((a % b) + b) % b; };
    // Division rounded down, also for negative counts.
    const qint64 h = seconds >= 0 ? seconds / 3600 : -((-seconds + 3599) / 3600);
    const qint64 m = mod(seconds, 3600) / 60;
    const qint64 s = mod(seconds, 60);
    const QString ss = QStringLiteral("%1").arg(s, 2, 10, QChar(u'0'));
    if (h < 1)
        return QStringLiteral("%1:%2").arg(m).arg(ss);
    // Example: 3725 gives h 1, m 2, s 5, so "1:02:05".
    return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QChar(u'0')).arg(ss);
}

} // namespace tessarine
