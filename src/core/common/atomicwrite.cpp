#include "core/common/atomicwrite.h"

#include "core/common/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace tessarine {

namespace {

// Without this a power cut soon after the rename can leave an empty file in place on file
// systems that delay writing the data.
bool syncToDisk(QFile &file)
{
    if (!file.flush())
        return false;
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    // A file system that cannot sync (EINVAL) has still been handed the data.
    return ::fsync(file.handle()) == 0 || errno == EINVAL;
#endif
}

// QFile::rename refuses to replace an existing file, and removing the target first would open a
// window in which no file exists at all.
QString renameOver(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    const QString nativeFrom = QDir::toNativeSeparators(from);
    const QString nativeTo = QDir::toNativeSeparators(to);
    if (MoveFileExW(reinterpret_cast<LPCWSTR>(nativeFrom.utf16()),
                    reinterpret_cast<LPCWSTR>(nativeTo.utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return u"error %1"_s.arg(GetLastError());
#else
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return {};
    return QString::fromLocal8Bit(std::strerror(errno));
#endif
}

} // namespace

void writeFileAtomically(const QString &path, QByteArrayView bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw UserMessage(
            u"Could not create the folder %1."_s.arg(QDir::toNativeSeparators(folder)));

    const QString temporary = path + u".tmp"_s;
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw UserMessage(u"Could not write %1: %2."_s.arg(QDir::toNativeSeparators(temporary),
                                                           file.errorString()));
    if (file.write(bytes.data(), bytes.size()) != bytes.size() || !syncToDisk(file)) {
        const QString reason = file.errorString();
        file.close();
        throw UserMessage(
            u"Could not write %1: %2."_s.arg(QDir::toNativeSeparators(temporary), reason));
    }
    file.close();

    const QString failure = renameOver(temporary, path);
    if (!failure.isEmpty())
        throw UserMessage(
            u"Could not replace %1: %2."_s.arg(QDir::toNativeSeparators(path), failure));
}

} // namespace tessarine
