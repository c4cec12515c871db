#include "core/library/crosswordfile.h"

#include "core/common/errors.h"
#include "core/puzzle/ipuz.h"

#include <QFile>
#include <algorithm>

namespace tessarine {

namespace {
// The ipuz cap is the larger of the two file caps; one byte more is enough to tell "too large".
constexpr qint64 ReadCap = 2097152 + 1;
} // namespace

QByteArray readFileUpTo(const QString &path, qint64 maxBytes)
{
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
