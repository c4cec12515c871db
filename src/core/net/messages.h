#pragma once
// The messages a host and its peers exchange, the player record, ids, and the rules every
// receiver applies to what it is sent.

#include "core/game/gametypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

namespace tessarine {

using Json = nlohmann::ordered_json;

/// The session protocol's version, sent in every hello and in the relay's host URL.
inline constexpr int ProtocolVersion = 2;
/// Players in one game, the host included.
inline constexpr int MaxPlayers = 16;
/// Screens watching one game.
inline constexpr int MaxSpectators = 4;
/// The longest text frame a host takes from a peer, in UTF-16 code units.
inline constexpr qsizetype MaxPeerFrame = 65'536;
/// The longest text frame a joiner takes from its host (a welcome carries the puzzle).
inline constexpr qsizetype MaxHostFrame = 2'097'152;
/// The largest cursor a player record may carry.
inline constexpr int MaxRecordCursor = 1'048'576;
/// The longest timer a welcome may carry: one year of seconds.
inline constexpr int MaxWelcomeElapsed = 31'536'000;

/// One frame's text as a JSON object; nothing for text that is not JSON or not an object.
[[nodiscard]] std::optional<Json> decode(const QString &frame);
/// A message as the text of one frame. Texts that are not valid UTF-16 are repaired rather than
/// refused, so encoding never fails.
[[nodiscard]] QString encode(const Json &message);

/// `length` characters drawn uniformly from a–z and 0–9 with a cryptographically secure source.
[[nodiscard]] QString randomId(int length = 10);
/// 1 to `maxLength` characters from a–z and 0–9.
[[nodiscard]] bool isLowerAlnum(const QString &text, qsizetype maxLength);
/// Whether a received id may be used: 1 to 16 characters from a–z and 0–9 ("host" is one).
[[nodiscard]] bool isValidId(const QString &id);
[[nodiscard]] bool isValidId(const Json &id);

/// The member `key` of an object when it is an integer in min..max.
[[nodiscard]] std::optional<qint64> intIn(const Json &object, const char *key, qint64 min,
                                          qint64 max);
/// The member `key` of an object when it is a boolean, else `otherwise`.
[[nodiscard]] bool boolOr(const Json &object, const char *key, bool otherwise);
/// The member `key` of an object when it is a string.
[[nodiscard]] std::optional<QString> textOf(const Json &object, const char *key);
/// The type of a message ("t"), empty when there is none.
[[nodiscard]] QString typeOf(const Json &message);

/// One participant (spectators are not players).
struct Player
{
    QString id;
    QString name;
    int color = 0;
    bool host = false;
    int cursor = -1;
    bool across = true;

    /// Exactly id, name, color, host, cursor, across, in that order.
    [[nodiscard]] Json toJson() const;
    /// A received entry, or nothing when it is not an object with a usable id; every other
    /// field falls back to its default.
    [[nodiscard]] static std::optional<Player> parse(const Json &value);

    bool operator==(const Player &) const = default;
};

/// The usable entries among the first MaxPlayers of a received array, in order.
[[nodiscard]] QList<Player> parsePlayers(const Json &array);
[[nodiscard]] Json playersJson(const QList<Player> &players);

// Square lists, as the host sends them and as a receiver reads them.
[[nodiscard]] Json fillJson(const QStringList &fill);
[[nodiscard]] Json marksJson(const QList<Mark> &marks);
/// The indexes of the pencilled squares that hold a letter.
[[nodiscard]] Json pencilJson(const QStringList &fill, const QList<bool> &pencil);
/// Every entry as a valid square value, the empty text otherwise.
[[nodiscard]] QStringList readFill(const Json &array);
/// Every entry as a mark, none for anything that is not an integer 0..2.
[[nodiscard]] QList<Mark> readMarks(const Json &array);
/// The integer entries; none when the value is not an array.
[[nodiscard]] QList<qint64> readPencil(const Json &array);
/// A received mark, or nothing for anything but an integer 0..2.
[[nodiscard]] std::optional<Mark> markOf(const Json &value);

// The messages, with their keys in the order the sender writes them.
[[nodiscard]] Json helloMessage(const QString &name, int color, const std::optional<QString> &code,
                                bool spectator);
[[nodiscard]] Json refusedMessage(const QString &reason);
/// Without `by` from a player; the host names who made the edit.
[[nodiscard]] Json editMessage(const CellEdit &edit, const std::optional<QString> &by = {});
[[nodiscard]] Json presenceMessage(const std::optional<QString> &id, int cursor, bool across);
[[nodiscard]] Json playersMessage(const QList<Player> &players);
[[nodiscard]] Json settingsMessage(bool assists, bool autocheck);
[[nodiscard]] Json endMessage(const QString &reason);

/// The refusal a host gives a hello of another version, or nothing for version 2.
/// `siteName` names where the latest version is found.
[[nodiscard]] std::optional<QString> versionRefusal(qint64 version, const QString &siteName);

/// A received refusal's reason as the joiner shows it.
[[nodiscard]] QString refusalReason(const Json &message);
/// A received end message's reason as the receiver keeps it.
[[nodiscard]] QString endReason(const Json &message);

} // namespace tessarine
