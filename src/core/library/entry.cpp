#include "core/library/entry.h"

#include "core/common/errors.h"
#include "core/library/crosswordfile.h"

#include <QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>

namespace tessarine {

QByteArray Entry::readPuz() const
{
    if (bytes)
        return *bytes;
    if (puzzlePath.isEmpty())
        throw std::logic_error("Entry::readPuz on an entry without a puzzle");
    return readCrosswordFile(puzzlePath);
}

QCoro::Task<QByteArray> Entry::readPdf(QString path)
{
    // Runs on a pool thread; a failure comes back as an empty result with the error text.
    struct Result
    {
        QByteArray bytes;
        QString error;
    };
    // Kept out of the co_await expression: GCC 12 destroys temporaries there twice.
    QFuture<Result> read = QtConcurrent::run([path]() {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return Result {{}, file.errorString()};
        Result r {file.readAll(), {}};
        if (file.error() != QFileDevice::NoError)
            r.error = file.errorString();
        return r;
    });
    const Result result = co_await read;
    if (!result.error.isEmpty())
        throw UserMessage(QStringLiteral("Couldn't read the PDF: ") + result.error);
    co_return result.bytes;
}

} // namespace tessarine
