// The sources model: validation of sources from the catalog and from sources.json, the user's
// state per source, the stored file, the built-in list and the catalog fetch.

#include "core/settings/settings.h"
#include "core/sources/sources.h"
#include "support/fakeenv.h"
#include "support/httpserver.h"
#include "support/runtask.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tessarine;
using Json = nlohmann::ordered_json;

namespace {

// Serializes without spaces; with ordered_json the keys keep their insertion order, so the
// expected strings in the data tables can be compared character for character.
QString dumped(const Json &json)
{
    return QString::fromStdString(json.dump());
}

// Json::parse throws on malformed text, so every input row handed to it is written as valid JSON;
// refusals are tested by shape and content, not by syntax.
Json parsed(const QString &text)
{
    return Json::parse(text.toStdString());
}

// A valid catalog entry numbered n.
Json entry(int n)
{
    // Gives just the four keys that the "only the required keys" row shows to be enough: for
    // example, entry(2) has id "s2", name "Source 2", kind rss and an https address ending in
    // 2.xml. Only the number changes between entries, so fetch and save rows can tell them apart
    // by id.
    return {{"id", "s" + std::to_string(n)},
            {"name", "Source " + std::to_string(n)},
            {"kind", "rss"},
            {"url", "https://example.com/" + std::to_string(n) + ".xml"}};
}

} // namespace

// Every test runs against one temporary folder. init points TESSARINE_SETTINGS at settings.json in
// that folder, and the save and load tests expect sources.json beside it, so they never touch the
// user's real files.
class TestSources : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object; init clears only sources.json, so the folder is shared
    // across all test functions.
    QTemporaryDir m_dir;
    // Remade in init and dropped in cleanup, so the variable override is held for exactly one test
    // function.
    std::unique_ptr<FakeEnv> m_env;

    // Where SourcesState::save is expected to write: the folder of the settings file given through
    // the environment.
    QString sourcesFile() const { return m_dir.filePath(u"sources.json"_qs); }

