#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the download and import tests: each path answers with
// bytes the test chooses, sent as they are, so broken and slow answers can be staged too.

#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <functional>

class TestHttpServer : public QObject
{
public:
    /// Writes the answer to a request for one path; may leave the socket open to stall.
    using Handler = std::function<void(QTcpSocket *)>;

    TestHttpServer()
    {
        if (!m_server.listen(QHostAddress::LocalHost))
            qFatal("cannot listen on 127.0.0.1");
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { onRead(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    [[nodiscard]] QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    void on(const QByteArray &path, Handler handler)
    {
        m_handlers.insert(path, std::move(handler));
    }

    /// A complete answer with a length, closed after it is sent.
    void answer(const QByteArray &path, int status, const QByteArray &body,
                const QByteArray &headers = QByteArray())
    {
        on(path, [status, body, headers](QTcpSocket *s) { reply(s, status, body, headers); });
    }

    /// Writes a complete answer and closes the connection; for handlers that act first.
    static void reply(QTcpSocket *s, int status, const QByteArray &body,
                      const QByteArray &headers = QByteArray())
    {
        s->write("HTTP/1.1 " + QByteArray::number(status)
                 + " X\r\nContent-Length: " + QByteArray::number(body.size())
                 + "\r\nConnection: close\r\n" + headers + "\r\n" + body);
        s->disconnectFromHost();
    }

    void redirect(const QByteArray &path, int status, const QByteArray &location)
    {
        answer(path, status, "moved", "Location: " + location + "\r\n");
    }

    /// The request heads received, in order.
    [[nodiscard]] const QList<QByteArray> &requests() const { return m_requests; }

private:
    void onRead(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end);
        buffer.clear();
        m_requests.append(head);
        const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
        const QByteArray path = line.value(1);
        const auto handler = m_handlers.constFind(path);
        if (handler == m_handlers.constEnd()) {
            socket->write(
                "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        (*handler)(socket);
    }

    QTcpServer m_server;
    QHash<QByteArray, Handler> m_handlers;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QByteArray> m_requests;
};
