#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace tessarine {

/// A quick look at downloaded or unpacked bytes: do they seem to be an ipuz file?
[[nodiscard]] bool looksLikeIpuz(QByteArrayView bytes);

/// Converts an ipuz crossword into the bytes of an Across Lite file. `credit` becomes the last
/// paragraph of the notes. Throws FormatError with the refusal's sentence.
[[nodiscard]] QByteArray ipuzToPuz(QByteArrayView bytes, const QString &credit = QString());

} // namespace tessarine
