#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <optional>

namespace tessarine {

/// An ISO 8601 date or date-time filling the whole text: a year of 4 to 6 digits (optionally
/// signed), month and day with optional hyphens, then optionally "T" or a blank and a time whose
/// colons and later parts are optional (a fraction after "." or ","), then optionally a zone (Z,
/// or a sign with hours and optional minutes, a blank allowed before it). Without a zone the time
/// is local. Anything else, or a day or time that does not exist, gives none.
[[nodiscard]] std::optional<QDateTime> parseIsoDateTime(QStringView text);

/// How sources.json writes a date-time: local time with milliseconds and no zone,
/// e.g. 2024-03-09T14:30:00.000.
[[nodiscard]] QString storedDateTime(const QDateTime &time);

} // namespace tessarine
