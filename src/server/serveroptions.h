#pragma once
// tessarine-server's command line.

#include "server/relayserver.h"

#include <QStringList>
#include <variant>

namespace tessarine {

/// The server's options, or a message for the person who typed them (the help text when asked).
struct ServerCommandLine
{
    RelayServer::Options options;
    QString tlsCert;
    QString tlsKey;
};

/// `arguments` includes the program name. Returns the options, or the text to print and whether
/// that is a failure.
[[nodiscard]] std::variant<ServerCommandLine, std::pair<QString, bool>>
parseServerCommandLine(const QStringList &arguments);

/// Reads the certificate chain and key into `options.tls`; empty on success, else why not.
[[nodiscard]] QString loadTls(ServerCommandLine &commandLine);

} // namespace tessarine
