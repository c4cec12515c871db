#include "app/singleinstance.h"

#include "core/settings/env.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>
#include <memory>
#include <optional>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace tessarine {

namespace {

using namespace Qt::StringLiterals;

// Bumped when the request's fields change, so that a newer start is not misread by an older one.
constexpr quint8 requestVersion = 1;
// Generous: the running program may be busy laying out a large puzzle.
constexpr int answerWaitMs = 15000;
// A connection that never sends a whole request is dropped.
constexpr int requestWaitMs = 30000;

QByteArray frame(const QByteArray &payload)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(quint32(payload.size()), bytes.data());
    return bytes + payload;
}

// Takes one whole frame off the front of `buffer`; nothing while it is incomplete. `tooLong` is
// set when the frame announces more than either side accepts.
std::optional<QByteArray> takeFrame(QByteArray &buffer, bool &tooLong)
{
    tooLong = false;
    if (buffer.size() < 4)
        return std::nullopt;
    const quint32 size = qFromBigEndian<quint32>(buffer.constData());
    if (size > quint32(SingleInstance::maxFrame)) {
        tooLong = true;
        return std::nullopt;
    }
    if (buffer.size() < 4 + qsizetype(size))
        return std::nullopt;
    QByteArray payload = buffer.mid(4, size);
    buffer.remove(0, 4 + size);
    return payload;
}

QString userKey()
{
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    return env(u"USERNAME"_s).value_or(QString());
#endif
}

// What the desktop gave this start to bring a window forward with.
QByteArray activationToken()
{
    if (const auto token = env(u"XDG_ACTIVATION_TOKEN"_s))
        return token->toUtf8();
    return env(u"DESKTOP_STARTUP_ID"_s).value_or(QString()).toUtf8();
}

} // namespace

SingleInstance::SingleInstance(const QString &settingsFile, QObject *parent)
    : QObject(parent), m_name(serverName(settingsFile))
{ }

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString &settingsFile)
{
    const QString key =
        userKey() + u'\n' + QDir::cleanPath(QFileInfo(settingsFile).absoluteFilePath());
    const QByteArray hash =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    const QString name = u"tessarine-"_s + QString::fromLatin1(hash);
    // The runtime folder is the user's own (mode 0700); without one, Qt's temporary folder is
    // shared, which the user id in the hash keeps apart.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? name : QDir(folder).filePath(name);
}

SingleInstance::Role SingleInstance::start(const QString &path, QString *answer)
{
    // Two starts at once may both find no program; the one that loses the socket asks again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        switch (handOver(path, answer)) {
        case Sent::answered:
            return Role::handedOver;
        case Sent::noServer:
            if (listen(false))
                return Role::first;
            break;
        case Sent::stale:
            // Left by a program that crashed: nothing listens there any more.
            if (listen(true))
                return Role::first;
            break;
        case Sent::noAnswer:
            // A program is there but slow or of another version: its socket stays its own, and
            // this start works on its own rather than take the socket away from a live window.
            return Role::alone;
        }
    }
    return Role::alone;
}

SingleInstance::Sent SingleInstance::handOver(const QString &path, QString *answer)
{
    QLocalSocket socket;
    QEventLoop loop;
    std::optional<Sent> result;
    QByteArray buffer;
    const auto finish = [&](Sent sent) {
        if (!result) {
            result = sent;
            loop.quit();
        }
    };
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &loop, [&] { finish(Sent::noAnswer); });
    connect(&socket, &QLocalSocket::connected, &loop, [&] {
        QByteArray request;
        QDataStream out(&request, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << requestVersion << path << activationToken();
        socket.write(frame(request));
    });
    connect(&socket, &QLocalSocket::readyRead, &loop, [&] {
        buffer += socket.readAll();
        bool tooLong = false;
        const std::optional<QByteArray> payload = takeFrame(buffer, tooLong);
        if (tooLong) {
            finish(Sent::noAnswer);
            return;
        }
        if (!payload)
            return;
        QDataStream in(*payload);
        in.setVersion(QDataStream::Qt_6_4);
        QString text;
        in >> text;
        if (in.status() != QDataStream::Ok) {
            finish(Sent::noAnswer);
            return;
        }
        if (answer)
            *answer = text;
        finish(Sent::answered);
    });
    connect(&socket, &QLocalSocket::errorOccurred, &loop,
            [&](QLocalSocket::LocalSocketError error) {
                if (error == QLocalSocket::ServerNotFoundError)
                    finish(Sent::noServer);
                else if (error == QLocalSocket::ConnectionRefusedError)
                    finish(Sent::stale);
                else if (error != QLocalSocket::PeerClosedError)
                    finish(Sent::noAnswer);
            });
    // Closed without an answer: the program there is going away.
    connect(&socket, &QLocalSocket::disconnected, &loop, [&] { finish(Sent::noAnswer); });

    timeout.start(answerWaitMs);
    socket.connectToServer(m_name);
    // Connecting may fail at once, before there is a loop to leave.
    if (!result)
        loop.exec();
    socket.abort();
    return *result;
}

bool SingleInstance::listen(bool removeStale)
{
    if (removeStale)
        QLocalServer::removeServer(m_name);
    auto server = std::make_unique<QLocalServer>(this);
    // No socket options: those make Qt bind elsewhere and rename over the name, replacing a
    // program that has just started listening. The runtime folder keeps others out.
    if (!server->listen(m_name))
        return false;
    connect(server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection())
            serve(socket);
    });
    m_server = server.release();
    return true;
}

void SingleInstance::serve(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(requestWaitMs, socket, [socket] { socket->abort(); });
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
        *buffer += socket->readAll();
        bool tooLong = false;
        const std::optional<QByteArray> payload = takeFrame(*buffer, tooLong);
        if (tooLong) {
            socket->abort();
            return;
        }
        if (!payload)
            return;
        QDataStream in(*payload);
        in.setVersion(QDataStream::Qt_6_4);
        quint8 version = 0;
        QString path;
        QByteArray token;
        in >> version >> path >> token;
        if (in.status() != QDataStream::Ok || version != requestVersion) {
            socket->abort();
            return;
        }
        const QString error = m_handler ? m_handler(path, token) : QString();
        QByteArray reply;
        QDataStream out(&reply, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << error;
        socket->write(frame(reply));
        // Leaves once the answer is written.
        socket->disconnectFromServer();
    });
}

} // namespace tessarine
