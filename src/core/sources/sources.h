#pragma once

#include "core/web/download.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

namespace tessarine {

struct Settings;

/// How a source is checked.
enum class SourceKind {
    Rss, ///< an RSS or Atom feed whose items link to crossword files
    Latest, ///< one fixed address that always serves the newest puzzle
    Dated, ///< an address pattern with {yyyy}, {yy}, {mm} and {dd}, one puzzle a day
};

/// "rss", "latest" or "dated".
[[nodiscard]] QString kindName(SourceKind kind);

/// One place on the web that puzzles come from; the catalog's entries, the built-in ones and the
/// user's own feeds.
struct PuzzleSource
{
    QString id; ///< the key of the source's state; at most 60 characters
    QString name; ///< shown, and names the library folder; at most 60 characters
    SourceKind kind = SourceKind::Rss;
    QString url; ///< exactly as written, placeholders included
    QString by; ///< credit line, at most 100 characters
    QString about; ///< at most 300 characters
    QString homepage; ///< at most 300 characters
    QList<int> days; ///< for dated sources: weekdays 1 (Monday) to 7; empty is every day
    bool onByDefault = false;
    bool official = false;
    bool custom = false;

    /// None unless the value is an object with text id, name and url, a known kind, and a url
    /// with scheme http or https and a host. Texts are cleaned and cut; other fields forgiven.
    [[nodiscard]] static std::optional<PuzzleSource> fromJson(const nlohmann::ordered_json &value);
    /// All eleven keys, in field order.
    [[nodiscard]] nlohmann::ordered_json toJson() const;

    /// The library subfolder of the source's puzzles, "Sources/" and folderName(name).
    [[nodiscard]] QString folder() const;

    bool operator==(const PuzzleSource &) const = default;
};

/// The library folder name for a source's name: no path or control characters, one blank between
/// words, at most 60 characters, no leading or trailing dots, no device name (the same rule as
/// puzzle file names); "Feed" for an empty name.
[[nodiscard]] QString folderName(const QString &name);

/// A source's keep rule.
struct Retention
{
    QString keep; ///< stored: "all", "newest:10", "days:7", "finished", ...
    QString label; ///< shown: "Keep all", ...

    /// The eight rules in the order they are offered.
    [[nodiscard]] static const QList<Retention> &options();
    /// The rule stored as `value`, else "all".
    [[nodiscard]] static Retention parse(const QString &value);

    bool operator==(const Retention &) const = default;
};

/// The user's state for one source.
struct SourceState
{
    static constexpr qsizetype MaxSeen = 3000;

    std::optional<bool> on; ///< absent: follow the source's onByDefault
    Retention keep = Retention::parse(QStringLiteral("all"));
    QStringList seen; ///< addresses already handled, newest last, at most MaxSeen
    QMap<QString, QDateTime> files; ///< library key ("/"-separated) → when it was saved
    QMap<QString, QString> links; ///< address a puzzle came from → its library key
    std::optional<QDateTime> lastChecked;
    std::optional<QString> lastError; ///< of the last check, cleared by a successful one
    std::optional<QString> lastKey; ///< for latest sources: the last puzzle's identity key

    /// Defaults for anything missing or of the wrong type.
    [[nodiscard]] static SourceState fromJson(const nlohmann::ordered_json &value);
    [[nodiscard]] nlohmann::ordered_json toJson() const;

    /// Appends the address unless it is already there, dropping the oldest beyond MaxSeen.
    void markSeen(const QString &address);
    /// Whether the source is checked: the user's switch, else the source's default.
    [[nodiscard]] bool isOn(const PuzzleSource &source) const
    {
        return on.value_or(source.onByDefault);
    }

    bool operator==(const SourceState &) const = default;
};

/// Everything the sources subsystem keeps, in sources.json beside the settings file.
struct SourcesState
{
    /// A std::map so that a state held by reference stays put while others are added.
    std::map<QString, SourceState> states;
    QList<PuzzleSource> custom;
    std::optional<QList<PuzzleSource>> catalog; ///< from the last successful fetch
    std::optional<QDateTime> lastAutoCheck;

    /// Never fails: whatever cannot be read keeps its default.
    [[nodiscard]] static SourcesState load();
    /// Compact JSON, written beside the settings file and renamed into place. Throws UserMessage.
    void save() const;

    /// The state for `id`, made with defaults if there is none yet.
    SourceState &of(const QString &id);
    /// The sources shown and checked: the catalog (or `builtIn` while there is none), then the
    /// user's own.
    [[nodiscard]] QList<PuzzleSource> all(const QList<PuzzleSource> &builtIn) const;

    bool operator==(const SourcesState &) const = default;
};

/// The two sources offered until a catalog has been fetched: the service's starter pack and one
/// puzzle maker's feed on the service's feed server.
[[nodiscard]] QList<PuzzleSource> builtInSources(const Settings &settings);

/// The recommended sources from the service's catalog address: at most the first 100 entries,
/// invalid ones dropped. None when anything fails or no entry is valid; never throws.
[[nodiscard]] QCoro::Task<std::optional<QList<PuzzleSource>>>
fetchCatalog(QUrl address, DownloadTimeouts timeouts = {});

} // namespace tessarine
