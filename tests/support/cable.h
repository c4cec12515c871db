#pragma once

// A TCP pass-through on loopback that can fail as a network does: cut every open connection, or
// refuse new ones while it is down.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <utility>

namespace testing {

/// Passes TCP connections on to another port, and can cut them all, as a network that fails
/// does.
class Cable : public QObject
{
public:
    explicit Cable(quint16 target) : m_target(target)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *in = m_server.nextPendingConnection()) {
                in->setParent(this);
                if (m_down) {
                    in->abort();
                    continue;
                }
                auto *out = new QTcpSocket(this);
                out->connectToHost(QHostAddress::LocalHost, m_target);
                QObject::connect(in, &QTcpSocket::readyRead, out, [in, out] {
                    if (out->state() == QAbstractSocket::ConnectedState)
                        out->write(in->readAll());
                });
                QObject::connect(out, &QTcpSocket::connected, in,
                                 [in, out] { out->write(in->readAll()); });
                QObject::connect(out, &QTcpSocket::readyRead, in,
                                 [in, out] { in->write(out->readAll()); });
                QObject::connect(in, &QTcpSocket::disconnected, out,
                                 &QTcpSocket::disconnectFromHost);
                QObject::connect(out, &QTcpSocket::disconnected, in,
                                 &QTcpSocket::disconnectFromHost);
                m_pairs.append(std::make_pair(QPointer<QTcpSocket>(in), QPointer<QTcpSocket>(out)));
            }
        });
    }

    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }

    /// While down, every new connection is dropped at once.
    void setDown(bool down) { m_down = down; }

    void cut()
    {
        for (const auto &[in, out] : std::as_const(m_pairs)) {
            if (in)
                in->abort();
            if (out)
                out->abort();
        }
        m_pairs.clear();
    }

private:
    QTcpServer m_server;
    quint16 m_target;
    bool m_down = false;
    QList<std::pair<QPointer<QTcpSocket>, QPointer<QTcpSocket>>> m_pairs;
};

} // namespace testing
