/*
 * Converts between ISO 8601 text and QDateTime. parseIsoDateTime matches the whole text against
 * one pattern, then builds the date, time and zone, and checks each one. storedDateTime writes
 * local time with milliseconds and no zone.
 */
#include "core/sources/datetimes.h"

#include <QRegularExpression>

namespace tessarine {

std::optional<QDateTime> parseIsoDateTime(QStringView text)
{
    static const QRegularExpression iso(
        QStringLiteral("^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
                       "(?:[T ](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
                       "(?: ?([zZ])| ?([+-])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    const QRegularExpressionMatch m = iso.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // A group that took no part in the match gives an empty view, which converts to 0, so a bare
    // date means midnight.
    const auto number = [&m](int group) { return m.capturedView(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    if (!date.isValid())
        return std::nullopt;
    // Fraction examples: ".5" becomes "500", so 500 ms, and ".123456" becomes 123 ms.
    int msecs = 0;
    if (m.hasCaptured(7)) // the fraction, rounded down to milliseconds
        msecs = m.capturedView(7).left(3).toString().leftJustified(3, u'0').toInt();
    const QTime time(number(4), number(5), number(6), msecs);
    if (!time.isValid())
        return std::nullopt;
    if (m.hasCaptured(8))
        return QDateTime(date, time, Qt::UTC);
    if (m.hasCaptured(9)) {
        const int minutes = number(10) * 60 + number(11);
        if (number(10) > 23 || number(11) > 59)
            return std::nullopt;
        // Example: "+05:30" gives 330 minutes, an offset of 19800 seconds, and "-05" gives -18000
        // seconds.
        const int sign = m.capturedView(9) == u"-" ? -1 : 1;
        return QDateTime(date, time, Qt::OffsetFromUTC, sign * minutes * 60);
    }
    return QDateTime(date, time);
}

QString storedDateTime(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

} // namespace tessarine
