#pragma once
// Helpers for tests of shared games: a small puzzle, a raw WebSocket peer that records every
// message it is sent, and a host session that listens on loopback only and announces nowhere.

#include "core/game/game.h"
#include "core/net/hostsession.h"
#include "core/net/messages.h"
#include "core/puzzle/puzfile.h"
#include "core/puzzle/puzwriter.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>
#include <memory>

namespace testing {

using tessarine::Json;
using namespace Qt::StringLiterals;

/// A JSON value as text, for comparing in tests with readable failures.
inline QString jsonText(const tessarine::Json &value)
{
    return QString::fromStdString(value.dump());
}

/// A 3×3 grid whose middle square is a block.
inline QByteArray smallPuzzle()
{
    return tessarine::writePuz({u"C"_s, u"A"_s, u"T"_s, u"A"_s, QString(), u"O"_s, u"R"_s, u"U"_s, u"T"_s},
                               u"Tester"_s, QList<bool>(9, false),
                               {u"Pet"_s, u"Auto"_s, u"Tiny tot"_s, u"Groove"_s}, QString(), 3,
                               QString(), u"Small"_s, 3);
}

/// Runs a coroutine that returns nothing, waiting for it on the event loop.
inline void finish(QCoro::Task<> task)
{
    bool done = false;
    auto waiting = [](QCoro::Task<> t, bool &flag) -> QCoro::Task<> {
        co_await t;
        flag = true;
    }(std::move(task), done);
    QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
}

/// A WebSocket client that keeps every text frame it is sent, decoded.
class Peer : public QObject
{
public:
    Peer()
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
            texts.append(text);
            if (auto message = tessarine::decode(text))
                messages.append(*message);
        });
        QObject::connect(&socket, &QWebSocket::disconnected, this, [this] { closed = true; });
    }

    bool open(const QUrl &url)
    {
        QSignalSpy connected(&socket, &QWebSocket::connected);
        socket.open(url);
        return connected.wait(10000) || socket.state() == QAbstractSocket::ConnectedState;
    }

    void send(const Json &message) { socket.sendTextMessage(tessarine::encode(message)); }

    /// The first message of this type not yet taken, waiting for it when needed.
    std::optional<Json> take(const QString &type, int timeoutMs = 10000)
    {
        QElapsedTimer waited;
        waited.start();
        while (true) {
            for (qsizetype i = 0; i < messages.size(); ++i) {
                if (tessarine::typeOf(messages.at(i)) == type)
                    return messages.takeAt(i);
            }
            if (waited.elapsed() > timeoutMs)
                return std::nullopt;
            QTest::qWait(5);
        }
    }

    bool waitClosed(int timeoutMs = 10000)
    {
        QElapsedTimer waited;
        waited.start();
        while (!closed && waited.elapsed() < timeoutMs)
            QTest::qWait(5);
        return closed;
    }

    [[nodiscard]] int count(const QString &type) const
    {
        int n = 0;
        for (const Json &m : messages)
            n += tessarine::typeOf(m) == type ? 1 : 0;
        return n;
    }

    QWebSocket socket;
    QList<Json> messages;
    QStringList texts;
    bool closed = false;
};

/// Host options for tests: loopback only, no announcements leaving the machine.
inline tessarine::HostSession::Options hostOptions(bool requireCode = false)
{
    tessarine::HostSession::Options options;
    options.name = u"Hana"_s;
    options.color = 2;
    options.requireCode = requireCode;
    options.global = false;
    options.lan = true;
    options.puzBytes = smallPuzzle();
    options.title = u"Small"_s;
    options.siteName = u"tessarine.app"_s;
    options.listenAddress = QHostAddress::LocalHost;
    return options;
}

/// Keeps a host's announcements away from every network.
inline void silence(tessarine::HostSession &host)
{
    host.announcer().setTargets([] { return QStringList(); });
}

inline QUrl directUrl(const tessarine::HostSession &host)
{
    return QUrl(u"ws://127.0.0.1:%1/"_s.arg(host.port()));
}

inline Json hello(const QString &name, const std::optional<QString> &code = std::nullopt,
                  bool spectator = false)
{
    return tessarine::helloMessage(name, 1, code, spectator);
}

} // namespace testing
