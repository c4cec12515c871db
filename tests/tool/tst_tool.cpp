// The command-line tool as a script would use it: real processes, real files, exit statuses.

#include "core/puzzle/puzfile.h"
#include "core/puzzle/puzwriter.h"
#include "support/httpserver.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

using namespace tessarine;
using Json = nlohmann::ordered_json;

namespace {

// Outcome of one tool process. status stays -1 when the process did not exit normally or timed
// out; on a timeout out and err are empty as well.
struct Run
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Starts the binary named by TESSARINE_TOOL and blocks for up to 60 s. Blocking stalls this
// process's event loop, so it only suits commands that need no server from this test.
Run tool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(TESSARINE_TOOL), args);
    if (!p.waitForFinished(60000))
        return {};
    // exitCode() means something only after a normal exit, so a crash is reported as -1, the same
    // as a timeout.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// Splits standard output on '\n', skipping empty pieces such as the one after the final newline,
// and parses each line as JSON. A line that is not JSON makes Json::parse throw.
QList<Json> lines(const QByteArray &out)
{
    QList<Json> parsed;
    for (const QByteArray &line : out.split('\n')) {
        if (!line.isEmpty())
            parsed.append(Json::parse(line.toStdString()));
    }
    return parsed;
}

// Writes bytes into the temporary folder and returns the full path. A failed write ends the test
// program through qFatal.
QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// A 3×2 grid with a block at the top right and a circled rebus square.
QByteArray sample()
{
    // The info test below expects this puzzle to read back as width 3, height 2, answers AB, C,
    // (empty), D, E, F, and a circle at square 0. The empty answer at index 2 is the block.
    return writePuz({u"AB"_qs, u"C"_qs, QString(), u"D"_qs, u"E"_qs, u"F"_qs}, u"Ann"_qs,
                    {true, false, false, false, false, false},
                    {u"Top"_qs, u"Left"_qs, u"Middle"_qs, u"Bottom"_qs}, u"© 2026"_qs, 2,
                    u"Notes"_qs, u"Sample"_qs, 3);
}

// A two-square ipuz puzzle titled I, with solution I P and a single across clue "Two".
const char *const Ipuz = "{\"kind\":[\"http://ipuz.org/crossword#1\"],\"title\":\"I\","
                         "\"dimensions\":{\"width\":2,\"height\":1},\"puzzle\":[[1,0]],"
                         "\"solution\":[[\"I\",\"P\"]],\"clues\":{\"Across\":[[1,\"Two\"]]}}";

