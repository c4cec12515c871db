#pragma once
// The relay's limits. Each one is a command-line option of tessarine-server; times are in
// milliseconds here so tests can shrink the windows instead of waiting them out.

#include <QtGlobal>

namespace tessarine {

/// Every bound the relay keeps on what one address, connection or room may cost it.
struct RelayLimits
{
    // A joiner sends hellos, edits and cursors, all far below this.
    qint64 joinerFrameBytes = 64 * 1024;
    // The host's welcome carries the puzzle file, up to 1 MiB before Base64.
    qint64 hostFrameBytes = 2 * 1024 * 1024;
    // 16 players, 4 TVs and a few joiners the host has not answered yet.
    int joinersPerRoom = 24;
    // A household or a classroom behind one address, each with a few games and a TV.
    int connectionsPerIp = 64;
    int roomsPerIp = 8;
    // Unknown codes one address may try per window before every join from it is refused until
    // the window has passed; with 31^6 codes this keeps guessing a live room out of reach.
    int codeMisses = 10;
    qint64 codeMissWindowMs = 60'000;
    // Sustained frames per second; a connection may burst to twice this. A fast typist sends
    // an edit and a cursor per key; the host sends one "all" per message of any player.
    int joinerFramesPerSecond = 30;
    int hostFramesPerSecond = 400;
    // A joiner sends one hello and then waits for the host; more than this before it is
    // admitted is not a player.
    int earlyFrames = 8;
    qint64 pingIntervalMs = 20'000;
    qint64 idleTimeoutMs = 60'000;
    // The host retries for 50 s, and its last attempt may take 20 s more to connect and hear
    // back.
    qint64 resumeWindowMs = 75'000;
    // Bytes queued for a receiver that is not reading before it is disconnected: over this with
    // nothing written for a second, or over this plus one largest host frame at once. The second
    // bound lets a welcome bigger than this reach a slow reader in one piece.
    qint64 unsentBytes = 1024 * 1024;
    // The plain HTTP request head, and how long a connection may take to send it.
    qint64 headBytes = 8 * 1024;
    qint64 headTimeoutMs = 10'000;
};

} // namespace tessarine
