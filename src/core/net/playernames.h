#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>

namespace tessarine {

struct Settings;
class HostSession;

/// A small pseudo-random generator (PCG32) whose sequence for a seed is the same with every
/// compiler, standard library and platform, so a seeded draw can be repeated anywhere.
class SeededRandom
{
public:
    static constexpr quint64 DefaultStream = 0x6d0f27bd9c9a5f2bULL;

    explicit SeededRandom(quint64 seed, quint64 stream = DefaultStream);

    /// The next 32 random bits.
    quint32 next();
    /// A whole number from 0 to bound - 1, every value equally likely; bound must be positive.
    quint32 bounded(quint32 bound);

private:
    quint64 m_state = 0;
    quint64 m_increment = 0;
};

/// The animals names are made from, in alphabetical order.
[[nodiscard]] const QStringList &nameAnimals();
/// The fruits and vegetables names are made from, in alphabetical order.
[[nodiscard]] const QStringList &nameFruits();

/// An animal followed directly by a fruit or vegetable, e.g. "AardvarkAckee", drawn from a freshly
/// and securely seeded generator.
[[nodiscard]] QString randomPlayerName();
/// As above, drawn from `random` (the animal first).
[[nodiscard]] QString randomPlayerName(SeededRandom &random);

/// Whether the name contains an offensive word, also when disguised by digits or symbols for
/// letters, letters spread out with spaces or dots, or doubled letters.
[[nodiscard]] bool isOffensiveName(const QString &name);
/// The name unchanged, or for an offensive name a generated one that is the same for the same
/// name on every platform.
[[nodiscard]] QString safeName(const QString &name);

/// A display name from outside: cleaned and cut to 24 characters, "Player" when nothing is left,
/// and never offensive.
[[nodiscard]] QString cleanName(const QString &value);
/// As above for a received JSON value; anything but a string gives "Player".
[[nodiscard]] QString cleanName(const nlohmann::ordered_json &value);

/// The one letter an avatar shows: the name's first character in upper case, or "?".
[[nodiscard]] QString avatarLetter(const QString &name);
/// One or two upper-case initials ("AardvarkAckee" → "AA", "McDonald" → "MD"), or "?".
[[nodiscard]] QString initials(const QString &name);
/// Another player's name as the settings allow it to be shown: initials in streamer mode or when
/// other names are hidden.
[[nodiscard]] QString shownName(const Settings &settings, const QString &name);
/// A sentence that may name players: under the same settings, every occurrence of each player's
/// name (in the order given) is replaced by its initials.
[[nodiscard]] QString shownText(const Settings &settings, const QString &text,
                                const QStringList &playerNames);

/// The invitation a host copies for others: how to join this game, with its code when one is
/// needed. `siteUrl` is the service's web site, whose "/play" page runs in a browser.
[[nodiscard]] QString inviteText(const HostSession &session, const QString &siteUrl);

} // namespace tessarine
