#pragma once

#include "core/library/entry.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace tessarine {

/// Writes and deletes files inside the library folder, addressed by paths relative to it with
/// forward slashes (Sources/Daily/2024-03-05 - Daily.puz). A path that would leave the folder is
/// refused with UserMessage.
class LibraryStore
{
public:
    explicit LibraryStore(QString libraryPath) : m_libraryPath(std::move(libraryPath)) { }

    [[nodiscard]] const QString &libraryPath() const { return m_libraryPath; }

    /// Creates missing folders, writes the bytes over any file of that name and flushes them to
    /// disk. Runs off the user-interface thread.
    [[nodiscard]] QCoro::Task<> write(QString relativePath, QByteArray bytes) const;

    /// Writes the bytes to a file that did not exist before, in `folder`: stem + extension, or
    /// the first free one of "stem (2)" + extension, "stem (3)" + extension, … Each name is
    /// created exclusively, so two writers at once never share one. Creates missing folders,
    /// flushes the bytes to disk and returns the relative path written. Runs off the
    /// user-interface thread.
    [[nodiscard]] QCoro::Task<QString> writeNew(QString folder, QString stem, QString extension,
                                                QByteArray bytes) const;

    /// Deletes the file; a missing file is not an error.
    [[nodiscard]] QCoro::Task<> remove(QString relativePath) const;

    /// The full path of a library file, with the platform's separators.
    [[nodiscard]] QString file(const QString &relativePath) const;

private:
    QString m_libraryPath;
};

/// Deletes the entry's files that lie inside the library folder, one after another; files outside
/// it are left alone. Errors reach the caller; files deleted before one stay deleted.
[[nodiscard]] QCoro::Task<> deleteEntryFiles(Entry entry, QString libraryPath);

} // namespace tessarine
