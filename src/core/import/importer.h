#pragma once
// core/import: adding puzzles from files, ZIP archives (with AES) and web links.

#include "core/library/librarystore.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace tessarine {

/// One file offered for import. The size is asked first; the bytes are read only when the size
/// is within the limit for the file's type, and no more of them than one past that limit, since
/// a file can grow after its size was asked.
struct ImportSource
{
    QString name; ///< without folders
    std::function<qint64()> length;
    std::function<QCoro::Task<QByteArray>(qint64 maxBytes)>
        read; ///< at most maxBytes, from the start
};

/// The puzzle keys a run compares against. Shared, not copied: the caller's set gains the key of
/// every saved puzzle, so a second run over the same set never writes a puzzle twice.
using KnownKeys = std::shared_ptr<QSet<QString>>;

/// The outcome of one import run.
struct ImportResult
{
    KnownKeys known = std::make_shared<QSet<QString>>();
    int added = 0;
    int duplicates = 0;
    QStringList skipped; ///< "name: reason" per file or archive entry not imported
};

/// Imports files from disk into the library's "Added" folder. `password` is absent on a first
/// attempt. Throws ZipPasswordNeeded or ZipPasswordWrong, which end the run.
[[nodiscard]] QCoro::Task<ImportResult> importPaths(QString libraryPath, QStringList paths,
                                                    KnownKeys known,
                                                    std::optional<QString> password);

[[nodiscard]] QCoro::Task<ImportResult> importSources(QString libraryPath,
                                                      QList<ImportSource> sources, KnownKeys known,
                                                      std::optional<QString> password);

/// Downloads a link and imports what it leads to. Throws UserMessage for a text that is not a
/// web link, a download failure, or a page that is no crossword or archive.
[[nodiscard]] QCoro::Task<ImportResult> importUrl(QString libraryPath, QString text,
                                                  KnownKeys known, std::optional<QString> password);

/// Saves ".puz" or ipuz bytes under `folder` (relative to the library) unless their puzzle is
/// already known; returns the relative path written, or none (skipped or duplicate).
[[nodiscard]] QCoro::Task<std::optional<QString>> savePuzzleBytes(LibraryStore store,
                                                                  QByteArray bytes, QString stem,
                                                                  ImportResult &result,
                                                                  QString folder, QString name);

/// A file name stem that is safe on every platform: no path characters, no reserved device
/// names, at most 80 characters, never empty.
[[nodiscard]] QString safeFileStem(const QString &text);

/// Keeps a copy of the puzzle a host shared, under "Shared" in the library folder: named after
/// its title ("Shared puzzle" when it has none), never over another file. Returns the path
/// relative to the library folder.
[[nodiscard]] QCoro::Task<QString> saveSharedPuzzle(LibraryStore store, QByteArray bytes,
                                                    QString title);

/// One line for the user: "Added 2 puzzles · 1 already in your library · 3 skipped."
[[nodiscard]] QString importSummary(const ImportResult &result);

} // namespace tessarine
