#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace tessarine {

/// The value of an environment variable, or nothing when it is unset or empty. The one place
/// where the application reads its environment.
[[nodiscard]] std::optional<QString> env(const QString &name);

/// Where env() looks names up.
using EnvSource = std::function<std::optional<QString>(const QString &name)>;

/// Replaces where env() looks names up and returns the previous source; an empty function restores
/// the process environment. Meant for tests, so that nothing reads or writes the user's real
/// folders; set it before other threads start.
EnvSource setEnvSource(EnvSource source);

} // namespace tessarine
