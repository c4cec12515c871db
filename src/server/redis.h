#pragma once
// One connection to Redis on the thread's event loop, over hiredis's asynchronous API: commands
// with a callback each, or (on a connection used for nothing else) channel subscriptions whose
// messages arrive as a signal. Replies come in the order the commands were sent.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

struct redisAsyncContext;
class QSocketNotifier;

namespace tessarine {

struct RedisReply
{
    enum class Type { Nil, String, Integer, Array, Status, Error, Lost };
    Type type = Type::Lost;
    QByteArray text; ///< a string's, a status's or an error's text
    qint64 integer = 0;
    std::vector<RedisReply> elements;

    /// Neither an error nor a lost connection.
    [[nodiscard]] bool ok() const { return type != Type::Error && type != Type::Lost; }
};

class RedisConnection : public QObject
{
    Q_OBJECT

public:
    using Callback = std::function<void(const RedisReply &)>;

    /// `password`, when not empty, is sent with AUTH before anything else.
    RedisConnection(QString host, quint16 port, QByteArray password = {},
                    QObject *parent = nullptr);
    ~RedisConnection() override;

    /// Starts connecting; connected() or lost() tells how it went.
    void open();
    /// Connected, and past AUTH when there is a password.
    [[nodiscard]] bool isConnected() const { return m_ready; }
    /// Closes the connection; lost() follows.
    void drop();

    /// Sends one command. The callback gets the reply, or a Lost reply when the connection goes
    /// first (at once when there is none).
    void command(const QList<QByteArray> &args, Callback callback = {});
    /// Subscribes to a channel; its messages come as message(). Only on a connection that sends
    /// no other commands.
    void subscribe(const QByteArray &channel);

Q_SIGNALS:
    void connected();
    /// The connection failed or dropped; open() may be called again.
    void lost();
    void message(const QByteArray &channel, const QByteArray &payload);

private:
    static void onConnect(const redisAsyncContext *context, int status);
    static void onDisconnect(const redisAsyncContext *context, int status);
    static void onReply(redisAsyncContext *context, void *reply, void *data);
    static void onMessage(redisAsyncContext *context, void *reply, void *data);
    static void addRead(void *data);
    static void delRead(void *data);
    static void addWrite(void *data);
    static void delWrite(void *data);
    static void cleanup(void *data);
    void dropNotifiers();

    QString m_host;
    quint16 m_port;
    QByteArray m_password;
    redisAsyncContext *m_context = nullptr;
    bool m_connected = false; ///< the transport is up
    bool m_ready = false;
    QSocketNotifier *m_read = nullptr;
    QSocketNotifier *m_write = nullptr;
};

} // namespace tessarine
