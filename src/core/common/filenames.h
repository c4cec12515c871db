#pragma once

#include <QString>

namespace tessarine {

/// Windows keeps a few device names (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9) whatever
/// follows the first dot, so "aux" or "con.backup" can be neither a file nor a folder there.
/// Such a name gets " puzzle" appended; any other comes back unchanged. Every name the
/// application makes for a file or folder in the library goes through this one rule.
[[nodiscard]] QString avoidDeviceName(const QString &name);

} // namespace tessarine
