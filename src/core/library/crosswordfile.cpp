#include "core/library/crosswordfile.h"

#include "core/common/errors.h"
#include "core/puzzle/ipuz.h"

#include <QFile>

namespace tessarine {

namespace {
// The ipuz cap is the larger of the two file caps; one byte more is enough to tell "too large".
constexpr qint64 ReadCap = 2097152 + 1;
} // namespace

QByteArray readCrosswordBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UserMessage(QStringLiteral("Couldn't read the file: ") + file.errorString());
    const QByteArray bytes = file.read(ReadCap);
    if (file.error() != QFileDevice::NoError)
        throw UserMessage(QStringLiteral("Couldn't read the file: ") + file.errorString());
    return bytes;
}

QByteArray readCrosswordFile(const QString &path)
{
    const QByteArray bytes = readCrosswordBytes(path);
    if (path.toLower().endsWith(QLatin1StringView(".ipuz")))
        return ipuzToPuz(bytes);
    return bytes;
}

} // namespace tessarine
