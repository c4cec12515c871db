#pragma once

#include <QString>
#include <stdexcept>

namespace tessarine {

/// A file or message that cannot be read; carries the plain sentence shown to the user.
class FormatError : public std::runtime_error
{
public:
    explicit FormatError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    { }
    [[nodiscard]] const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

/// Ends a whole user action (a download, an import run, a join) with one sentence that the
/// screen shows unchanged.
class UserMessage : public std::runtime_error
{
public:
    explicit UserMessage(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    { }
    [[nodiscard]] const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

} // namespace tessarine
