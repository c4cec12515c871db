#pragma once
// The relay on a socket: one port for WebSocket rooms and plain HTTP (/healthz, /metrics, the TV
// page), with or without TLS. Everything runs on the thread's event loop.

#include "server/cluster.h"
#include "server/relay.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <QTimer>
#include <memory>
#include <optional>
#include <unordered_map>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace tessarine {

/// Accepts connections, sorts plain HTTP from WebSocket upgrades, and feeds the relay.
class RelayServer : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QHostAddress address = QHostAddress::LocalHost;
        quint16 port = 8787;
        RelayLimits limits;
        /// Serves wss and https when set.
        std::optional<QSslConfiguration> tls;
        /// Behind a reverse proxy every connection comes from the proxy: take the address the
        /// proxy puts last in X-Forwarded-For instead. Only safe when the port is not reachable
        /// except through the proxy.
        bool trustProxy = false;
        /// One of several nodes sharing rooms through Redis, when set.
        std::optional<Cluster::Options> cluster;
    };

    explicit RelayServer(const Options &options, Relay::Log log = {}, QObject *parent = nullptr);
    ~RelayServer() override;

    /// Starts listening; on failure `error` says why.
    bool listen(QString *error = nullptr);
    [[nodiscard]] quint16 port() const;
    [[nodiscard]] Relay &relay() { return m_relay; }
    /// The node's part in a cluster, or null for a single server.
    [[nodiscard]] Cluster *cluster() const { return m_cluster.get(); }
    /// The /metrics page.
    [[nodiscard]] QByteArray metricsText() const;
    /// The /healthz page: "ok", and in a cluster whether Redis answers.
    [[nodiscard]] QByteArray healthText() const;

private:
    class Output;
    struct Pending
    {
        QString ip;
        qint64 since = 0;
    };
    struct Handoff
    {
        QString ip;
        QString path;
        QString query;
        bool overIpLimit = false;
        qint64 since = 0;
    };
    struct Peer
    {
        QWebSocket *socket = nullptr;
        qint64 lastHeard = 0;
        qint64 lastPing = 0;
        qint64 lastWritten = 0;
        qint64 closingSince = -1;
        QByteArray dropReason;
        QString ip;
    };

    void onTcpConnection();
    void onHead(QTcpSocket *socket);
    void answerHttp(QTcpSocket *socket, int status, const QByteArray &type, const QByteArray &body,
                    bool withBody = true, const QByteArray &headers = {});
    void onWebSocket();
    // What a socket does, to the relay or, in a cluster, to wherever its room is.
    void feedOpen(quint64 id, const Relay::Connect &connect);
    void feedText(quint64 id, const QString &text);
    void feedBinary(quint64 id, qint64 bytes);
    void feedClosed(quint64 id);
    void sweep();
    void dropPeer(quint64 id, const QByteArray &reason);
    void countIp(QTcpSocket *socket, const QString &ip);
    void uncountIp(const QString &ip);
    [[nodiscard]] qint64 now() const { return m_clock.elapsed(); }

    Options m_options;
    Relay::Log m_log;
    QElapsedTimer m_clock;
    std::unique_ptr<Output> m_output;
    Relay m_relay;
    std::unique_ptr<Cluster> m_cluster;
    std::unique_ptr<QTcpServer> m_tcp;
    std::unique_ptr<QWebSocketServer> m_ws;
    QTimer m_sweep;
    quint64 m_nextId = 1;
    QHash<QTcpSocket *, Pending> m_pending;
    QHash<QTcpSocket *, QString> m_socketIp;
    QHash<QString, int> m_perIp;
    QHash<QString, Handoff> m_handoffs;
    std::unordered_map<quint64, Peer> m_peers;
};

} // namespace tessarine
