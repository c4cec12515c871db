/*
 * Drives a hiredis asynchronous context from the Qt event loop. hiredis's add and del hooks for
 * read and write switch QSocketNotifiers on and off, and their activations call back into
 * hiredis's read and write handlers. open() creates the context and installs the hooks. onConnect
 * marks the transport up and emits connected() either at once or after AUTH succeeds. A failed
 * connect or a disconnect clears the context and emits lost() on the next event-loop turn.
 * command() heap-allocates each callback for onReply to run and free, subscribe() routes pushed
 * messages to onMessage, and a thread-local pointer keeps callbacks flushed during destruction
 * from running.
 */
#include "server/redis.h"

#include <QSocketNotifier>
#include <QTimer>
#include <hiredis/async.h>
#include <hiredis/hiredis.h>
#include <sys/socket.h>

namespace tessarine {

namespace {

// Copies a reply recursively. A null reply, which hiredis hands over when the connection ends
// before the answer, keeps the default Lost type. Nil and any type not listed become Nil.
RedisReply convert(const redisReply *reply)
{
    RedisReply out;
    if (!reply)
        return out;
    switch (reply->type) {
    case REDIS_REPLY_STRING:
        out.type = RedisReply::Type::String;
        break;
    case REDIS_REPLY_ARRAY:
        out.type = RedisReply::Type::Array;
        break;
    case REDIS_REPLY_INTEGER:
        out.type = RedisReply::Type::Integer;
        break;
    case REDIS_REPLY_STATUS:
        out.type = RedisReply::Type::Status;
        break;
    case REDIS_REPLY_ERROR:
        out.type = RedisReply::Type::Error;
        break;
    default:
        out.type = RedisReply::Type::Nil;
        break;
    }
    // Text is copied only when hiredis set a string. The integer is always copied, and elements
    // are converted one by one, depth first.
    if (reply->str)
        out.text = QByteArray(reply->str, qsizetype(reply->len));
    out.integer = reply->integer;
    for (size_t i = 0; i < reply->elements; ++i)
        out.elements.push_back(convert(reply->element[i]));
    return out;
}

RedisConnection *owner(const redisAsyncContext *context)
{
    return static_cast<RedisConnection *>(context->ev.data);
}

// While the connection object is being destroyed, hiredis still hands back every pending
// callback; they are freed then but not run.
thread_local const RedisConnection *g_destroying = nullptr;

} // namespace

RedisConnection::RedisConnection(QString host, quint16 port, QByteArray password, QObject *parent)
    : QObject(parent), m_host(std::move(host)), m_port(port), m_password(std::move(password))
{ }

// g_destroying is set before redisAsyncFree so that onDisconnect and onReply, which hiredis still
// calls for pending commands, know to skip. m_context is nulled first so notifier handlers stop
// touching the context.
RedisConnection::~RedisConnection()
{
    if (m_context) {
        g_destroying = this;
        redisAsyncContext *context = m_context;
        m_context = nullptr;
        redisAsyncFree(context);
        g_destroying = nullptr;
    }
    dropNotifiers();
}

void RedisConnection::open()
{
    // A second open() while a context exists does nothing.
    if (m_context)
        return;
    redisAsyncContext *context = redisAsyncConnect(m_host.toUtf8().constData(), m_port);
    if (!context || context->err) {
        if (context)
            redisAsyncFree(context);
        // lost() is queued rather than emitted, so a caller reacting to it by calling open() again
        // does not recurse inside this call.
        QTimer::singleShot(0, this, &RedisConnection::lost);
        return;
    }
    m_context = context;
    context->ev.data = this;
    context->ev.addRead = addRead;
    context->ev.delRead = delRead;
    context->ev.addWrite = addWrite;
    context->ev.delWrite = delWrite;
    context->ev.cleanup = cleanup;
    redisAsyncSetConnectCallback(context, onConnect);
    redisAsyncSetDisconnectCallback(context, onDisconnect);
}

void RedisConnection::command(const QList<QByteArray> &args, Callback callback)
{
    // This checks the transport flag rather than m_ready so that onConnect can send AUTH itself.
    // Without a transport the callback gets a Lost reply synchronously.
    if (!m_context || !m_connected) {
        if (callback)
            callback(RedisReply {});
        return;
    }
    // The pointers go into args' buffers; hiredis formats the command during the call, so they
    // only need to live until it returns.
    std::vector<const char *> argv;
    std::vector<size_t> lengths;
    for (const QByteArray &a : args) {
        argv.push_back(a.constData());
        lengths.push_back(size_t(a.size()));
    }
    // The callback is owned by hiredis's request from here on, and onReply deletes it. If the
    // request cannot be queued, it is run with a Lost reply and freed here.
    auto *data = new Callback(std::move(callback));
    if (redisAsyncCommandArgv(m_context, onReply, data, int(argv.size()), argv.data(),
                              lengths.data())
        != REDIS_OK) {
        if (*data)
            (*data)(RedisReply {});
        delete data;
    }
}

void RedisConnection::subscribe(const QByteArray &channel)
{
    // Silently ignored without a transport, so a subscription must be made again after every
    // reconnect.
    if (!m_context || !m_connected)
        return;
    const char *argv[] = {"SUBSCRIBE", channel.constData()};
    const size_t lengths[] = {9, size_t(channel.size())};
    // No callback object: `this` is the private data for every message hiredis delivers on the
    // channel.
    redisAsyncCommandArgv(m_context, onMessage, this, 2, argv, lengths);
}

void RedisConnection::onConnect(const redisAsyncContext *context, int status)
{
    RedisConnection *self = owner(context);
    if (!self)
        return;
    // A failed connect also drops the notifiers, so the next open() creates fresh ones for the new
    // socket.
    if (status != REDIS_OK) {
        // hiredis frees the context once this returns.
        self->m_context = nullptr;
        self->dropNotifiers();
        QTimer::singleShot(0, self, &RedisConnection::lost);
        return;
    }
    self->m_connected = true;
    // A connection that stops answering without closing (a host gone, a network cut) is noticed
    // by the system's keep-alive as well as by the owner's own deadlines.
    redisEnableKeepAlive(&self->m_context->c);
    if (self->m_password.isEmpty()) {
        self->m_ready = true;
        Q_EMIT self->connected();
        return;
    }
    // Ready only once Redis has taken the password; a refusal closes the connection.
    self->command({"AUTH", self->m_password}, [self](const RedisReply &r) {
        if (r.ok()) {
            self->m_ready = true;
            Q_EMIT self->connected();
        } else if (r.type == RedisReply::Type::Error) {
            qWarning("Redis refused the password: %s", r.text.constData());
            self->drop();
        }
    });
}

void RedisConnection::onDisconnect(const redisAsyncContext *context, int)
{
    RedisConnection *self = owner(context);
    if (!self || self == g_destroying)
        return;
    // hiredis frees the context once this returns.
    self->m_context = nullptr;
    self->m_connected = false;
    self->m_ready = false;
    self->dropNotifiers();
    QTimer::singleShot(0, self, &RedisConnection::lost);
}

// After shutdown the next read on the socket fails, hiredis disconnects, and onDisconnect emits
// lost().
void RedisConnection::drop()
{
    // A polite disconnect would wait for replies that may never come: the socket is cut, and
    // hiredis ends the connection when it sees that.
    if (m_context)
        ::shutdown(m_context->c.fd, SHUT_RDWR);
}

void RedisConnection::onReply(redisAsyncContext *context, void *reply, void *data)
{
    auto *callback = static_cast<Callback *>(data);
    if (callback && *callback && owner(context) != g_destroying)
        (*callback)(convert(static_cast<redisReply *>(reply)));
    // Deleted even when skipped during destruction, so no callback object outlives the context.
    delete callback;
}

void RedisConnection::onMessage(redisAsyncContext *, void *reply, void *data)
{
    auto *self = static_cast<RedisConnection *>(data);
    const auto *r = static_cast<redisReply *>(reply);
    // Subscribe confirmations also have three elements, but their first element is "subscribe", so
    // only "message" pushes are emitted. Their elements are the channel and then the payload.
    if (!r || self == g_destroying || r->type != REDIS_REPLY_ARRAY || r->elements != 3)
        return;
    const redisReply *kind = r->element[0];
    if (kind->type != REDIS_REPLY_STRING
        || QByteArray(kind->str, qsizetype(kind->len)) != "message")
        return;
    Q_EMIT self->message(QByteArray(r->element[1]->str, qsizetype(r->element[1]->len)),
                         QByteArray(r->element[2]->str, qsizetype(r->element[2]->len)));
}

// The socket's readiness, watched with notifiers that are switched off rather than deleted while
// hiredis may be inside one of their handlers.
void RedisConnection::addRead(void *data)
{
    // The notifier is created on the first request and then only toggled. It is parented to the
    // connection, and its handler checks m_context because the context may be gone by the time it
    // fires.
    auto *self = static_cast<RedisConnection *>(data);
    if (!self->m_read) {
        self->m_read =
            new QSocketNotifier(qintptr(self->m_context->c.fd), QSocketNotifier::Read, self);
        connect(self->m_read, &QSocketNotifier::activated, self, [self] {
            if (self->m_context)
                redisAsyncHandleRead(self->m_context);
        });
    }
    self->m_read->setEnabled(true);
}

void RedisConnection::delRead(void *data)
{
    auto *self = static_cast<RedisConnection *>(data);
    if (self->m_read)
        self->m_read->setEnabled(false);
}

void RedisConnection::addWrite(void *data)
{
    auto *self = static_cast<RedisConnection *>(data);
    if (!self->m_write) {
        self->m_write =
            new QSocketNotifier(qintptr(self->m_context->c.fd), QSocketNotifier::Write, self);
        connect(self->m_write, &QSocketNotifier::activated, self, [self] {
            if (self->m_context)
                redisAsyncHandleWrite(self->m_context);
        });
    }
    self->m_write->setEnabled(true);
}

void RedisConnection::delWrite(void *data)
{
    auto *self = static_cast<RedisConnection *>(data);
    if (self->m_write)
        self->m_write->setEnabled(false);
}

void RedisConnection::cleanup(void *data)
{
    // hiredis calls this when it frees the context.
    static_cast<RedisConnection *>(data)->dropNotifiers();
}

void RedisConnection::dropNotifiers()
{
    // deleteLater rather than delete, because this can run inside a notifier's own activated
    // handler when hiredis sees the disconnect during a read. Nulling the pointers makes the next
    // connection create notifiers for its new socket.
    for (QSocketNotifier **n : {&m_read, &m_write}) {
        if (*n) {
            (*n)->setEnabled(false);
            (*n)->deleteLater();
            *n = nullptr;
        }
    }
}

} // namespace tessarine
