/*
 * Tests for Settings: loading from a JSON file, saving it in a fixed key order and format, falling
 * back to defaults on wrong types, nulls or broken files, and deriving folder paths from
 * environment variables. Before each test, init empties a temporary directory and installs a
 * FakeEnv whose TESSARINE_SETTINGS points at settings.json inside it, with a profile folder and an
 * account name; cleanup drops it. The table from everyKeyLoaded lists every key in reading order
 * with a non-default value and the field it sets, so tests can build files and expected Settings
 * from one source. loadJson writes a JSON value to the settings file and then calls
 * Settings::load.
 */
#include "core/common/errors.h"
#include "core/settings/settings.h"
#include "support/fakeenv.h"
#include "support/testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <nlohmann/json.hpp>

using namespace tessarine;
using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Returns the keys in stored order; ordered_json keeps insertion and parse order, so this checks
// the key order of a saved file.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (const auto &item : object.items())
        keys.append(QString::fromStdString(item.key()));
    return keys;
}

// Compact text of a value, so it can be compared as a string: the number 2 gives "2", and a string
// keeps its quotes.
QString dumped(const Json &value)
{
    return QString::fromStdString(value.dump());
}

// Every key in reading order, each with a valid value that differs from its default, and how
// that value shows in a loaded Settings.
struct Loaded
{
    // Key name exactly as written in the file.
    const char *key;
    // A valid value that differs from the default.
    Json value;
    // Sets the matching field to what load should produce from value.
    std::function<void(Settings &)> apply;
};

