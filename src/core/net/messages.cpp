/*
 * Turns protocol messages to and from frame text and reads received fields defensively. Each
 * reader looks up one key, checks its JSON type and range, and falls back to nothing or a default
 * instead of throwing. The builders write their keys in a fixed order. The player, fill, mark and
 * pencil lists each have one array form that the matching reader takes back. The version check and
 * the refusal and end readers decide the text a user sees when joining is turned down or the game
 * ends.
 */
#include "core/net/messages.h"

#include "core/net/playernames.h"
#include "core/puzzle/cleantext.h"

#include <QRandomGenerator>

namespace tessarine {

using namespace Qt::StringLiterals;

std::optional<Json> decode(const QString &frame)
{
    const QByteArray utf8 = frame.toUtf8();
    // Parsing with exceptions turned off gives a discarded value on bad input rather than
    // throwing, so malformed frames cost only a check.
    Json value = Json::parse(utf8.cbegin(), utf8.cend(), nullptr, false);
    // JSON object keys are always text, so an object is all that is asked for.
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    return value;
}

QString encode(const Json &message)
{
    // Compact output with non-ASCII characters left as they are; the replace handler keeps dump
    // from throwing on invalid UTF-8 in a string.
    const std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString randomId(int length)
{
    // The literal holds 36 characters plus its terminator, which is why the draw below is bounded
    // by 36 rather than by the array's size.
    static constexpr char16_t Alphabet[] = u"abcdefghijklmnopqrstuvwxyz0123456789";
    // Every character is written by the loop, so the uninitialized buffer is never read; a length
    // of 0 gives an empty id.
    QString id(length, Qt::Uninitialized);
    QRandomGenerator *random = QRandomGenerator::system();
    for (int i = 0; i < length; ++i)
        id[i] = QChar(Alphabet[random->bounded(36)]);
    return id;
}

bool isLowerAlnum(const QString &text, qsizetype maxLength)
{
    if (text.isEmpty() || text.size() > maxLength)
        return false;
    for (const QChar c : text) {
        // Only ASCII lower-case letters and digits pass, so "Abc" or "a-b" is refused along with
        // any non-ASCII character.
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

bool isValidId(const QString &id)
{
    return isLowerAlnum(id, 16);
}

bool isValidId(const Json &id)
{
    // A non-string JSON value is refused before it is converted, so get never sees the wrong type.
    return id.is_string() && isValidId(QString::fromStdString(id.get<std::string>()));
}

std::optional<qint64> intIn(const Json &object, const char *key, qint64 min, qint64 max)
{
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    qint64 value = 0;
    // Unsigned JSON numbers are checked against the qint64 maximum first, so 2^63 is refused
    // instead of wrapping to a negative value.
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        value = qint64(u);
    } else if (it->is_number_integer()) {
        value = it->get<std::int64_t>();
    } else {
        return std::nullopt;
    }
    // The bounds are inclusive: with min 0 and max 7, both 0 and 7 pass and 8 gives nothing.
    if (value < min || value > max)
        return std::nullopt;
    return value;
}

bool boolOr(const Json &object, const char *key, bool otherwise)
{
    const auto it = object.find(key);
    // A member that is present but not a boolean falls back too, so "host": 1 reads as otherwise.
    return it != object.end() && it->is_boolean() ? it->get<bool>() : otherwise;
}

std::optional<QString> textOf(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get_ref<const std::string &>());
}

QString typeOf(const Json &message)
{
    // A missing or non-string "t" gives the empty text, which matches no message type.
    return textOf(message, "t").value_or(QString());
}

Json Player::toJson() const
{
    return Json {{"id", id.toStdString()}, {"name", name.toStdString()}, {"color", color},
                 {"host", host},           {"cursor", cursor},           {"across", across}};
}

std::optional<Player> Player::parse(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<QString> id = textOf(value, "id");
    // A missing, non-string or malformed id drops the whole entry, while every other field only
    // falls back to its default.
    if (!id || (*id != u"host"_s && !isValidId(*id)))
        return std::nullopt;
    Player player;
    player.id = *id;
    const auto name = value.find("name");
    // A missing name is passed on as a null JSON value, so it goes the same way as any non-string
    // name.
    player.name = cleanName(name == value.end() ? Json() : *name);
    player.color = int(intIn(value, "color", 0, 7).value_or(0));
    player.host = boolOr(value, "host", false);
    // A cursor outside -1..MaxRecordCursor, or one that is not an integer, becomes -1 rather than
    // refusing the player.
    player.cursor = int(intIn(value, "cursor", -1, MaxRecordCursor).value_or(-1));
    player.across = boolOr(value, "across", true);
    return player;
}

QList<Player> parsePlayers(const Json &array)
{
    QList<Player> players;
    if (!array.is_array())
        return players;
    // Entries past MaxPlayers are never looked at. Refused entries are skipped without taking
    // their place, so 20 entries with 2 bad ones among the first 16 give 14 players.
    const std::size_t count = std::min<std::size_t>(array.size(), MaxPlayers);
    for (std::size_t i = 0; i < count; ++i) {
        if (std::optional<Player> player = Player::parse(array[i]))
            players.append(std::move(*player));
    }
    return players;
}

Json playersJson(const QList<Player> &players)
{
    Json array = Json::array();
    for (const Player &player : players)
        array.push_back(player.toJson());
    return array;
}

Json fillJson(const QStringList &fill)
{
    Json array = Json::array();
    for (const QString &value : fill)
        array.push_back(value.toStdString());
    return array;
}

Json marksJson(const QList<Mark> &marks)
{
    Json array = Json::array();
    for (const Mark mark : marks)
        array.push_back(int(mark));
    return array;
}

Json pencilJson(const QStringList &fill, const QList<bool> &pencil)
{
    Json array = Json::array();
    // Only indexes inside both lists are written, and a pencil flag on an empty square is left
    // out, so fill {"A",""} with pencil {true,true} gives [0].
    for (qsizetype i = 0; i < pencil.size() && i < fill.size(); ++i) {
        if (pencil.at(i) && !fill.at(i).isEmpty())
            array.push_back(i);
    }
    return array;
}

QStringList readFill(const Json &array)
{
    QStringList fill;
    if (!array.is_array())
        return fill;
    fill.reserve(qsizetype(array.size()));
    // The result has one entry per array entry, so square positions line up with the sender's even
    // when some values are refused.
    for (const Json &entry : array)
        fill.append(cellValue(entry).value_or(QString()));
    return fill;
}

std::optional<Mark> markOf(const Json &value)
{
    if (!value.is_number_integer())
        return std::nullopt;
    // The unsigned case is read as uint64, so a huge unsigned value cannot wrap into 0..2 through
    // an int64 read.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        return u <= 2 ? std::optional<Mark>(Mark(int(u))) : std::nullopt;
    }
    const auto i = value.get<std::int64_t>();
    return i >= 0 && i <= 2 ? std::optional<Mark>(Mark(int(i))) : std::nullopt;
}

QList<Mark> readMarks(const Json &array)
{
    QList<Mark> marks;
    if (!array.is_array())
        return marks;
    marks.reserve(qsizetype(array.size()));
    for (const Json &entry : array)
        marks.append(markOf(entry).value_or(Mark::none));
    return marks;
}

QList<qint64> readPencil(const Json &array)
{
    QList<qint64> indexes;
    if (!array.is_array())
        return indexes;
    // Any integer is kept, negative ones and ones past the grid included, so the caller must check
    // each index against its own squares; non-integer entries are skipped.
    for (const Json &entry : array) {
        if (entry.is_number_unsigned()) {
            const auto u = entry.get<std::uint64_t>();
            if (u <= std::uint64_t(std::numeric_limits<qint64>::max()))
                indexes.append(qint64(u));
        } else if (entry.is_number_integer()) {
            indexes.append(entry.get<std::int64_t>());
        }
    }
    return indexes;
}

Json helloMessage(const QString &name, int color, const std::optional<QString> &code,
                  bool spectator)
{
    // The "code" key is always written, as null when there is no code, while "spectator" appears
    // only for spectators.
    Json message {{"t", "hello"},
                  {"v", ProtocolVersion},
                  {"name", name.toStdString()},
                  {"color", color},
                  {"code", code ? Json(code->toStdString()) : Json(nullptr)}};
    if (spectator)
        message["spectator"] = true;
    return message;
}

Json refusedMessage(const QString &reason)
{
    return Json {{"t", "refused"}, {"reason", reason.toStdString()}};
}

Json editMessage(const CellEdit &edit, const std::optional<QString> &by)
{
    Json message {{"t", "edit"},
                  {"i", edit.index},
                  {"v", edit.value.toStdString()},
                  {"m", int(edit.mark)},
                  {"p", edit.pencil}};
    // A joiner sends the edit without "by"; the host fills it in when passing the edit on.
    if (by)
        message["by"] = by->toStdString();
    return message;
}

Json presenceMessage(const std::optional<QString> &id, int cursor, bool across)
{
    Json message {{"t", "presence"}};
    // With no id the message carries only the cursor and direction, as a player sends it about
    // itself.
    if (id)
        message["id"] = id->toStdString();
    message["cursor"] = cursor;
    message["across"] = across;
    return message;
}

Json playersMessage(const QList<Player> &players)
{
    return Json {{"t", "players"}, {"players", playersJson(players)}};
}

Json settingsMessage(bool assists, bool autocheck)
{
    return Json {{"t", "settings"}, {"assists", assists}, {"autocheck", autocheck}};
}

Json endMessage(const QString &reason)
{
    return Json {{"t", "end"}, {"reason", reason.toStdString()}};
}

std::optional<QString> versionRefusal(qint64 version, const QString &siteName)
{
    if (version == ProtocolVersion)
        return std::nullopt;
    // A hello with a newer version means the host is the one behind: a host on 2 that gets 3
    // blames itself, and one that gets 1 points the joiner to siteName.
    if (version > ProtocolVersion)
        return u"The host's copy of Tessarine is out of date, so you can't join until they update."_s;
    return u"Your copy of Tessarine is out of date. Get the latest version at "_s + siteName
        + u" to join."_s;
}

QString refusalReason(const Json &message)
{
    const std::optional<QString> reason = textOf(message, "reason");
    // A missing or non-string reason gives the stock text; a present one is cut by cleanText to
    // 200.
    return reason ? cleanText(*reason, 200) : u"The host turned you away."_s;
}

QString endReason(const Json &message)
{
    const std::optional<QString> reason = textOf(message, "reason");
    // A reason that is only whitespace, or that cleanText reduces to nothing, also falls back to
    // the stock text, here with a limit of 160.
    if (reason && !reason->trimmed().isEmpty()) {
        const QString cleaned = cleanText(*reason, 160);
        if (!cleaned.isEmpty())
            return cleaned;
    }
    return u"The host ended the game."_s;
}

} // namespace tessarine