// Runs the tool while this process keeps serving: the test's HTTP server answers on its loop.
Run toolServed(const QStringList &args, const QString &settingsFile)
{
    // Unlike tool(), this waits through QSignalSpy::wait, which keeps this process's event loop
    // running so the TestHttpServer can answer the child. TESSARINE_SETTINGS points the tool at
    // settingsFile.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TESSARINE_SETTINGS"_qs, settingsFile);
    p.setProcessEnvironment(env);
    QSignalSpy finished(&p, &QProcess::finished);
    p.start(QStringLiteral(TESSARINE_TOOL), args);
    // On a timeout the default Run comes back, with status -1.
    if (!finished.wait(60000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// A minimal RSS 2.0 feed with one item and a fixed pubDate. That date later shows up as
// 2024-03-05T13:00:00Z and as the "2024-03-05 - " prefix of saved file names.
QByteArray rssLinking(const QByteArray &title, const QByteArray &link)
{
    return "<rss version=\"2.0\"><channel><title>Tool feed</title><item><title>" + title
        + "</title><pubDate>Tue, 05 Mar 2024 13:00:00 GMT</pubDate><link>" + link
        + "</link></item></channel></rss>";
}

} // namespace

// Runs the real tool as separate processes. Exit status 0 means everything succeeded, 1 means a
// file or network step failed, and 2 means a usage error.
class TestTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Prints one JSON line per path in argument order. A file that cannot be read gets an error
    // line instead of ending the run, but makes the status 1.
    void infoPrintsOneLinePerFile()
    {
        QTemporaryDir dir;
        const QString good = write(dir, u"good.puz"_qs, sample());
        const QString ipuz = write(dir, u"two.IPUZ"_qs, Ipuz);
        const QString bad = write(dir, u"bad.puz"_qs, "junk");
        // The paths are given in the order good, bad, ipuz, missing, which is the order of out[0]
        // to out[3].
        const Run run = tool({u"info"_qs, good, bad, ipuz, dir.filePath(u"missing.puz"_qs)});
        QCOMPARE(run.status, 1);
        const QList<Json> out = lines(run.out);
        QCOMPARE(out.size(), 4);
        // Square 2 is the block, so 1 Across covers squares 0 and 1, 3 Across covers squares 3 to
        // 5, and the downs pair each top square with the one below it (0 and 3, 1 and 4).
        const Json expected =
            Json::parse("{\"path\":\"" + good.toStdString() + "\",\"key\":\""
                        + PuzFile::parse(sample()).key().toStdString()
                        + "\",\"width\":3,\"height\":2,\"title\":\"Sample\",\"author\":\"Ann\","
                          "\"copyright\":\"© 2026\",\"notes\":\"Notes\",\"circles\":[0],"
                          "\"answers\":[\"AB\",\"C\",\"\",\"D\",\"E\",\"F\"],"
                          "\"across\":[[1,\"Top\",[0,1]],[3,\"Bottom\",[3,4,5]]],"
                          "\"down\":[[1,\"Left\",[0,3]],[2,\"Middle\",[1,4]]]}");
        QCOMPARE(out[0].dump(), expected.dump()); // the order of members is part of the format
        QCOMPARE(out[1].dump(),
                 Json::parse("{\"path\":\"" + bad.toStdString()
                             + "\",\"error\":\"Not an Across Lite .puz file\"}")
                     .dump());
        QVERIFY(out[2]["title"] == "I");
        QVERIFY(out[2]["across"][0][1] == "Two");
        // Only the missing file's error text is left unchecked; all the test requires is that some
        // text is there.
        QVERIFY(out[3]["error"].get<std::string>().size() > 0);

        // With every file readable, the status is 0.
        QCOMPARE(tool({u"info"_qs, good, ipuz}).status, 0);
        // No files, or an unknown command, is a usage error with status 2.
        QCOMPARE(tool({u"info"_qs}).status, 2);
        QCOMPARE(tool({u"frobnicate"_qs}).status, 2);
        const Run help = tool({u"info"_qs, u"--help"_qs});
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.startsWith("Usage: tessarine-tool info"));
    }

    // Converts ipuz to puz. The result is read back through PuzFile::parse, so the test checks a
    // readable file rather than particular bytes.
    void convertWritesWholeFilesOnly()
    {
        QTemporaryDir dir;
        const QString in = write(dir, u"in.ipuz"_qs, Ipuz);
        const QString out = dir.filePath(u"out.puz"_qs);
        QCOMPARE(tool({u"convert"_qs, in, out}).status, 0);
        QFile written(out);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(PuzFile::parse(written.readAll()).title, u"I"_qs);
        written.close();

        // A refused conversion names the reason and leaves the old output alone.
        const QString barred = write(
            dir, u"barred.ipuz"_qs,
            "{\"kind\":[\"http://ipuz.org/crossword#1\"],\"dimensions\":{\"width\":1,\"height\":1},"
            "\"puzzle\":[[{\"cell\":1,\"style\":{\"barred\":\"T\"}}]],\"solution\":[[\"A\"]]}");
        // The barred input is refused with status 1 and its reason on standard error. The earlier
        // output, with title I, is still there afterwards, so a refused conversion does not touch
        // it.
        const Run refused = tool({u"convert"_qs, barred, out});
        QCOMPARE(refused.status, 1);
        QVERIFY(refused.err.contains("Barred grids aren't supported yet"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(PuzFile::parse(written.readAll()).title, u"I"_qs);
        // Leaving out the output path is a usage error.
        QCOMPARE(tool({u"convert"_qs, in}).status, 2);
    }

    // A dated PDF and an undated puzzle must be listed with the dated one first. Each key is the
    // file name without its extension.
    void scanListsEntriesNewestFirst()
    {
        QTemporaryDir dir;
        write(dir, u"Undated.puz"_qs, sample());
        write(dir, u"2024-03-05 - Daily.pdf"_qs, "%PDF");
        const Run run = tool({u"scan"_qs, dir.path()});
        QCOMPARE(run.status, 0);
        const QList<Json> out = lines(run.out);
        QCOMPARE(out.size(), 2);
        QVERIFY(out[0]["key"] == "2024-03-05 - Daily");
        QVERIFY(out[0]["date"] == "2024-03-05");
        QVERIFY(out[0]["puzzlePath"].is_null());
        QVERIFY(out[1]["date"].is_null());
        QVERIFY(out[1]["title"] == "Sample");
        // The size is written as width×height with the multiplication sign, here 3×2.
        QVERIFY(out[1]["size"] == "3×2");
        // Giving the scan a file instead of a folder fails with status 1.
        QCOMPARE(tool({u"scan"_qs, dir.filePath(u"Undated.puz"_qs)}).status, 1);
    }

    void printWritesWholePdfsOnly()
    {
        QTemporaryDir dir;
        const QString in = write(dir, u"in.puz"_qs, sample());
        const QString out = dir.filePath(u"out.pdf"_qs);
        // --stamp takes the next argument as its value.
        const Run printed =
            tool({u"print"_qs, in, out, u"--stamp"_qs, u"Saturday, March 9, 2024"_qs});
        QCOMPARE(printed.status, 0);
        QFile written(out);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray pdf = written.readAll();
        written.close();
        // Checks that the file is a whole PDF: the header at the start and %%EOF at the end,
        // ignoring any trailing whitespace.
        QVERIFY(pdf.startsWith("%PDF-"));
        QVERIFY(pdf.trimmed().endsWith("%%EOF"));
        // ipuz input prints too, and it overwrites out, which becomes the baseline for the refused
        // run below.
        QCOMPARE(tool({u"print"_qs, write(dir, u"two.ipuz"_qs, Ipuz), out}).status, 0);

        // A file that cannot be read names the reason and leaves the old output alone.
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray before = written.readAll();
        written.close();
        // After the bad input is refused, out must match byte for byte what it held before.
        const Run refused = tool({u"print"_qs, write(dir, u"bad.puz"_qs, "junk"), out});
        QCOMPARE(refused.status, 1);
        QVERIFY(refused.err.contains("Not an Across Lite .puz file"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), before);
        // An output folder that does not exist is a run failure (1), not a usage error.
        QCOMPARE(tool({u"print"_qs, in, dir.filePath(u"missing/out.pdf"_qs)}).status, 1);

        QCOMPARE(tool({u"print"_qs, in}).status, 2);
        // --stamp with no value, and --frame given here, are both usage errors.
        QCOMPARE(tool({u"print"_qs, in, out, u"--stamp"_qs}).status, 2);
        QCOMPARE(tool({u"print"_qs, in, out, u"--frame"_qs}).status, 2);
        const Run help = tool({u"print"_qs, u"--help"_qs});
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.startsWith("Usage: tessarine-tool print"));
    }

    void importAsksForThePassphraseOnStandardInput()
    {
        // Writes input to the tool's standard input and then closes it, so the tool sees end of
        // input; an empty input stands for no passphrase at all. Blocks the same way tool() does.
        const auto importing = [](const QStringList &args, const QByteArray &input) {
            QProcess p;
            p.start(QStringLiteral(TESSARINE_TOOL), QStringList {u"import"_qs} + args);
            p.write(input);
            p.closeWriteChannel();
            if (!p.waitForFinished(60000))
                return Run {};
            return Run {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                        p.readAllStandardOutput(), p.readAllStandardError()};
        };
        QTemporaryDir dir;
        const QString library = dir.filePath(u"Library"_qs);
        // The AES-256 archive from the import tests' data, reached by a path relative to
        // TESSARINE_TEST_DATA.
        const QString encrypted =
            QDir::cleanPath(QStringLiteral(TESSARINE_TEST_DATA "/../../import/data/aes256.zip"));
        const QStringList files {write(dir, u"Sample.puz"_qs, sample()),
                                 write(dir, u"notes.txt"_qs, "x"), encrypted};

        // With no passphrase the encrypted archive stops the run with status 1.
        const Run none = importing(QStringList {library} + files, QByteArray());
        QCOMPARE(none.status, 1);
        QVERIFY(none.err.contains("no passphrase"));
        const Run wrong = importing(QStringList {library} + files, "Guess-1234\n");
        QCOMPARE(wrong.status, 1);
        // A wrong passphrase also fails, and it is never echoed on either output stream.
        QVERIFY(!wrong.out.contains("Guess-1234") && !wrong.err.contains("Guess-1234"));

        // Sample.puz, written once by the stopped runs, is now known from the library.
        const Run done = importing(QStringList {library} + files, "tessarine\n");
        QCOMPARE(done.status, 0);
        // Sample.puz counts as already in the library and notes.txt as skipped, so both added
        // puzzles come from the archive, b.puz among them.
        QCOMPARE(done.out,
                 QByteArray("Added 2 puzzles · 1 already in your library · 1 skipped.\n"
                            "notes.txt: not a .puz, .ipuz, .pdf or .zip file\n"));
        QVERIFY(QFile::exists(library + u"/Added/Sample.puz"_qs));
        // No "(2)" copy, which shows Sample.puz was not added a second time.
        QVERIFY(!QFile::exists(library + u"/Added/Sample (2).puz"_qs));
        QVERIFY(QFile::exists(library + u"/Added/b.puz"_qs));

        // A later run knows the library's puzzles from a scan.
        const Run again = importing({library, files.at(0)}, QByteArray());
        // Only Sample.puz is given this time, so nothing needs the passphrase and the empty input
        // still gives status 0.
        QCOMPARE(again.status, 0);
        QCOMPARE(again.out, QByteArray("1 already in your library.\n"));

        // A library with no files to import is a usage error.
        QCOMPARE(importing({library}, QByteArray()).status, 2);
        const Run help = importing({u"--help"_qs}, QByteArray());
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.startsWith("Usage: tessarine-tool import"));
    }

    void sourcesCheckFetchesIntoTheLibrary()
    {
        TestHttpServer server;
        QTemporaryDir dir;
        const QString library = dir.filePath(u"Library"_qs);
        QVERIFY(QDir().mkpath(library));
        // The settings file points the catalog and the starter feed at this test's server. The
        // tool writes its own state into this same folder, where sources.json is read below.
        const QString settings =
            write(dir, u"settings.json"_qs,
                  QByteArray::fromStdString(Json {
                      {"catalogUrl", server.url(u"/sources.json"_qs).toString().toStdString()},
                      {"starterFeedUrl", server.url(u"/starter.xml"_qs).toString().toStdString()}}
                                                .dump()));
        // Builds one catalog entry whose url points at a path on the test server.
        const auto entry = [&server](const char *id, const char *name, const char *kind,
                                     const QString &path, bool on) {
            return Json {{"id", id},
                         {"name", name},
                         {"kind", kind},
                         {"url", server.url(path).toString().toStdString()},
                         {"onByDefault", on}};
        };
        // Three sources. "off" is not on by default, so a plain check only visits the first two.
        server.answer("/sources.json", 200,
                      QByteArray::fromStdString(Json {
                          {"sources",
                           {entry("latest", "Daily latest", "latest", u"/latest"_qs, true),
                            entry("feed", "Feed", "rss", u"/feed.xml"_qs, true),
                            entry("off", "Off", "rss", u"/off.xml"_qs,
                                  false)}}}.dump()));
        server.answer("/latest", 200, sample());
        server.answer("/feed.xml", 200, rssLinking("Item", "/f.ipuz"));
        server.answer("/f.ipuz", 200, Ipuz);

        const Run first = toolServed({u"sources"_qs, u"check"_qs, library}, settings);
        QCOMPARE(first.err, QByteArray());
        QCOMPARE(first.status, 0);
        QCOMPARE(first.out,
                 QByteArray("Checking Daily latest\u2026\nChecking Feed\u2026\n"
                            "2 new puzzles.\n"));
        // The latest source saves one file whose name is not checked. The feed item, fetched from
        // ipuz, is stored as a .puz named after its date and title.
        QVERIFY(QDir(library + u"/Sources/Daily latest"_qs).entryList(QDir::Files).size() == 1);
        QVERIFY(QFile::exists(library + u"/Sources/Feed/2024-03-05 - I.puz"_qs));
        const Json stored = Json::parse(readText(dir.filePath(u"sources.json"_qs)).toStdString());
        // The stored state records the time of the check, and the catalog keeps all three entries,
        // including the one that is switched off.
        QVERIFY(stored.at("lastAutoCheck").is_string());
        QCOMPARE(stored.at("catalog").size(), size_t(3));

        const Run second =
            toolServed({u"sources"_qs, u"check"_qs, library, u"--only"_qs, u"feed"_qs}, settings);
        QCOMPARE(second.status, 0);
        QCOMPARE(second.out, QByteArray("Checking Feed\u2026\nNo new puzzles.\n"));

        // A source answering 500 still leaves status 0; the failure is counted in the summary and
        // explained on its own line.
        server.answer("/feed.xml", 500, "down");
        const Run failing = toolServed({u"sources"_qs, u"check"_qs, library}, settings);
        QCOMPARE(failing.status, 0);
        QCOMPARE(failing.out,
                 QByteArray("Checking Daily latest\u2026\nChecking Feed\u2026\n"
                            "No new puzzles. 1 source couldn't be reached.\n"
                            "Feed: The website answered with an error (500).\n"));

        const Run unknown =
            toolServed({u"sources"_qs, u"check"_qs, library, u"--only"_qs, u"off"_qs}, settings);
        QCOMPARE(unknown.status, 1);
        QCOMPARE(unknown.err, QByteArray("No source with the id off is switched on.\n"));
        // A library folder that does not exist is a failure (1). A missing library argument, the
        // unknown "list" subcommand, and --only without an id are usage errors (2).
        QCOMPARE(tool({u"sources"_qs, u"check"_qs, dir.filePath(u"missing"_qs)}).status, 1);
        QCOMPARE(tool({u"sources"_qs, u"check"_qs}).status, 2);
        QCOMPARE(tool({u"sources"_qs, u"list"_qs, library}).status, 2);
        QCOMPARE(tool({u"sources"_qs, u"check"_qs, library, u"--only"_qs}).status, 2);
        const Run help = tool({u"sources"_qs, u"--help"_qs});
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.startsWith("Usage: tessarine-tool sources check"));
        // The help text is UTF-8 through and through: the ellipsis is not mangled.
        QVERIFY(help.out.contains("\"Checking NAME\xE2\x80\xA6\""));
    }

    void feedPrintsItsItems()
    {
        TestHttpServer server;
        QTemporaryDir dir;
        const QString settings = dir.filePath(u"settings.json"_qs);
        // The feed is reached through a 301 redirect. The header's url is the final address, and
        // the relative link p/Daily.PUZ is resolved against it to /feed/p/Daily.PUZ.
        server.redirect("/moved", 301, "/feed/today.xml");
        server.answer("/feed/today.xml", 200, rssLinking("Daily &amp; more", "p/Daily.PUZ"));
        server.answer("/page", 200, "<html/>");

        const Run run = toolServed({u"feed"_qs, server.url(u"/moved"_qs).toString()}, settings);
        QCOMPARE(run.status, 0);
        const QList<Json> parsed = lines(run.out);
        // The first line describes the feed and its item count, and then there is one line per
        // item. The item title shows &amp; decoded to &.
        QCOMPARE(parsed.size(), 2);
        QCOMPARE(QString::fromStdString(parsed.at(0).dump()),
                 u"{\"title\":\"Tool feed\",\"url\":\""_qs
                     + server.url(u"/feed/today.xml"_qs).toString() + u"\",\"items\":1}"_qs);
        QCOMPARE(QString::fromStdString(parsed.at(1).dump()),
                 u"{\"title\":\"Daily & more\",\"date\":\"2024-03-05T13:00:00Z\","
                 u"\"summary\":\"\",\"links\":[\""_qs
                     + server.url(u"/feed/p/Daily.PUZ"_qs).toString() + u"\"]}"_qs);

        // An HTML page is refused as not being a feed.
        const Run page = toolServed({u"feed"_qs, server.url(u"/page"_qs).toString()}, settings);
        QCOMPARE(page.status, 1);
        QCOMPARE(page.err, QByteArray("Not an RSS or Atom feed\n"));
        // Text that is not a web link is refused before any request is made.
        const Run word = toolServed({u"feed"_qs, u"crosswords"_qs}, settings);
        QCOMPARE(word.status, 1);
        QCOMPARE(word.err,
                 QByteArray("That doesn't look like a web link. It should start with https://\n"));
        QCOMPARE(tool({u"feed"_qs}).status, 2);
        // -h works the same as --help.
        QVERIFY(tool({u"feed"_qs, u"-h"_qs}).out.startsWith("Usage: tessarine-tool feed"));
    }
};

QTEST_GUILESS_MAIN(TestTool)
#include "tst_tool.moc"