private Q_SLOTS:
    // Removing sources.json first makes every load start from the "missing" case, unless a test
    // writes the file itself.
    void init()
    {
        QVERIFY(m_dir.isValid());
        QFile::remove(sourcesFile());
        m_env = std::make_unique<FakeEnv>(QMap<QString, QString> {
            {u"TESSARINE_SETTINGS"_qs, m_dir.filePath(u"settings.json"_qs)}});
    }

    // Ends the environment override before the next init makes a new one.
    void cleanup() { m_env.reset(); }

    // Each row pairs input JSON with the compact JSON that toJson gives back. An empty output
    // means fromJson must return no value.
    void sourceFromJson_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output"); // empty: refused

        // The keys arrive in reverse order, yet toJson writes its fixed eleven-key order, starting
        // with id, name, kind and url. The replace call flips the literal's custom false to true,
        // so custom true survives the trip.
        QTest::newRow("all fields, eleven keys in order")
            << u"{\"custom\":true,\"official\":true,\"onByDefault\":true,\"days\":[1,5],"
               u"\"homepage\":\"https://m.example\",\"about\":\"Daily\",\"by\":\"Ann\","
               u"\"url\":\"https://m.example/{yyyy}/{mm}{dd}.puz\",\"kind\":\"dated\","
               u"\"name\":\"M\",\"id\":\"m\"}"_qs
            << u"{\"id\":\"m\",\"name\":\"M\",\"kind\":\"dated\","
               u"\"url\":\"https://m.example/{yyyy}/{mm}{dd}.puz\",\"by\":\"Ann\","
               u"\"about\":\"Daily\",\"homepage\":\"https://m.example\",\"days\":[1,5],"
               u"\"onByDefault\":true,\"official\":true,\"custom\":false}"_qs.replace(
                   u"\"custom\":false"_qs, u"\"custom\":true"_qs);
        // Only id, name, kind and url are given; the rest come back as empty texts, an empty days
        // list and false flags.
        QTest::newRow("only the required keys")
            << u"{\"id\":\"a\",\"name\":\"A\",\"kind\":\"latest\",\"url\":\"http://a.example/x\"}"_qs
            << u"{\"id\":\"a\",\"name\":\"A\",\"kind\":\"latest\",\"url\":\"http://a.example/x\","
               u"\"by\":\"\",\"about\":\"\",\"homepage\":\"\",\"days\":[],\"onByDefault\":false,"
               u"\"official\":false,\"custom\":false}"_qs;
        // Traced: the id " a\tb " becomes "a b", because the tab turns into a blank and the outer
        // blanks are trimmed. A by of 7 is not text, so it becomes empty. Days [0,3,"5",8,7,3.0]
        // give [3,7]: 0 and 8 fall outside 1–7, "5" is text, and 3.0 adds no second 3. The text
        // "true" and the number 1 are not booleans, so both flags stay false.
        QTest::newRow("days, flags and texts forgiven")
            << u"{\"id\":\" a\\tb "
               u"\",\"name\":\"A\",\"kind\":\"rss\",\"url\":\"https://a.example/f\","
               u"\"by\":7,\"days\":[0,3,\"5\",8,7,3.0],\"onByDefault\":\"true\",\"official\":1}"_qs
            << u"{\"id\":\"a b\",\"name\":\"A\",\"kind\":\"rss\",\"url\":\"https://a.example/f\","
               u"\"by\":\"\",\"about\":\"\",\"homepage\":\"\",\"days\":[3,7],\"onByDefault\":false,"
               u"\"official\":false,\"custom\":false}"_qs;
        // The kinds accepted elsewhere in this table are dated, latest and rss; any other is
        // refused outright rather than defaulted.
        QTest::newRow("unknown kind")
            << u"{\"id\":\"a\",\"name\":\"A\",\"kind\":\"atom\",\"url\":\"https://a.example/f\"}"_qs
            << QString();
        // Only http and https addresses are accepted.
        QTest::newRow("ftp address")
            << u"{\"id\":\"a\",\"name\":\"A\",\"kind\":\"rss\",\"url\":\"ftp://a.example/f\"}"_qs
            << QString();
        // An address must have a host as well as a scheme.
        QTest::newRow("address without host")
            << u"{\"id\":\"a\",\"name\":\"A\",\"kind\":\"rss\",\"url\":\"https:///f\"}"_qs
            << QString();
        QTest::newRow("relative address")
            << u"{\"id\":\"a\",\"name\":\"A\",\"kind\":\"rss\",\"url\":\"/feed.xml\"}"_qs
            << QString();
        QTest::newRow("id not text")
            << u"{\"id\":1,\"name\":\"A\",\"kind\":\"rss\",\"url\":\"https://a.example/f\"}"_qs
            << QString();
        // A missing name refuses the whole source; name and id are not defaulted as by and about
        // are.
        QTest::newRow("no name")
            << u"{\"id\":\"a\",\"kind\":\"rss\",\"url\":\"https://a.example/f\"}"_qs << QString();
        // A root that is not an object is refused, not read as empty.
        QTest::newRow("a list") << u"[]"_qs << QString();
    }

    // The second comparison checks that parsing toJson's own output gives an equal source, so
    // nothing changes on a second trip.
    void sourceFromJson()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        const std::optional<PuzzleSource> source = PuzzleSource::fromJson(parsed(input));
        QCOMPARE(source ? dumped(source->toJson()) : QString(), output);
        if (source)
            QCOMPARE(PuzzleSource::fromJson(source->toJson()), source);
    }

    // Lengths are capped, not refused: name 70→60, by 120→100, about 400→300. entry(1) is
    // otherwise valid, so fromJson has a value to dereference.
    void textsAreCut()
    {
        Json json = entry(1);
        json["name"] = std::string(70, 'n');
        json["by"] = std::string(120, 'b');
        json["about"] = std::string(400, 'a');
        const PuzzleSource source = *PuzzleSource::fromJson(json);
        QCOMPARE(source.name.size(), 60);
        QCOMPARE(source.by.size(), 100);
        QCOMPARE(source.about.size(), 300);
    }

    // A state is never refused. The defaults are on null (no choice made yet), keep all, empty
    // seen, files and links, and null for the last check, error and key.
    void stateFromJson_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");

        QString defaults = u"{\"on\":null,\"keep\":\"all\",\"seen\":[],\"files\":{},"
                           u"\"links\":{},\"lastChecked\":null,\"lastError\":null,"
                           u"\"lastKey\":null}"_qs;
        QTest::newRow("not an object") << u"7"_qs << defaults;
        QTest::newRow("empty") << u"{}"_qs << defaults;
        QTest::newRow("everything")
            << u"{\"on\":false,\"keep\":\"days:30\",\"seen\":[\"a\",\"b\"],"
               u"\"files\":{\"Sources/X/2024-03-05 - X.puz\":\"2024-03-05T10:00:00.000\"},"
               u"\"links\":{\"https://x.example/1.puz\":\"Sources/X/2024-03-05 - X.puz\"},"
               u"\"lastChecked\":\"2024-03-06T08:00:00.000\",\"lastError\":\"Oops\","
               u"\"lastKey\":\"0123456789abcdef\"}"_qs
            << u"{\"on\":false,\"keep\":\"days:30\",\"seen\":[\"a\",\"b\"],"
               u"\"files\":{\"Sources/X/2024-03-05 - X.puz\":\"2024-03-05T10:00:00.000\"},"
               u"\"links\":{\"https://x.example/1.puz\":\"Sources/X/2024-03-05 - X.puz\"},"
               u"\"lastChecked\":\"2024-03-06T08:00:00.000\",\"lastError\":\"Oops\","
               u"\"lastKey\":\"0123456789abcdef\"}"_qs;
        // Each field falls back on its own. "on":"true" gives null. keep "newest:50" is not one of
        // the options, so it becomes all. seen keeps only strings. Under files, 42 is dropped, a
        // date-only text gets midnight, and the number 20240306 is read as a date at midnight.
        // links keep only text values.
        QTest::newRow("wrong types take defaults")
            << u"{\"on\":\"true\",\"keep\":\"newest:50\",\"seen\":[\"a\",1,null],"
               u"\"files\":{\"a.puz\":42,\"b.puz\":\"2024-03-05\",\"c.puz\":20240306},"
               u"\"links\":{\"u\":\"a.puz\",\"v\":5},\"lastChecked\":true,\"lastError\":3,"
               u"\"lastKey\":[]}"_qs
            << u"{\"on\":null,\"keep\":\"all\",\"seen\":[\"a\"],"
               u"\"files\":{\"b.puz\":\"2024-03-05T00:00:00.000\","
               u"\"c.puz\":\"2024-03-06T00:00:00.000\"},\"links\":{\"u\":\"a.puz\"},"
               u"\"lastChecked\":null,\"lastError\":null,\"lastKey\":null}"_qs;
        // A time with a zone is converted to local time and written without a zone. The expected
        // text is built with toLocalTime, so the row holds in any time zone the test runs in.
        QTest::newRow("a date-time with a zone is kept as local time")
            << u"{\"lastChecked\":\"2024-03-06T08:00:00Z\"}"_qs
            << QString(defaults).replace(u"\"lastChecked\":null"_qs,
                                         u"\"lastChecked\":\""_qs
                                             + QDateTime(QDate(2024, 3, 6), QTime(8, 0), Qt::UTC)
                                                   .toLocalTime()
                                                   .toString(u"yyyy-MM-dd'T'HH:mm:ss.zzz"_qs)
                                             + u'"');
    }

    // Besides the exact text, the state must come back equal after a second trip through toJson
    // and fromJson.
    void stateFromJson()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        const SourceState state = SourceState::fromJson(parsed(input));
        QCOMPARE(dumped(state.toJson()), output);
        QCOMPARE(SourceState::fromJson(state.toJson()), state);
    }

    // Marking addresses 0 to 3000 (3001 of them) drops address 0 and leaves 3000, with address 1
    // at the front. So the list runs oldest first and is trimmed from the front. Marking an
    // address already there neither moves it nor adds a copy.
    void markSeenKeepsTheNewest3000()
    {
        SourceState state;
        for (int i = 0; i < 3001; ++i)
            state.markSeen(u"https://x.example/%1.puz"_qs.arg(i));
        QCOMPARE(state.seen.size(), 3000);
        QVERIFY(!state.seen.contains(u"https://x.example/0.puz"_qs));
        QCOMPARE(state.seen.first(), u"https://x.example/1.puz"_qs);
        // An address already there stays where it is.
        state.markSeen(u"https://x.example/1.puz"_qs);
        QCOMPARE(state.seen.first(), u"https://x.example/1.puz"_qs);
        QCOMPARE(state.seen.size(), 3000);
    }

    // Exactly eight options in this order. parse of a listed keep gives its label, and an unlisted
    // keep such as newest:50 falls back to all, which is also a new state's default.
    void retentionOptions()
    {
        QStringList keeps;
        QStringList labels;
        for (const Retention &rule : Retention::options()) {
            keeps.append(rule.keep);
            labels.append(rule.label);
        }
        QCOMPARE(keeps,
                 (QStringList {u"all"_qs, u"newest:10"_qs, u"newest:30"_qs, u"newest:100"_qs,
                               u"days:7"_qs, u"days:30"_qs, u"days:90"_qs, u"finished"_qs}));
        QCOMPARE(labels,
                 (QStringList {u"Keep all"_qs, u"Keep the newest 10"_qs, u"Keep the newest 30"_qs,
                               u"Keep the newest 100"_qs, u"Delete after a week"_qs,
                               u"Delete after a month"_qs, u"Delete after 3 months"_qs,
                               u"Delete when finished"_qs}));
        QCOMPARE(Retention::parse(u"days:90"_qs).label, u"Delete after 3 months"_qs);
        QCOMPARE(Retention::parse(u"newest:50"_qs).keep, u"all"_qs);
        QCOMPARE(SourceState().keep.keep, u"all"_qs);
    }

    void folderName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder");
        QTest::newRow("slashes and a colon")
            << u"Grids / Daily: \\ Edition"_qs << u"Grids Daily Edition"_qs;
        QTest::newRow("other reserved characters") << u"a<b>c\"d|e?f*g"_qs << u"a b c d e f g"_qs;
        QTest::newRow("control characters") << u"a\u0001b\tc\nd"_qs << u"a b c d"_qs;
        // Dots are trimmed from both ends. A name of only dots leaves an empty folder name, unlike
        // the empty and only-reserved rows, which fall back to "Feed".
        QTest::newRow("three dots") << u"..."_qs << QString();
        QTest::newRow("dots around") << u"..Grids.."_qs << u"Grids"_qs;
        QTest::newRow("empty") << QString() << u"Feed"_qs;
        QTest::newRow("only reserved characters") << u"//??"_qs << u"Feed"_qs;
        // The name is 62 characters: 59 x, a blank, then yz. Cut to 60, it is 59 x and a blank,
        // and trimming leaves 59 x.
        QTest::newRow("cut to 60, then trimmed")
            << (QString(59, u'x') + u" yz"_qs) << QString(59, u'x');
        // Names Windows keeps for devices, as for puzzle files.
        QTest::newRow("device name") << u"Aux"_qs << u"Aux puzzle"_qs;
        QTest::newRow("device name with blanks") << u" nul "_qs << u"nul puzzle"_qs;
        QTest::newRow("device name before a dot") << u"con.backup"_qs << u"con.backup puzzle"_qs;
        QTest::newRow("numbered device") << u"LPT9"_qs << u"LPT9 puzzle"_qs;
        QTest::newRow("not a device: COM0") << u"COM0"_qs << u"COM0"_qs;
        QTest::newRow("not a device: longer word") << u"Auxiliary"_qs << u"Auxiliary"_qs;
    }

    void folderName()
    {
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QCOMPARE(tessarine::folderName(name), folder);
    }

    // The folder is "Sources/" plus folderName. When folderName is empty, as for "...", it is
    // plain "Sources", with no trailing slash.
    void folderOfASource()
    {
        PuzzleSource source;
        source.name = u"Daily: Grid"_qs;
        QCOMPARE(source.folder(), u"Sources/Daily Grid"_qs);
        source.name = u"..."_qs; // no folder name at all: straight into Sources
        QCOMPARE(source.folder(), u"Sources"_qs);
    }

    // Expected output: states are written sorted by id (a before b, although b was made first).
    // File times and lastAutoCheck keep milliseconds (5 ms gives .005). The custom source keeps
    // custom false as fromJson gave it, and catalog is null because none was fetched.
    void saveWritesCompactJsonBesideTheSettings()
    {
        SourcesState state;
        state.of(u"b"_qs).on = true;
        SourceState &a = state.of(u"a"_qs);
        a.keep = Retention::parse(u"finished"_qs);
        a.files.insert(u"Sources/A/x.puz"_qs, QDateTime(QDate(2024, 3, 9), QTime(14, 30)));
        state.custom.append(*PuzzleSource::fromJson(entry(1)));
        state.lastAutoCheck = QDateTime(QDate(2024, 3, 10), QTime(7, 0, 0, 5));
        state.save();

        // The tail shared by both states, split out to keep the expected text short.
        const QString off = u"\"links\":{},\"lastChecked\":null,\"lastError\":null,"
                            u"\"lastKey\":null}"_qs;
        QCOMPARE(QString::fromUtf8(readText(sourcesFile())),
                 u"{\"states\":{\"a\":{\"on\":null,\"keep\":\"finished\",\"seen\":[],"
                 u"\"files\":{\"Sources/A/x.puz\":\"2024-03-09T14:30:00.000\"},"_qs
                     + off + u",\"b\":{\"on\":true,\"keep\":\"all\",\"seen\":[],\"files\":{},"_qs
                     + off
                     + u"},\"custom\":[{\"id\":\"s1\",\"name\":\"Source 1\",\"kind\":\"rss\","
                       u"\"url\":\"https://example.com/1.xml\",\"by\":\"\",\"about\":\"\","
                       u"\"homepage\":\"\",\"days\":[],\"onByDefault\":false,\"official\":false,"
                       u"\"custom\":false}],\"catalog\":null,"
                       u"\"lastAutoCheck\":\"2024-03-10T07:00:00.005\"}"_qs);
        // Saving must leave no temporary file beside sources.json.
        QVERIFY(!QFile::exists(sourcesFile() + u".tmp"_qs));
        QCOMPARE(SourcesState::load(), state);
    }

    // Each row is the file's raw bytes. A load followed by a save must write the expected text, so
    // a broken file yields a usable state instead of an error.
    void loadNeverFails_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("expected"); // what a save of the loaded state writes
        const QString empty =
            u"{\"states\":{},\"custom\":[],\"catalog\":null,\"lastAutoCheck\":null}"_qs;
        // An empty QByteArray means no file is written at all (see loadNeverFails).
        QTest::newRow("missing") << QByteArray() << empty;
        QTest::newRow("not JSON") << QByteArray("{\"states\":") << empty;
        QTest::newRow("a list") << QByteArray("[1]") << empty;
        // An invalid byte in a key becomes U+FFFD, and the state under that key is kept.
        QTest::newRow("bad UTF-8 is replaced, not fatal")
            << QByteArray("{\"states\":{\"a\xff\":{\"on\":true}}}")
            << u"{\"states\":{\"a\uFFFD\":{\"on\":true,\"keep\":\"all\",\"seen\":[],\"files\":{},"
               u"\"links\":{},\"lastChecked\":null,\"lastError\":null,\"lastKey\":null}},"
               u"\"custom\":[],\"catalog\":null,\"lastAutoCheck\":null}"_qs;
        // Traced: states given as a list become empty. custom keeps only its valid second entry. A
        // catalog whose only entry is invalid becomes null, not an empty list. An unreadable
        // lastAutoCheck becomes null.
        QTest::newRow("half valid")
            << QByteArray("{\"states\":[1],\"custom\":[{\"id\":\"x\"},"
                          + QByteArray::fromStdString(entry(2).dump())
                          + "],\"catalog\":[{\"kind\":\"rss\"}],\"lastAutoCheck\":\"soon\"}")
            << u"{\"states\":{},\"custom\":[{\"id\":\"s2\",\"name\":\"Source 2\",\"kind\":\"rss\","
               u"\"url\":\"https://example.com/2.xml\",\"by\":\"\",\"about\":\"\","
               u"\"homepage\":\"\",\"days\":[],\"onByDefault\":false,\"official\":false,"
               u"\"custom\":false}],\"catalog\":null,\"lastAutoCheck\":null}"_qs;
    }

    // Checks load and save together by saving whatever was loaded and reading the written text.
    void loadNeverFails()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        if (!text.isEmpty())
            writeText(sourcesFile(), text);
        SourcesState::load().save();
        QCOMPARE(QString::fromUtf8(readText(sourcesFile())), expected);
    }

    // The test relies on a reference from of staying valid while 100 more states are added. Asking
    // for "x" again returns that same object, so the count is 1 + 100 = 101.
    void ofCreatesAndKeepsStates()
    {
        SourcesState state;
        SourceState &made = state.of(u"x"_qs);
        made.markSeen(u"a"_qs);
        for (int i = 0; i < 100; ++i)
            (void)state.of(u"other %1"_qs.arg(i));
        // Still the same object after others were added.
        QCOMPARE(made.seen, QStringList {u"a"_qs});
        QCOMPARE(&state.of(u"x"_qs), &made);
        QCOMPARE(state.states.size(), size_t(101));
    }

    // Two built-in sources are expected, both made from the settings. The first uses
    // starterFeedUrl and the feeds page of siteUrl; the second's expected address shares the
    // starter feed's folder.
    void builtInListUntilACatalogArrives()
    {
        Settings settings;
        settings.siteUrl = u"https://site.example"_qs;
        settings.starterFeedUrl = u"https://feeds.site.example/pack/starter.xml"_qs;
        const QList<PuzzleSource> builtIn = builtInSources(settings);
        QCOMPARE(builtIn.size(), 2);
        const PuzzleSource &starter = builtIn.at(0);
        QCOMPARE(starter.id, u"tessarine-starter"_qs);
        QCOMPARE(starter.name, u"Tessarine Starter Pack"_qs);
        QCOMPARE(starter.url, settings.starterFeedUrl);
        QCOMPARE(starter.homepage, u"https://site.example/feeds"_qs);
        QCOMPARE(starter.homepage, settings.feedsPageUrl());
        QVERIFY(starter.official);
        const PuzzleSource &maker = builtIn.at(1);
        QCOMPARE(maker.url, u"https://feeds.site.example/pack/lantern-grids.xml"_qs);
        QVERIFY(!maker.official);
        for (const PuzzleSource &source : builtIn) {
            QCOMPARE(source.kind, SourceKind::Rss);
            QVERIFY(source.onByDefault && !source.custom && source.days.isEmpty());
            // Each would survive a trip through sources.json.
            QCOMPARE(PuzzleSource::fromJson(source.toJson()), source);
        }

        // Without a catalog, all gives the built-in list followed by custom sources. Once a
        // catalog is set, it replaces the built-in list, and custom sources still follow.
        SourcesState state;
        const PuzzleSource mine = *PuzzleSource::fromJson(entry(9));
        state.custom = {mine};
        QCOMPARE(state.all(builtIn), builtIn + QList {mine});
        state.catalog = QList {*PuzzleSource::fromJson(entry(1))};
        QCOMPARE(state.all(builtIn), *state.catalog + QList {mine});
    }

    // ids lists the expected sources in order. An empty list means fetchCatalog must give no value
    // at all, as checked at the end of fetchCatalog.
    void fetchCatalog_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("ids"); // empty: none

        Json many = Json::array();
        for (int i = 0; i < 150; ++i)
            many.push_back(entry(i));
        QStringList first100;
        for (int i = 0; i < 100; ++i)
            first100.append(u"s%1"_qs.arg(i));
        // At most 100 entries are taken from a longer list.
        QTest::newRow("150 valid entries give the first 100")
            << QByteArray::fromStdString(Json {{"sources", many}}.dump()) << 200 << first100;

        // Traced: positions 0 and 2 are invalid. The first 100 positions hold bad, s1, ftp and s2
        // to s98, so the cap counts raw positions, and valid ones are 98: s1 plus s2 to s98.
        Json mixed = Json::array();
        mixed.push_back(Json {{"id", "bad"}, {"kind", "rss"}});
        mixed.push_back(entry(1));
        mixed.push_back(Json {{"id", "ftp"}, {"name", "F"}, {"kind", "rss"}, {"url", "ftp://x/y"}});
        for (int i = 2; i < 120; ++i)
            mixed.push_back(entry(i));
        QStringList valid {u"s1"_qs};
        for (int i = 2; i < 99; ++i)
            valid.append(u"s%1"_qs.arg(i));
        QTest::newRow("invalid ones among the first 100 are dropped")
            << QByteArray::fromStdString(Json {{"sources", mixed}}.dump()) << 200 << valid;

        // When no entry survives, the result is no value, not an empty list.
        QTest::newRow("all invalid")
            << QByteArray("{\"sources\":[{\"id\":\"x\"},{\"kind\":\"dated\"}]}") << 200
            << QStringList();
        QTest::newRow("no sources list") << QByteArray("{\"feeds\":[]}") << 200 << QStringList();
        QTest::newRow("a list at the root")
            << QByteArray::fromStdString(Json::array({entry(1)}).dump()) << 200 << QStringList();
        QTest::newRow("not JSON") << QByteArray("<html/>") << 200 << QStringList();
        // A server error gives no value even when the body is a valid catalog.
        QTest::newRow("server error")
            << QByteArray::fromStdString(Json {{"sources", many}}.dump()) << 500 << QStringList();
        // chopped(1) drops the closing brace so a pad key fits inside the root object. 262144
        // bytes of padding alone reach 256 KiB, so the body is over the limit while still valid
        // JSON.
        QTest::newRow("over 256 KiB")
            << (QByteArray::fromStdString(Json {{"sources", many}}.dump()).chopped(1)
                + ",\"pad\":\"" + QByteArray(262'144, 'x') + "\"}")
            << 200 << QStringList();
    }

    // The local server answers /sources.json with the row's status and body, and runTask drives
    // the fetch until it finishes.
    void fetchCatalog()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QStringList, ids);
        TestHttpServer server;
        server.answer("/sources.json", status, body);
        const std::optional<QList<PuzzleSource>> catalog =
            testing::runTask(tessarine::fetchCatalog(server.url(u"/sources.json"_qs)));
        QStringList got;
        for (const PuzzleSource &source : catalog.value_or(QList<PuzzleSource>()))
            got.append(source.id);
        QCOMPARE(got, ids);
        QCOMPARE(catalog.has_value(), !ids.isEmpty());
    }

    // A server that never replies, with shortened timeouts, and a file: address must both give no
    // value rather than hang or report an error.
    void fetchCatalogNeverFails()
    {
        TestHttpServer server;
        server.on("/slow", [](QTcpSocket *) {}); // never answers
        const DownloadTimeouts quick {std::chrono::milliseconds(2000),
                                      std::chrono::milliseconds(300),
                                      std::chrono::milliseconds(300)};
        QVERIFY(!testing::runTask(tessarine::fetchCatalog(server.url(u"/slow"_qs), quick)));
        QVERIFY(!testing::runTask(tessarine::fetchCatalog(QUrl(u"file:///etc/passwd"_qs))));
    }
};

QTEST_GUILESS_MAIN(TestSources)
#include "tst_sources.moc"
