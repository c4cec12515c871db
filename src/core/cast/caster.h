#pragma once
// The casting front of one solver screen: the devices of the last search, the one being cast
// to, and its connection.

#include "core/cast/castchannel.h"
#include "core/cast/castdevice.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <memory>
#include <optional>

namespace tessarine {

/// One device as the cast dialog lists it.
struct CastTarget
{
    QString id;
    QString name;
    QString detail; ///< the model, or the address when the model is empty

    bool operator==(const CastTarget &) const = default;
};

class Caster : public QObject
{
    Q_OBJECT

public:
    /// Where devices are looked for and how long the channel waits; tests keep both on loopback.
    struct Options
    {
        CastDiscoveryOptions discovery;
        CastScanOptions scan;
        CastTimings timings;
        QString appId;
    };

    explicit Caster(Options options, QObject *parent = nullptr);
    ~Caster() override;

    [[nodiscard]] const QList<CastTarget> &targets() const { return m_targets; }
    [[nodiscard]] bool searching() const { return m_searching; }
    [[nodiscard]] const std::optional<CastTarget> &target() const { return m_target; }

    /// Looks for devices by mDNS, and by the port scan when that finds none; nothing while a
    /// search runs. Throws UserMessage when the network cannot be used.
    [[nodiscard]] QCoro::Task<> search();
    /// Casts to the target with this id from the last search, closing (and stopping) a current
    /// connection first. Throws UserMessage with the sentence to show.
    [[nodiscard]] QCoro::Task<> connectTo(QString id);
    /// An application message to the device cast to, if any.
    void send(const nlohmann::ordered_json &message);
    /// Stops casting from this side; ended() is not emitted.
    void disconnect();
    /// The screen is gone: casting stops and nothing is announced any more.
    void dispose();

Q_SIGNALS:
    void changed();
    /// Casting stopped by itself: the TV went off, the connection was lost.
    void ended();

private:
    void notify();
    void endedItself(CastConnection *connection);

    Options m_options;
    QList<CastTarget> m_targets;
    QMap<QString, CastDevice> m_devices;
    bool m_searching = false;
    std::optional<CastTarget> m_target;
    std::unique_ptr<CastConnection> m_connection;
    bool m_disposed = false;
};

} // namespace tessarine
