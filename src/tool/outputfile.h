#pragma once

#include "core/common/errors.h"
#include "tool/commands.h"

#include <QByteArray>
#include <QSaveFile>
#include <functional>

namespace tessarine::tool {

/// Makes a file's bytes from `input` and writes them to `output` whole or not at all; a failure
/// is reported as "path: reason". Returns the exit status: 0 written, 1 failed.
inline int writeOutput(const QString &input, const QString &output,
                       const std::function<QByteArray()> &make)
{
    QByteArray bytes;
    try {
        bytes = make();
    } catch (const PlainError &e) {
        err(QStringLiteral("%1: %2\n").arg(input, e.message()));
        return 1;
    }
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        err(QStringLiteral("%1: %2\n").arg(output, file.errorString()));
        return 1;
    }
    return 0;
}

} // namespace tessarine::tool
