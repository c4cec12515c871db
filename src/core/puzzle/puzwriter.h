#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tessarine {

/// Writes a complete Across Lite file with every checksum of the published format. `answers` has
/// one entry per square: "" for a block, else 1 to 10 characters from A–Z and 0–9; `circles` one
/// flag per square; `clues` in file order (across before down for each number).
[[nodiscard]] QByteArray writePuz(const QStringList &answers, const QString &author,
                                  const QList<bool> &circles, const QStringList &clues,
                                  const QString &copyright, int height, const QString &notes,
                                  const QString &title, int width);

} // namespace tessarine
