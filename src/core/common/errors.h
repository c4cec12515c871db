#pragma once
// core/common: what every folder may use. The failures the core raises, each with one plain
// sentence that a screen shows unchanged.

#include <QString>
#include <stdexcept>

namespace tessarine {

/// A failure whose message is meant for the user; catch this to handle both kinds below.
class PlainError : public std::runtime_error
{
public:
    explicit PlainError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    { }
    [[nodiscard]] const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

/// A file or message that cannot be read.
class FormatError : public PlainError
{
public:
    using PlainError::PlainError;
};

/// Ends a whole user action (a download, an import run, a join).
class UserMessage : public PlainError
{
public:
    using PlainError::PlainError;
};

} // namespace tessarine
