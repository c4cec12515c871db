#pragma once

#include "core/settings/env.h"

#include <QMap>
#include <QString>

/// For the life of the object, env() reads from this map instead of the process environment, so
/// a test never looks at the user's real folders.
class FakeEnv
{
public:
    explicit FakeEnv(QMap<QString, QString> values = {}) : m_values(std::move(values))
    {
        m_previous = tessarine::setEnvSource([this](const QString &name) {
            const auto it = m_values.constFind(name);
            return it == m_values.cend() ? std::nullopt : std::optional<QString>(*it);
        });
    }
    ~FakeEnv() { tessarine::setEnvSource(std::move(m_previous)); }
    FakeEnv(const FakeEnv &) = delete;
    FakeEnv &operator=(const FakeEnv &) = delete;

    void set(const QString &name, const QString &value) { m_values.insert(name, value); }
    void unset(const QString &name) { m_values.remove(name); }

private:
    QMap<QString, QString> m_values;
    tessarine::EnvSource m_previous;
};
