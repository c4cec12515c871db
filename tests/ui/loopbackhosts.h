#pragma once

// Hosts for screen tests that stay on this machine: loopback only, no announcements, and the
// test's own relay.

#include "core/net/hostsession.h"
#include "support/quicktimings.h"
#include "ui/net/sessionviewmodel.h"

/// Hosts that stay on this machine: loopback only, no announcements, the test's relay.
inline tessarine::SessionViewModel::HostFactory loopbackHosts(const QString &relayUrl)
{
    return [relayUrl](tessarine::HostSession::Options options) {
        options.listenAddress = QHostAddress::LocalHost;
        options.relayUrl = relayUrl;
        options.timings = testing::quickTimings();
        // A relay that stays away ends the game soon.
        options.timings.resumeFor = std::chrono::milliseconds(1500);
        auto host = std::make_unique<tessarine::HostSession>(std::move(options));
        host->announcer().setTargets([] { return QStringList(); });
        return host;
    };
}
