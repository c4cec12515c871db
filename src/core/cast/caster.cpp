/*
 * Keeps the devices of the last search and the one connection being cast to, and announces each
 * change through changed() until dispose() is called. search() awaits mDNS discovery, falls back
 * to the port scan when that finds nothing, and rebuilds the id-keyed device map and the dialog's
 * target list together. connectTo() looks an id up in that map, drops the current connection,
 * awaits a new one and installs it. Every connection leaves through release(), which closes it and
 * defers its deletion. A QPointer is checked after each co_await, since the Caster may be
 * destroyed while a coroutine waits.
 */
#include "core/cast/caster.h"

#include "core/common/errors.h"

#include <QPointer>

namespace tessarine {

using namespace Qt::StringLiterals;

namespace {

// A connection is let go on the next turn of the event loop: it may be in the middle of
// telling that it ended.
void release(std::unique_ptr<CastConnection> connection, bool stopApp)
{
    if (!connection)
        return;
    connection->close(stopApp);
    // Ownership passes to the event loop, so the object is still alive when the current call,
    // possibly its own ended() emission, returns.
    connection.release()->deleteLater();
}

} // namespace

Caster::Caster(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)) { }

Caster::~Caster()
{
    // Destruction also stops the receiver application on the device.
    release(std::move(m_connection), true);
}

void Caster::notify()
{
    // Once disposed, no change reaches the screen.
    if (!m_disposed)
        Q_EMIT changed();
}

QCoro::Task<> Caster::search()
{
    // A second call while one runs returns at once without throwing; the running search's result
    // is what gets applied.
    if (m_searching)
        co_return;
    m_searching = true;
    notify();
    QPointer<Caster> self(this);
    QList<CastDevice> found;
    try {
        auto discovering = discoverCastDevices(m_options.discovery);
        found = co_await discovering;
        // The scan runs only when discovery found nothing and the Caster still exists.
        if (found.isEmpty() && self) {
            auto scanning = scanForCastDevices(self->m_options.scan);
            found = co_await scanning;
        }
    } catch (...) {
        // Clears the flag so a later search can start, then rethrows for the caller to show the
        // message.
        if (self) {
            self->m_searching = false;
            self->notify();
        }
        throw;
    }
    if (!self)
        co_return;
    // The new result replaces the old list wholly: an empty search empties the dialog.
    m_devices.clear();
    m_targets.clear();
    for (const CastDevice &device : std::as_const(found)) {
        m_devices.insert(device.id, device);
        m_targets.append(
            CastTarget {device.id, device.name,
                        device.model.isEmpty() ? device.address.toString() : device.model});
    }
    m_searching = false;
    notify();
}

QCoro::Task<> Caster::connectTo(QString id)
{
    const auto device = m_devices.constFind(id);
    if (device == m_devices.cend())
        throw UserMessage(u"That device is no longer available."_s);
    // Dereferenced without a check: search() fills m_devices and m_targets from the same list, so
    // an id found in the map also has a target.
    const CastTarget target = *std::find_if(m_targets.cbegin(), m_targets.cend(),
                                            [&](const CastTarget &t) { return t.id == id; });
    // The current TV stops at once; if the new one fails, nothing is being cast.
    release(std::move(m_connection), true);
    // The screen is told that nothing is cast while the new connection opens.
    if (m_target) {
        m_target.reset();
        notify();
    }
    QPointer<Caster> self(this);
    auto opening = CastConnection::open(*device, m_options.appId, m_options.timings);
    std::unique_ptr<CastConnection> connection = co_await opening;
    // dispose() may have run while the connection was opening.
    if (!self || m_disposed) {
        // Nobody is left to cast for.
        release(std::move(connection), true);
        co_return;
    }
    CastConnection *raw = connection.get();
    // The connection pointer is captured so endedItself() can ignore a connection that has since
    // been replaced.
    QObject::connect(raw, &CastConnection::ended, this, [this, raw] { endedItself(raw); });
    // If another connectTo() finished while this one waited, its connection is closed and this one
    // takes over.
    release(std::move(m_connection), true); // one that another pick made meanwhile
    m_connection = std::move(connection);
    m_target = target;
    notify();
}

void Caster::endedItself(CastConnection *connection)
{
    // An end signal from a connection that is no longer current is ignored.
    if (m_connection.get() != connection)
        return;
    // false: the device ended the session itself, so no stop is sent.
    release(std::move(m_connection), false);
    if (m_target) {
        m_target.reset();
        notify();
        // ended() fires only when a target was being shown and the screen is still there.
        if (!m_disposed)
            Q_EMIT ended();
    }
}

void Caster::send(const nlohmann::ordered_json &message)
{
    if (m_connection)
        m_connection->send(message);
}

void Caster::disconnect()
{
    release(std::move(m_connection), true);
    if (m_target) {
        m_target.reset();
        notify();
    }
}

void Caster::dispose()
{
    disconnect();
    // disconnect() runs first so its changed() still reaches the screen before notifications are
    // silenced.
    m_disposed = true;
}

} // namespace tessarine
