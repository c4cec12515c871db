#pragma once
// core/settings: the one settings record, its JSON file, and the app folders it names.

#include <QMap>
#include <QString>
#include <optional>

namespace tessarine {

/// Every choice the user makes that outlives the application, kept in settings.json. One object
/// is loaded at start-up and shared by reference; whoever changes a field calls save() at once.
struct Settings
{
    /// The puzzles folder; absent until the user has chosen one.
    std::optional<QString> libraryPath;
    /// Entry key of the puzzle suggested next.
    std::optional<QString> suggestion;
    /// Entry key → local date on which it was marked done (isoDate form, e.g. 2024-03-05).
    QMap<QString, QString> completed;
    /// Entry key → star rating 1 to 5; see setRating().
    QMap<QString, int> ratings;
    bool hideCompleted = false;
    /// The player's chosen name; empty while none is chosen.
    QString playerName;
    /// Index into the player colours; any integer, read modulo 8 (see colorIndex()).
    int playerColor = randomPlayerColor();
    bool skipFilled = true;
    bool showTimer = true;
    /// The user's explicit choice about the on-screen keyboard, absent until made.
    std::optional<bool> onScreenKeyboardChoice;
    bool cluePanel = true;
    bool streamerMode = false;
    bool showOtherNames = true;
    /// "system", "light" or "dark"; any other text is kept as it is and acts as "system".
    QString themeMode = QStringLiteral("system");
    bool assistsEnabled = false;
    bool autocheck = false;
    /// "offline", "local" or "global".
    QString hostMode = QStringLiteral("offline");
    /// "party" or "mirror".
    QString castView = QStringLiteral("party");
    bool requireCode = true;

    /// The service's addresses, and the file-sharing host whose links need "dl=1" to give the
    /// file itself. Written to the file only when changed from the default, so that a moved
    /// service or a test server can be set there while ordinary files keep their key list.
    QString siteUrl = defaultSiteUrl();
    QString starterFeedUrl = defaultStarterFeedUrl();
    QString catalogUrl = defaultCatalogUrl();
    QString fileHostDomain = defaultFileHostDomain();
    /// The relay server that Global games and TVs go through (TESSARINE_RELAY overrides it).
    QString relayUrl = defaultRelayUrl();
    /// Where "Report a problem" writes to.
    QString supportEmail = defaultSupportEmail();
    /// The page a TV's web browser opens to watch a game by its code.
    QString tvPageUrl = defaultTvPageUrl();
    /// The receiver application cast devices launch: 8 upper-case hexadecimal digits.
    QString castAppId = defaultCastAppId();

    /// Reads file(); never fails. Reading stops at the first missing file, bad JSON or value of
    /// the wrong type: fields read before it keep their values, later ones their defaults.
    [[nodiscard]] static Settings load();
    /// Writes the object to file() in place of the old one. Throws UserMessage on failure, leaving
    /// the previous file as it was.
    void save() const;

    [[nodiscard]] bool onScreenKeyboard() const { return onScreenKeyboardChoice.value_or(false); }
    /// playerColor modulo 8, never negative.
    [[nodiscard]] int colorIndex() const;
    /// Stores a rating; 0 removes the entry's rating instead.
    void setRating(const QString &entryKey, int stars);

    /// The app folder: USERPROFILE (on other systems HOME when that is unset, then the working
    /// directory), then "Saved Games", then "Tessarine".
    [[nodiscard]] static QString folder();
    /// The settings file: TESSARINE_SETTINGS, or settings.json in folder().
    [[nodiscard]] static QString file();
    /// The "progress" folder beside the settings file.
    [[nodiscard]] static QString progressFolder();
    /// sources.json beside the settings file.
    [[nodiscard]] static QString sourcesFile();
    /// TESSARINE_HOME, or the folder of the running executable.
    [[nodiscard]] static QString appHome();
    /// "puzzles" in appHome() when that can be written to (it is created to find out), else
    /// "puzzles" in folder(), which is not created here. Never fails.
    [[nodiscard]] static QString defaultLibraryPath();

    [[nodiscard]] static QString defaultSiteUrl();
    [[nodiscard]] static QString defaultStarterFeedUrl();
    [[nodiscard]] static QString defaultCatalogUrl();
    [[nodiscard]] static QString defaultFileHostDomain();
    [[nodiscard]] static QString defaultRelayUrl();
    [[nodiscard]] static QString defaultSupportEmail();
    [[nodiscard]] static QString defaultTvPageUrl();
    [[nodiscard]] static QString defaultCastAppId();
    /// The TV page as people type it: host and path, without the scheme ("tessarine.app/tv").
    [[nodiscard]] QString tvPageName() const;
    /// The service's web site as people name it ("tessarine.app").
    [[nodiscard]] QString siteName() const;
    /// The service's page about puzzle feeds, on its web site.
    [[nodiscard]] QString feedsPageUrl() const;

    /// A whole number 0 to 7 from a securely seeded source.
    [[nodiscard]] static int randomPlayerColor();

    bool operator==(const Settings &) const = default;
};

/// Joins a folder and a name with the platform's separator (a backslash on Windows).
[[nodiscard]] QString joinPath(const QString &folder, const QString &name);

} // namespace tessarine