// The order here is reading order: stopsAtFirstWrongType treats every entry after the bad key as
// never read.
QList<Loaded> everyKeyLoaded()
{
    return {
        {"libraryPath", "/home/ann/puzzles",
         [](Settings &s) { s.libraryPath = u"/home/ann/puzzles"_s; }},
        {"suggestion", "2024-03-05 - Daily",
         [](Settings &s) { s.suggestion = u"2024-03-05 - Daily"_s; }},
        {"completed",
         {{"Mon", "2024-03-04"}, {"Tue", "2024-03-05"}},
         [](Settings &s) {
             s.completed = {{u"Mon"_s, u"2024-03-04"_s}, {u"Tue"_s, u"2024-03-05"_s}};
         }},
        {"ratings",
         {{"Mon", 4}, {"Tue", 0}},
         [](Settings &s) {
             // A stored rating of 0 is kept on load, although setRating with 0 removes the entry
             // (see savesExactFormat).
             s.ratings = {{u"Mon"_s, 4}, {u"Tue"_s, 0}};
         }},
        {"hideCompleted", true, [](Settings &s) { s.hideCompleted = true; }},
        {"playerName", "Ann", [](Settings &s) { s.playerName = u"Ann"_s; }},
        {"playerColor", 42, [](Settings &s) { s.playerColor = 42; }},
        {"skipFilled", false, [](Settings &s) { s.skipFilled = false; }},
        {"showTimer", false, [](Settings &s) { s.showTimer = false; }},
        {"onScreenKeyboardChoice", true, [](Settings &s) { s.onScreenKeyboardChoice = true; }},
        {"cluePanel", false, [](Settings &s) { s.cluePanel = false; }},
        {"streamerMode", true, [](Settings &s) { s.streamerMode = true; }},
        {"themeMode", "dark", [](Settings &s) { s.themeMode = u"dark"_s; }},
        {"showOtherNames", false, [](Settings &s) { s.showOtherNames = false; }},
        {"assistsEnabled", true, [](Settings &s) { s.assistsEnabled = true; }},
        {"autocheck", true, [](Settings &s) { s.autocheck = true; }},
        {"hostMode", "global", [](Settings &s) { s.hostMode = u"global"_s; }},
        {"requireCode", false, [](Settings &s) { s.requireCode = false; }},
        {"castView", "mirror", [](Settings &s) { s.castView = u"mirror"_s; }},
        {"siteUrl", "https://mirror.example.org",
         [](Settings &s) { s.siteUrl = u"https://mirror.example.org"_s; }},
        {"starterFeedUrl", "https://mirror.example.org/starter.xml",
         [](Settings &s) { s.starterFeedUrl = u"https://mirror.example.org/starter.xml"_s; }},
        {"catalogUrl", "https://mirror.example.org/sources.json",
         [](Settings &s) { s.catalogUrl = u"https://mirror.example.org/sources.json"_s; }},
        {"fileHostDomain", "files.example.org",
         [](Settings &s) { s.fileHostDomain = u"files.example.org"_s; }},
        {"relayUrl", "ws://127.0.0.1:8787",
         [](Settings &s) { s.relayUrl = u"ws://127.0.0.1:8787"_s; }},
        {"supportEmail", "help@example.org",
         [](Settings &s) { s.supportEmail = u"help@example.org"_s; }},
    };
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests; init empties and recreates it so each test starts with no settings
    // file.
    QTemporaryDir m_dir;
    // Held by pointer so cleanup can destroy it and init can build a new one; tests add variables
    // through set.
    std::unique_ptr<FakeEnv> m_env;

    // Path that TESSARINE_SETTINGS points at for most tests.
    QString settingsFile() const { return m_dir.filePath(u"settings.json"_s); }

    // Writes the compact dump of json as the file, so tests can build file contents in memory.
    Settings loadJson(const Json &json)
    {
        writeText(settingsFile(), QByteArray::fromStdString(json.dump()));
        return Settings::load();
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // removeRecursively deletes the directory itself too, so mkpath must recreate it.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        // USERPROFILE gives the fallback library folder a place inside the temporary directory;
        // USERNAME is the account name that storedNameIsNormalised expects to be cleared.
        m_env = std::make_unique<FakeEnv>(
            QMap<QString, QString> {{u"TESSARINE_SETTINGS"_s, settingsFile()},
                                    {u"USERPROFILE"_s, m_dir.filePath(u"profile"_s)},
                                    {u"USERNAME"_s, u"osuser"_s}});
    }

    void cleanup() { m_env.reset(); }

    void noFileGivesDefaultsAndWritesNothing()
    {
        // The colour is random, so it is copied into expected before comparing.
        const Settings s = Settings::load();
        Settings expected;
        expected.playerColor = s.playerColor;
        QCOMPARE(s, expected);
        QVERIFY(s.playerColor >= 0 && s.playerColor < 8);
        QCOMPARE(s.themeMode, u"system"_s);
        QCOMPARE(s.hostMode, u"offline"_s);
        QCOMPARE(s.castView, u"party"_s);
        QVERIFY(s.skipFilled && s.showTimer && s.cluePanel && s.showOtherNames && s.requireCode);
        QVERIFY(!s.hideCompleted && !s.streamerMode && !s.assistsEnabled && !s.autocheck);
        // These three fields are tested for being unset rather than holding a value.
        QVERIFY(!s.libraryPath && !s.suggestion && !s.onScreenKeyboardChoice);
        QVERIFY(!s.onScreenKeyboard());
        // Loading with no file must not create one.
        QVERIFY(!QFile::exists(settingsFile()));
    }

    void freshColorsCoverAllEight()
    {
        // 400 draws all miss one of eight values with a chance of about 1e-22.
        QSet<int> seen;
        // Each default-constructed Settings draws its own colour.
        for (int i = 0; i < 400; ++i)
            seen.insert(Settings().playerColor);
        QCOMPARE(seen, (QSet<int> {0, 1, 2, 3, 4, 5, 6, 7}));
    }

    // colorIndex maps any colour into 0..7 as a non-negative remainder: 42 gives 2, -1 gives 7,
    // -16 gives 0.
    void colorIndexIsNonNegative_data()
    {
        QTest::addColumn<int>("color");
        QTest::addColumn<int>("index");
        QTest::newRow("in range") << 5 << 5;
        QTest::newRow("large") << 42 << 2;
        QTest::newRow("negative") << -1 << 7;
        QTest::newRow("negative multiple") << -16 << 0;
    }

    void colorIndexIsNonNegative()
    {
        QFETCH(int, color);
        QFETCH(int, index);
        Settings s;
        s.playerColor = color;
        QCOMPARE(s.colorIndex(), index);
    }

    // Checks the whole text: two-space indent, version first, an unset suggestion written as null,
    // and unset optional keys left out.
    void savesExactFormat()
    {
        Settings s;
        s.libraryPath = u"/home/ann/puzzles"_s;
        s.playerName = u"Ann \u00C9"_s;
        s.playerColor = 3;
        s.themeMode = u"blue"_s;
        s.completed = {{u"Mon"_s, u"2024-03-04"_s}};
        s.setRating(u"Mon"_s, 5);
        s.setRating(u"Tue"_s, 2);
        // Setting a rating to 0 removes the entry, so Tue does not appear in the output.
        s.setRating(u"Tue"_s, 0);
        s.save();
        QCOMPARE(readText(settingsFile()),
                 QByteArray(R"({
  "version": 2,
  "libraryPath": "/home/ann/puzzles",
  "suggestion": null,
  "hideCompleted": false,
  "playerName": "Ann )"
                            "\xC3\x89"
                            R"(",
  "playerColor": 3,
  "skipFilled": true,
  "showTimer": true,
  "cluePanel": true,
  "streamerMode": false,
  "themeMode": "blue",
  "showOtherNames": true,
  "assistsEnabled": false,
  "autocheck": false,
  "hostMode": "offline",
  "requireCode": true,
  "castView": "party",
  "completed": {
    "Mon": "2024-03-04"
  },
  "ratings": {
    "Mon": 5
  }
})"));
        // Save goes through a .tmp sibling, which must not be left behind after success.
        QVERIFY(!QFile::exists(settingsFile() + u".tmp"_s));
        // An unknown theme name is kept as it was written.
        QCOMPARE(Settings::load().themeMode, u"blue"_s);
    }

    // Every field is set to a non-default value, so a field lost on save or load shows as a
    // mismatch.
    void roundTripsEveryField()
    {
        Settings expected;
        for (const Loaded &loaded : everyKeyLoaded())
            loaded.apply(expected);
        expected.save();
        QCOMPARE(Settings::load(), expected);
    }

    // onScreenKeyboardChoice is left out of the file until it has a value, even when that value is
    // false.
    void onScreenKeyboardChoiceWrittenOnlyOnceMade()
    {
        writeText(settingsFile(), R"({"version": 2, "cluePanel": false})");
        Settings s = Settings::load();
        QVERIFY(!s.onScreenKeyboard());
        s.save();
        QVERIFY(!Json::parse(readText(settingsFile()).toStdString())
                     .contains("onScreenKeyboardChoice"));

        s.onScreenKeyboardChoice = false;
        s.save();
        const Json saved = Json::parse(readText(settingsFile()).toStdString());
        QCOMPARE(dumped(saved.at("onScreenKeyboardChoice")), u"false"_s);
        // Once written, the key sits right after showTimer.
        QCOMPARE(keysOf(saved).indexOf(u"onScreenKeyboardChoice"_s),
                 keysOf(saved).indexOf(u"showTimer"_s) + 1);
    }

    // The input has keys out of order, an old version, and unknown keys; save must rewrite the
    // version as 2, use the fixed order, drop extra and newFeature, and keep the ratings entry.
    void saveRewritesVersionOrderAndDropsUnknownKeys()
    {
        writeText(settingsFile(), R"({"ratings": {"x": 3}, "extra": [1, 2], "version": 1,
                                     "libraryPath": "/p", "newFeature": true})");
        Settings::load().save();
        const Json saved = Json::parse(readText(settingsFile()).toStdString());
        QCOMPARE(
            keysOf(saved),
            (QStringList {u"version"_s, u"libraryPath"_s, u"suggestion"_s, u"hideCompleted"_s,
                          u"playerName"_s, u"playerColor"_s, u"skipFilled"_s, u"showTimer"_s,
                          u"cluePanel"_s, u"streamerMode"_s, u"themeMode"_s, u"showOtherNames"_s,
                          u"assistsEnabled"_s, u"autocheck"_s, u"hostMode"_s, u"requireCode"_s,
                          u"castView"_s, u"completed"_s, u"ratings"_s}));
        QCOMPARE(dumped(saved.at("version")), u"2"_s);
        QCOMPARE(dumped(saved.at("libraryPath")), u"\"/p\""_s);
        QCOMPARE(dumped(saved.at("ratings")), u"{\"x\":3}"_s);
    }

    // Each row puts a wrong type in one key; a fraction, a number held in text, 7.0 and a value
    // beyond 32 bits all count as wrong.
    void stopsAtFirstWrongType_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("wrong");

        QTest::newRow("libraryPath number") << u"libraryPath"_s << QByteArray("5");
        QTest::newRow("suggestion boolean") << u"suggestion"_s << QByteArray("true");
        QTest::newRow("completed holds a number")
            << u"completed"_s << QByteArray(R"({"Mon": "2024-03-04", "Tue": 3})");
        QTest::newRow("completed is a list") << u"completed"_s << QByteArray(R"(["Mon"])");
        QTest::newRow("ratings holds a fraction") << u"ratings"_s << QByteArray(R"({"Mon": 2.5})");
        QTest::newRow("ratings holds text") << u"ratings"_s << QByteArray(R"({"Mon": "4"})");
        QTest::newRow("hideCompleted text") << u"hideCompleted"_s << QByteArray(R"("yes")");
        QTest::newRow("playerName number") << u"playerName"_s << QByteArray("7");
        QTest::newRow("playerColor 7.0") << u"playerColor"_s << QByteArray("7.0");
        QTest::newRow("playerColor text") << u"playerColor"_s << QByteArray(R"("3")");
        QTest::newRow("playerColor beyond 32 bits") << u"playerColor"_s << QByteArray("4294967296");
        QTest::newRow("skipFilled number") << u"skipFilled"_s << QByteArray("0");
        QTest::newRow("showTimer text") << u"showTimer"_s << QByteArray(R"("false")");
        QTest::newRow("onScreenKeyboardChoice text")
            << u"onScreenKeyboardChoice"_s << QByteArray(R"("true")");
        QTest::newRow("cluePanel list") << u"cluePanel"_s << QByteArray("[]");
        QTest::newRow("streamerMode object") << u"streamerMode"_s << QByteArray("{}");
        QTest::newRow("themeMode number") << u"themeMode"_s << QByteArray("1");
        QTest::newRow("showOtherNames number") << u"showOtherNames"_s << QByteArray("1");
        QTest::newRow("assistsEnabled text") << u"assistsEnabled"_s << QByteArray(R"("on")");
        QTest::newRow("autocheck number") << u"autocheck"_s << QByteArray("1");
        QTest::newRow("hostMode boolean") << u"hostMode"_s << QByteArray("false");
        QTest::newRow("requireCode text") << u"requireCode"_s << QByteArray(R"("no")");
        QTest::newRow("castView number") << u"castView"_s << QByteArray("5");
        QTest::newRow("siteUrl number") << u"siteUrl"_s << QByteArray("5");
        QTest::newRow("fileHostDomain list") << u"fileHostDomain"_s << QByteArray(R"(["x"])");
    }

    void stopsAtFirstWrongType()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, wrong);

        Json json = Json::object();
        Settings expected;
        bool reached = false;
        // Keys before the chosen one get valid values and are applied to expected; the chosen key
        // and every key after it get the wrong value, so expected keeps defaults from that key on.
        for (const Loaded &loaded : everyKeyLoaded()) {
            reached = reached || key == QLatin1StringView(loaded.key);
            json[loaded.key] = reached ? Json::parse(wrong.toStdString()) : loaded.value;
            if (!reached)
                loaded.apply(expected);
        }
        const Settings s = loadJson(json);
        // Past the failure the colour is a fresh random one.
        if (s.playerColor != 42) {
            QVERIFY(s.playerColor >= 0 && s.playerColor < 8);
            expected.playerColor = s.playerColor;
        }
        QCOMPARE(s, expected);
    }

    // libraryPath, suggestion, completed and ratings come before hideCompleted in reading order,
    // so they are kept, while playerName, playerColor and themeMode after it fall back to defaults
    // even though their values are valid.
    void hideCompletedOfWrongTypeKeepsLibraryBookkeeping()
    {
        const Settings s = loadJson({{"libraryPath", "/p"},
                                     {"suggestion", "Tue"},
                                     {"completed", {{"Mon", "2024-03-04"}}},
                                     {"ratings", {{"Mon", 5}}},
                                     {"hideCompleted", "true"},
                                     {"playerName", "Ann"},
                                     {"playerColor", 42},
                                     {"themeMode", "dark"}});
        QCOMPARE(s.libraryPath, u"/p"_s);
        QCOMPARE(s.suggestion, u"Tue"_s);
        QCOMPARE(s.completed, (QMap<QString, QString> {{u"Mon"_s, u"2024-03-04"_s}}));
        QCOMPARE(s.ratings, (QMap<QString, int> {{u"Mon"_s, 5}}));
        QVERIFY(!s.hideCompleted);
        QCOMPARE(s.playerName, QString());
        QVERIFY(s.playerColor >= 0 && s.playerColor < 8);
        QCOMPARE(s.themeMode, u"system"_s);
    }

    // Empty text, non-JSON, a cut-off document, a top level that is not an object and invalid
    // UTF-8 must each give full defaults.
    void brokenFileGivesDefaults_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("libraryPath=/p");
        QTest::newRow("cut short") << QByteArray(R"({"libraryPath": "/p", "hideCompleted": tr)");
        QTest::newRow("a list") << QByteArray(R"([{"libraryPath": "/p"}])");
        QTest::newRow("a string") << QByteArray(R"("/p")");
        QTest::newRow("bad UTF-8") << QByteArray("{\"libraryPath\": \"/p\xff\"}");
    }

    void brokenFileGivesDefaults()
    {
        QFETCH(QByteArray, text);
        writeText(settingsFile(), text);
        const Settings s = Settings::load();
        Settings expected;
        expected.playerColor = s.playerColor;
        QCOMPARE(s, expected);
    }

    // A null in every key yields the defaults throughout.
    void nullsTakeDefaults()
    {
        Json json = Json::object();
        for (const Loaded &loaded : everyKeyLoaded())
            json[loaded.key] = nullptr;
        const Settings s = loadJson(json);
        Settings expected;
        expected.playerColor = s.playerColor;
        QCOMPARE(s, expected);
    }

    // Names are trimmed; the placeholder and an exact, case-sensitive match of the USERNAME set in
    // init are cleared.
    void storedNameIsNormalised_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("name");
        QTest::newRow("spaces around") << QByteArray(R"("  Ann Lee  ")") << u"Ann Lee"_s;
        QTest::newRow("placeholder") << QByteArray(R"("Player")") << QString();
        QTest::newRow("placeholder with spaces") << QByteArray(R"(" Player ")") << QString();
        QTest::newRow("account name") << QByteArray(R"("osuser")") << QString();
        QTest::newRow("account name, other case") << QByteArray(R"("OSUser")") << u"OSUser"_s;
        QTest::newRow("null") << QByteArray("null") << QString();
    }

    void storedNameIsNormalised()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, name);
        // skipFilled comes after playerName, so reading it back as false shows that a cleared or
        // null name does not stop loading.
        const Settings s =
            loadJson({{"playerName", Json::parse(stored.toStdString())}, {"skipFilled", false}});
        QCOMPARE(s.playerName, name);
        QVERIFY(!s.skipFilled);
    }

    // Only the exact text mirror gives mirror; other case, other text and other types all give
    // party.
    void castViewIsMirrorOnlyWhenExactlyMirror_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("view");
        QTest::newRow("mirror") << QByteArray(R"("mirror")") << u"mirror"_s;
        QTest::newRow("capital M") << QByteArray(R"("Mirror")") << u"party"_s;
        QTest::newRow("party") << QByteArray(R"("party")") << u"party"_s;
        QTest::newRow("number") << QByteArray("1") << u"party"_s;
    }

    void castViewIsMirrorOnlyWhenExactlyMirror()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, view);
        QCOMPARE(loadJson({{"castView", Json::parse(stored.toStdString())}}).castView, view);
    }

    // Two ways to make save fail without relying on permissions: a file where the folder must be,
    // or a folder where the .tmp file must be.
    void failedSaveKeepsPreviousFile_data()
    {
        QTest::addColumn<bool>("blockFolder");
        QTest::newRow("folder cannot be made") << true;
        QTest::newRow("temporary file cannot be written") << false;
    }

    void failedSaveKeepsPreviousFile()
    {
        QFETCH(bool, blockFolder);
        // Blocked by things in the way rather than by permissions, which do not stop root.
        const QString target =
            blockFolder ? m_dir.filePath(u"blocker/settings.json"_s) : settingsFile();
        // In the first row the file named blocker stops the folder from being made; in the second
        // the folder at the .tmp path stops the temporary file from being written.
        if (blockFolder)
            writeText(m_dir.filePath(u"blocker"_s), "a file, not a folder");
        else
            QVERIFY(QDir().mkpath(settingsFile() + u".tmp"_s));
        writeText(settingsFile(), R"({"libraryPath": "/old"})");
        // Pointed at the target only after the old file is written, so that file is always at
        // settingsFile.
        m_env->set(u"TESSARINE_SETTINGS"_s, target);

        Settings s;
        s.libraryPath = u"/new"_s;
        // A failed save must raise UserMessage and leave the previous file as it was.
        QVERIFY_THROWS_EXCEPTION(UserMessage, s.save());
        QCOMPARE(readText(settingsFile()), QByteArray(R"({"libraryPath": "/old"})"));
    }

    // folder is always the profile, else HOME, else the working directory, plus Saved
    // Games/Tessarine; a non-empty TESSARINE_SETTINGS moves only the settings file, with progress
    // and sources beside it.
    void folders_data()
    {
        QTest::addColumn<QStringList>("environment"); // name, value, name, value, ...
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QString>("sources");

        const QString cwd = QDir::currentPath() + u"/Saved Games/Tessarine"_s;
        QTest::newRow("profile") << QStringList {u"USERPROFILE"_s, u"/u/ann"_s}
                                 << u"/u/ann/Saved Games/Tessarine"_s
                                 << u"/u/ann/Saved Games/Tessarine/settings.json"_s
                                 << u"/u/ann/Saved Games/Tessarine/progress"_s
                                 << u"/u/ann/Saved Games/Tessarine/sources.json"_s;
        QTest::newRow("settings elsewhere move progress and sources, not the folder")
            << QStringList {u"USERPROFILE"_s, u"/u/ann"_s, u"TESSARINE_SETTINGS"_s,
                            u"/data/other/mine.json"_s}
            << u"/u/ann/Saved Games/Tessarine"_s << u"/data/other/mine.json"_s
            << u"/data/other/progress"_s << u"/data/other/sources.json"_s;
        QTest::newRow("empty settings variable counts as unset")
            << QStringList {u"USERPROFILE"_s, u"/u/ann"_s, u"TESSARINE_SETTINGS"_s, QString()}
            << u"/u/ann/Saved Games/Tessarine"_s << u"/u/ann/Saved Games/Tessarine/settings.json"_s
            << u"/u/ann/Saved Games/Tessarine/progress"_s
            << u"/u/ann/Saved Games/Tessarine/sources.json"_s;
        // A bare file name puts the sibling paths under "./", and a file at the root puts them
        // under "/".
        QTest::newRow("bare file name")
            << QStringList {u"USERPROFILE"_s, u"/u/ann"_s, u"TESSARINE_SETTINGS"_s, u"mine.json"_s}
            << u"/u/ann/Saved Games/Tessarine"_s << u"mine.json"_s << u"./progress"_s
            << u"./sources.json"_s;
        QTest::newRow("file at the root")
            << QStringList {u"USERPROFILE"_s, u"/u/ann"_s, u"TESSARINE_SETTINGS"_s, u"/mine.json"_s}
            << u"/u/ann/Saved Games/Tessarine"_s << u"/mine.json"_s << u"/progress"_s
            << u"/sources.json"_s;
        QTest::newRow("no profile: home")
            << QStringList {u"HOME"_s, u"/home/ann"_s} << u"/home/ann/Saved Games/Tessarine"_s
            << u"/home/ann/Saved Games/Tessarine/settings.json"_s
            << u"/home/ann/Saved Games/Tessarine/progress"_s
            << u"/home/ann/Saved Games/Tessarine/sources.json"_s;
        QTest::newRow("empty profile counts as unset")
            << QStringList {u"USERPROFILE"_s, QString(), u"HOME"_s, u"/home/ann"_s}
            << u"/home/ann/Saved Games/Tessarine"_s
            << u"/home/ann/Saved Games/Tessarine/settings.json"_s
            << u"/home/ann/Saved Games/Tessarine/progress"_s
            << u"/home/ann/Saved Games/Tessarine/sources.json"_s;
        QTest::newRow("profile before home")
            << QStringList {u"USERPROFILE"_s, u"/u/ann"_s, u"HOME"_s, u"/home/ann"_s}
            << u"/u/ann/Saved Games/Tessarine"_s << u"/u/ann/Saved Games/Tessarine/settings.json"_s
            << u"/u/ann/Saved Games/Tessarine/progress"_s
            << u"/u/ann/Saved Games/Tessarine/sources.json"_s;
        QTest::newRow("neither: working directory")
            << QStringList {} << cwd << cwd + u"/settings.json"_s << cwd + u"/progress"_s
            << cwd + u"/sources.json"_s;
    }

    void folders()
    {
        QFETCH(QStringList, environment);
        QFETCH(QString, folder);
        QFETCH(QString, file);
        QFETCH(QString, progress);
        QFETCH(QString, sources);
        QMap<QString, QString> values;
        // Reads name-value pairs; an unpaired trailing element is ignored.
        for (qsizetype i = 0; i + 1 < environment.size(); i += 2)
            values.insert(environment.at(i), environment.at(i + 1));
        // Built from only this row's variables.
        const FakeEnv env(values);
        QCOMPARE(Settings::folder(), folder);
        QCOMPARE(Settings::file(), file);
        QCOMPARE(Settings::progressFolder(), progress);
        QCOMPARE(Settings::sourcesFile(), sources);
    }

    // A non-empty TESSARINE_HOME wins; an empty one falls back to the application's folder.
    void appHome()
    {
        m_env->set(u"TESSARINE_HOME"_s, u"/opt/tessarine"_s);
        QCOMPARE(Settings::appHome(), u"/opt/tessarine"_s);
        m_env->set(u"TESSARINE_HOME"_s, QString());
        QCOMPARE(Settings::appHome(), QCoreApplication::applicationDirPath());
    }

    // The puzzles folder beside a writable home is created and left empty, so no write-test file
    // remains in it.
    void defaultLibraryBesideWritableHome()
    {
        const QString home = m_dir.filePath(u"portable"_s);
        m_env->set(u"TESSARINE_HOME"_s, home);
        QCOMPARE(Settings::defaultLibraryPath(), home + u"/puzzles"_s);
        QVERIFY(QFileInfo(home + u"/puzzles"_s).isDir());
        QCOMPARE(QDir(home + u"/puzzles"_s)
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // When the home cannot hold a puzzles folder, the fallback is under the profile set in init,
    // not next to TESSARINE_SETTINGS, and it is not created.
    void defaultLibraryFallsBackWhenHomeIsNotWritable()
    {
        // A file where the folder should be stops the write test, also for root.
        const QString home = m_dir.filePath(u"installed"_s);
        writeText(home, "not a folder");
        m_env->set(u"TESSARINE_HOME"_s, home);
        m_env->set(u"TESSARINE_SETTINGS"_s, m_dir.filePath(u"elsewhere/settings.json"_s));
        const QString fallback = m_dir.filePath(u"profile/Saved Games/Tessarine/puzzles"_s);
        QCOMPARE(Settings::defaultLibraryPath(), fallback);
        QVERIFY(!QFileInfo::exists(fallback));
        // Walks the whole temporary tree to check that no write-test file was left behind
        // anywhere.
        QDirIterator it(m_dir.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            QVERIFY2(!it.next().endsWith(u".tessarine-write-test"_s), qPrintable(it.filePath()));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
