#pragma once

#include <QDate>
#include <QString>

namespace tessarine {

// The application's only date formats, in English whatever the system's language. An invalid
// date gives the empty text.

/// "Sunday, January 5, 2025".
[[nodiscard]] QString longDate(QDate date);
/// "Jan 5, 2025".
[[nodiscard]] QString shortDate(QDate date);
/// "2025-01-05"; the year as a plain number.
[[nodiscard]] QString isoDate(QDate date);

} // namespace tessarine
