#pragma once

#include <QByteArray>
#include <QString>

namespace tessarine {

/// Reads a crossword file from disk as Across Lite bytes; a path ending in ".ipuz" (any case) is
/// converted first. Throws UserMessage when the file cannot be read and FormatError when an ipuz
/// file is refused. Reads no more than the largest crossword file accepted, plus one byte, so a
/// huge file is refused as too large without being loaded whole.
[[nodiscard]] QByteArray readCrosswordFile(const QString &path);

/// The raw bytes of a crossword file, read under the same cap and with the same errors.
[[nodiscard]] QByteArray readCrosswordBytes(const QString &path);

/// At most `maxBytes` of a file, from its start, straight into one buffer: a file is read up to
/// the size it has when opened; one without a size (a pipe, a device) until it ends or the cap is
/// reached. Throws UserMessage when the file cannot be opened or read.
[[nodiscard]] QByteArray readFileUpTo(const QString &path, qint64 maxBytes);

} // namespace tessarine
