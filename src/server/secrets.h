#pragma once
// Room codes and resume tokens: the two secrets of a relay room.

#include <QByteArray>
#include <QString>
#include <string_view>

namespace tessarine {

/// The characters of a room code: A-Z and 2-9 without 0/O, 1/I/L, which people mix up when
/// they read a code aloud or off a TV.
inline constexpr std::string_view RoomCodeAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
inline constexpr int RoomCodeLength = 6;

/// Six characters of RoomCodeAlphabet from the system's secure random source.
[[nodiscard]] QString randomRoomCode();

/// 24 lower-case hex digits (96 bits) from the system's secure random source.
[[nodiscard]] QByteArray randomResumeToken();

/// The SHA-256 of a resume token in hex: what a relay keeps, and shares with other relay nodes,
/// instead of the token itself.
[[nodiscard]] QByteArray resumeTokenHash(const QByteArray &token);

/// Compares without leaking, through timing, how much of a guess was right.
[[nodiscard]] bool sameSecret(const QByteArray &a, const QByteArray &b);

} // namespace tessarine
