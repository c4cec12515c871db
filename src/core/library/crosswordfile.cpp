#include "core/library/crosswordfile.h"

#include "core/common/errors.h"
#include "core/puzzle/ipuz.h"

#include <QFile>
#include <algorithm>
#include <optional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tessarine {

namespace {
// The ipuz cap is the larger of the two file caps; one byte more is enough to tell "too large".
constexpr qint64 ReadCap = 2097152 + 1;

#ifdef Q_OS_UNIX
// The common case in four system calls (open, fstat, read, close) where QFile takes six and
// its engine's bookkeeping: the tool and the scan read thousands of small files. Anything out of
// the ordinary (an error, a folder, a file without a size, one that grew or shrank) is left to
// QFile, so messages and limits stay the same.
std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> bytes;
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        const qint64 wanted = std::min<qint64>(maxBytes, info.st_size);
        QByteArray buffer(wanted, Qt::Uninitialized);
        if (::read(fd, buffer.data(), size_t(wanted)) == wanted)
            bytes = std::move(buffer);
    }
    ::close(fd);
    return bytes;
}
#endif

} // namespace

QByteArray readFileUpTo(const QString &path, qint64 maxBytes)
{
#ifdef Q_OS_UNIX
    if (std::optional<QByteArray> bytes = readRegularFile(path, maxBytes))
        return *std::move(bytes);
#endif
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw UserMessage(QStringLiteral("Couldn't read the file: ") + file.errorString());
    // A regular file's size is known, so its bytes arrive in one read into a buffer of that size;
    // QIODevice::read(max) would allocate the whole cap first. A pipe or a device has no size
    // (nor has an empty file): read until it ends or the cap is reached.
    const qint64 size = file.size();
    const qint64 wanted = size > 0 ? std::min(maxBytes, size) : maxBytes;
    qint64 capacity = size > 0 ? wanted : std::min(maxBytes, qint64(65536));
    QByteArray bytes(capacity, Qt::Uninitialized);
    qint64 have = 0;
    while (have < wanted) {
        if (have == capacity) {
            capacity = std::min(maxBytes, capacity * 2);
            bytes.resize(capacity);
        }
        const qint64 got = file.read(bytes.data() + have, capacity - have);
        if (got < 0)
            throw UserMessage(QStringLiteral("Couldn't read the file: ") + file.errorString());
        if (got == 0)
            break;
        have += got;
    }
    bytes.truncate(have);
    return bytes;
}

QByteArray readCrosswordBytes(const QString &path)
{
    return readFileUpTo(path, ReadCap);
}

QByteArray readCrosswordFile(const QString &path)
{
    const QByteArray bytes = readCrosswordBytes(path);
    if (path.toLower().endsWith(QLatin1StringView(".ipuz")))
        return ipuzToPuz(bytes);
    return bytes;
}

} // namespace tessarine
