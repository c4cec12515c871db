// tessarine-server: the relay for games played over the internet by code.

#include "server/relayserver.h"
#include "server/serveroptions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>

using namespace tessarine;
using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    // Qt's own event dispatcher: the GLib one walks a list of every socket's notifier each time a
    // socket starts or stops waiting to write, which with thousands of peers costs more than the
    // relay's own work.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"tessarine-server"_s);
    auto parsed = parseServerCommandLine(QCoreApplication::arguments());
    if (const auto *message = std::get_if<std::pair<QString, bool>>(&parsed)) {
        std::fputs(qPrintable(message->first), message->second ? stderr : stdout);
        return message->second ? 2 : 0;
    }
    ServerCommandLine &commandLine = std::get<ServerCommandLine>(parsed);
    if (const QString error = loadTls(commandLine); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // One line per event; lines never carry game content or resume tokens.
    const auto log = [](const QString &line) {
        const QByteArray text = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8() + ' '
            + line.toUtf8() + '\n';
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    };
    RelayServer server(commandLine.options, log);
    QString error;
    if (!server.listen(&error)) {
        std::fprintf(stderr, "Cannot listen on %s:%u: %s\n",
                     qPrintable(commandLine.options.address.toString()),
                     unsigned(commandLine.options.port), qPrintable(error));
        return 1;
    }
    log(u"serving %1 on %2:%3"_s
            .arg(commandLine.options.tls ? u"wss/https"_s : u"ws/http"_s,
                 commandLine.options.address.toString())
            .arg(server.port()));
    return QCoreApplication::exec();
}
