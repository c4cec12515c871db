#include "core/settings/env.h"

#include <QtGlobal>

namespace tessarine {

namespace {

EnvSource &currentSource()
{
    static EnvSource current;
    return current;
}

} // namespace

std::optional<QString> env(const QString &name)
{
    std::optional<QString> value;
    if (currentSource()) {
        value = currentSource()(name);
    } else {
        const QByteArray key = name.toLocal8Bit();
        if (qEnvironmentVariableIsSet(key.constData()))
            value = qEnvironmentVariable(key.constData());
    }
    if (value && value->isEmpty())
        return std::nullopt;
    return value;
}

EnvSource setEnvSource(EnvSource source)
{
    EnvSource previous = std::move(currentSource());
    currentSource() = std::move(source);
    return previous;
}

} // namespace tessarine
