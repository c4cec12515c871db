#pragma once
// What the running program does with a puzzle handed over by a later start.

#include <QByteArray>
#include <QString>

class QWindow;

namespace tessarine {

/// Why the puzzle file at `path` cannot be opened; empty when it can.
[[nodiscard]] QString puzzleFileError(const QString &path);

/// Brings `window` (the main window) forward, restoring it when minimised, and opens `path` there
/// as a puzzle given at start-up is opened; an empty path only brings it forward. Returns why
/// the file cannot be opened, which the window shows too, or empty.
QString openHandedOver(QWindow *window, const QString &path, const QByteArray &token = {});

} // namespace tessarine
