#pragma once

#include "core/library/entry.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace tessarine {

/// Scans the library folder on a worker thread and hands back the finished, sorted entry list.
/// A missing folder gives an empty list; a folder that cannot be listed throws UserMessage.
[[nodiscard]] QCoro::Task<QList<Entry>> scanLibrary(QString path);

/// The scan itself, blocking: lists, groups, reads and sorts. Call it off the user-interface
/// thread. Throws UserMessage when a folder cannot be listed.
[[nodiscard]] QList<Entry> scanFolder(const QString &path);

/// Files of one puzzle grouped by name stem, in order of first appearance.
[[nodiscard]] QList<Entry> groupPaths(const QStringList &paths);

/// Fills an entry from its puzzle bytes (none: unreadable) and works out its date and title.
void describeEntry(Entry &entry, const std::optional<QByteArray> &bytes);

/// Drops entries without any file and sorts: dated first, newest first, then by title.
[[nodiscard]] QList<Entry> sortEntries(QList<Entry> entries);

} // namespace tessarine
