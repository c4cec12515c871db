#include "core/library/librarystore.h"

#include "core/common/errors.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tessarine {

namespace {

// Names reach here from archives, feeds and peers: a path may only go down into the folder.
bool staysInside(const QString &relativePath)
{
    if (relativePath.isEmpty() || relativePath.startsWith(u'/') || relativePath.contains(u'\\')
        || relativePath.contains(QChar(0)) || QDir::isAbsolutePath(relativePath))
        return false;
    for (const QStringView part : QStringView(relativePath).split(u'/')) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
#ifdef _WIN32
        if (part.contains(u':'))
            return false;
#endif
    }
    return true;
}

// Writes to a file already open and flushes it to disk; an error's text, or nothing.
QString writeOpen(QFile &file, const QByteArray &bytes)
{
    if (file.write(bytes) != bytes.size() || !file.flush())
        return file.errorString();
#ifdef _WIN32
    if (_commit(file.handle()) != 0)
        return QStringLiteral("Couldn't flush %1 to disk").arg(file.fileName());
#else
    if (::fsync(file.handle()) != 0)
        return QStringLiteral("Couldn't flush %1 to disk").arg(file.fileName());
#endif
    return QString();
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("Couldn't create the folder for %1").arg(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return file.errorString();
    return writeOpen(file, bytes);
}

struct Created
{
    QString relativePath;
    QString error;
};

// Checking that a name is free and then opening it would let another writer take the name in
// between; opening it exclusively asks the file system both at once.
Created createFile(const LibraryStore &store, const QString &folder, const QString &stem,
                   const QString &extension, const QByteArray &bytes)
{
    const QString first = folder + u'/' + stem + extension;
    if (!QDir().mkpath(QFileInfo(store.file(first)).absolutePath()))
        return {QString(), QStringLiteral("Couldn't create the folder for %1").arg(first)};
    for (int n = 1;; ++n) {
        const QString candidate =
            n == 1 ? first : folder + u'/' + stem + QStringLiteral(" (%1)").arg(n) + extension;
        QFile file(store.file(candidate));
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.exists())
                continue;
            return {QString(), file.errorString()};
        }
        const QString error = writeOpen(file, bytes);
        if (!error.isEmpty()) {
            // The name is ours and the file half written: leave no broken puzzle behind.
            file.remove();
            return {QString(), error};
        }
        return {candidate, QString()};
    }
}

QString removeFile(const QString &path)
{
    QFile file(path);
    if (!file.exists() || file.remove())
        return QString();
    return file.errorString();
}

} // namespace

QString LibraryStore::file(const QString &relativePath) const
{
    if (!staysInside(relativePath))
        throw UserMessage(
            QStringLiteral("That file name can't be used in the library: %1").arg(relativePath));
    QString base = QDir::toNativeSeparators(m_libraryPath);
    if (!base.endsWith(QDir::separator()))
        base += QDir::separator();
    return base + QDir::toNativeSeparators(relativePath);
}

QCoro::Task<> LibraryStore::write(QString relativePath, QByteArray bytes) const
{
    const QString path = file(relativePath);
    // Kept out of the co_await expression: GCC 12 destroys temporaries there twice.
    QFuture<QString> done = QtConcurrent::run(writeFile, path, bytes);
    const QString error = co_await done;
    if (!error.isEmpty())
        throw UserMessage(QStringLiteral("Couldn't save %1: %2").arg(relativePath, error));
}

QCoro::Task<QString> LibraryStore::writeNew(QString folder, QString stem, QString extension,
                                            QByteArray bytes) const
{
    // Refuses a name that would leave the folder here, on this thread; " (n)" keeps it inside.
    (void)file(folder + u'/' + stem + extension);
    QFuture<Created> done = QtConcurrent::run(createFile, *this, folder, stem, extension, bytes);
    const Created created = co_await done;
    if (!created.error.isEmpty())
        throw UserMessage(QStringLiteral("Couldn't save %1: %2")
                              .arg(folder + u'/' + stem + extension, created.error));
    co_return created.relativePath;
}

QCoro::Task<> LibraryStore::remove(QString relativePath) const
{
    const QString path = file(relativePath);
    QFuture<QString> done = QtConcurrent::run(removeFile, path);
    const QString error = co_await done;
    if (!error.isEmpty())
        throw UserMessage(QStringLiteral("Couldn't delete %1: %2").arg(relativePath, error));
}

QCoro::Task<> deleteEntryFiles(Entry entry, QString libraryPath)
{
    QString prefix = QDir::toNativeSeparators(libraryPath);
    if (!prefix.endsWith(QDir::separator()))
        prefix += QDir::separator();
    QStringList paths;
    for (const QString *p : {&entry.puzzlePath, &entry.pdfPath, &entry.officialPdfPath}) {
        if (!p->isEmpty() && !paths.contains(*p))
            paths.append(*p);
    }
    const LibraryStore store(libraryPath);
    for (const QString &path : paths) {
        const QString native = QDir::toNativeSeparators(path);
        if (!native.startsWith(prefix))
            continue;
        co_await store.remove(QDir::fromNativeSeparators(native.mid(prefix.size())));
    }
}

} // namespace tessarine
