#pragma once

#include <QByteArrayView>
#include <QString>

namespace tessarine {

/// Puts `bytes` in place of the file at `path` so that no reader, and no crash or kill at any
/// moment, ever sees a partly written file: creates the containing folder with its missing
/// parents, writes `path` + ".tmp" (replacing an earlier one) through to the disk, then renames it
/// over `path`. Throws UserMessage when any step fails; the file at `path` is then untouched, and a
/// failed rename leaves the ".tmp" file behind for the next write to replace.
void writeFileAtomically(const QString &path, QByteArrayView bytes);

} // namespace tessarine
