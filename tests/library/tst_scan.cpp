/*
 * Tests library scanning on real temporary folders. describeEntry fills an Entry's title, date,
 * size and puzzle key from its file name and puzzle bytes, and groupPaths merges files that share
 * a base name into one entry. sortEntries orders the list, and scanFolder and the coroutine
 * scanLibrary run the whole process over a folder tree. Later tests check that listing errors
 * surface as UserMessage, that LibraryStore refuses paths leaving its root, and that
 * deleteEntryFiles removes only files inside the library.
 */
#include "core/common/errors.h"
#include "core/library/librarystore.h"
#include "core/library/scan.h"
#include "core/puzzle/puzfile.h"
#include "core/puzzle/puzwriter.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace tessarine;

namespace {

// Builds a two-cell .puz with writePuz, which describeEntry reports as 2×1; changing answer
// changes the puzzle and so its key.
QByteArray puz(const QString &title, const QString &copyright = QString(),
               const QString &answer = u"A"_qs)
{
    return writePuz({answer, u"B"_qs}, u"Author"_qs, {false, false}, {u"Clue"_qs}, copyright, 1,
                    QString(), title, 2);
}

// A minimal two-cell ipuz crossword titled "From ipuz".
const char *const Ipuz = "{\"kind\":[\"http://ipuz.org/crossword#1\"],\"title\":\"From ipuz\","
                         "\"dimensions\":{\"width\":2,\"height\":1},\"puzzle\":[[1,0]],"
                         "\"solution\":[[\"I\",\"P\"]]}";

// Wraps a QTemporaryDir that is removed along with the object; put writes a file at a relative
// path, creating its folders, and stops the run if the write fails.
class Library
{
public:
    Library() { QVERIFY(m_dir.isValid()); }
    QString path() const { return m_dir.path(); }
    QString put(const QString &relative, const QByteArray &bytes)
    {
        const QString full = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile f(full);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(full));
        // Native separators, because scan results report paths in that form and the tests compare
        // them directly.
        return QDir::toNativeSeparators(full);
    }

private:
    QTemporaryDir m_dir;
};

// Returns a pointer into entries, or nullptr when no entry has the key.
const Entry *find(const QList<Entry> &entries, const QString &key)
{
    for (const Entry &e : entries) {
        if (e.key == key)
            return &e;
    }
    return nullptr;
}

QStringList keys(const QList<Entry> &entries)
{
    QStringList k;
    for (const Entry &e : entries)
        k.append(e.key);
    return k;
}

} // namespace

class TestScan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void describes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("copyright");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("shownTitle");

        // The key is the file's base name; a leading ISO date and a dash give the date and, when
        // the puzzle has no title, the title.
        QTest::newRow("date and title from the name")
            << u"2024-03-05 - Daily"_qs << QString() << QString() << QDate(2024, 3, 5)
            << u"Daily"_qs;
        QTest::newRow("name wins over copyright")
            << u"2024-03-05 - A"_qs << u"Title"_qs << u"June 1, 2020"_qs << QDate(2024, 3, 5)
            << u"Title"_qs;
        QTest::newRow("date from copyright")
            << u"Daily"_qs << QString() << u"© March 5, 2024 The Daily"_qs << QDate(2024, 3, 5)
            << u"Daily"_qs;
        // Full month names match in any case, with an optional dot.
        QTest::newRow("month in any case, with a dot")
            << u"Daily"_qs << u"T"_qs << u"MARCH. 5, 2024"_qs << QDate(2024, 3, 5) << u"T"_qs;
        QTest::newRow("abbreviated month gives no date")
            << u"Daily"_qs << u"T"_qs << u"© Mar. 5, 2024"_qs << QDate() << u"T"_qs;
        // "Issue 5, 2023" is the first such pattern and names no month, so the later real date is
        // never reached.
        QTest::newRow("only the first match is tried")
            << u"Daily"_qs << u"T"_qs << u"Issue 5, 2023; March 5, 2024"_qs << QDate() << u"T"_qs;
        // February 2023 has 28 days, so day 30 rolls two days on to March 2.
        QTest::newRow("day past the month's end carries over")
            << u"Daily"_qs << u"T"_qs << u"February 30, 2023"_qs << QDate(2023, 3, 2) << u"T"_qs;
        // Day 0 steps back one day from March 1; 2024 is a leap year, which gives February 29.
        QTest::newRow("day 0 is the last of the month before")
            << u"Daily"_qs << u"T"_qs << u"March 0, 2024"_qs << QDate(2024, 2, 29) << u"T"_qs;
        QTest::newRow("impossible name date gives none")
            << u"2024-02-30 - X"_qs << QString() << u"March 5, 2024"_qs << QDate() << u"X"_qs;
        // With nothing after the date, the whole key is the title.
        QTest::newRow("a bare date stays the title")
            << u"2024-03-05"_qs << QString() << QString() << QDate(2024, 3, 5) << u"2024-03-05"_qs;
        // The dash needs no spaces around it.
        QTest::newRow("spaces around the dash")
            << u"2024-03-05-Daily"_qs << QString() << QString() << QDate(2024, 3, 5) << u"Daily"_qs;
        // Only ASCII digits form a date here, so the puzzle title T is shown and no date is set.
        QTest::newRow("non-ASCII digits are not a date")
            << u"\u0662\u0660\u0662\u0664-03-05 - X"_qs << u"T"_qs << QString() << QDate()
            << u"T"_qs;
    }

    void describes()
    {
        QFETCH(QString, key);
        QFETCH(QString, title);
        QFETCH(QString, copyright);
        QFETCH(QDate, date);
        QFETCH(QString, shownTitle);
        Entry e {.key = key, .puzzlePath = u"/lib/x.puz"_qs};
        describeEntry(e, puz(title, copyright));
        QCOMPARE(e.date.value_or(QDate()), date);
        QCOMPARE(e.title, shownTitle);
        QCOMPARE(e.size, u"2\u00D71"_qs);
        QCOMPARE(e.puzzleKey, PuzFile::parse(puz(title, copyright)).key());
    }

    void unreadablePuzzleLosesItsPuzzle()
    {
        // Stale bytes are set to show that a failed parse clears them, along with the path, key
        // and size.
        Entry e {.key = u"2024-01-02 - Broken"_qs,
                 .puzzlePath = u"/lib/b.puz"_qs,
                 .bytes = QByteArray("junk")};
        describeEntry(e, QByteArray("not a puzzle"));
        QVERIFY(e.puzzlePath.isEmpty());
        QVERIFY(!e.bytes);
        QVERIFY(e.puzzleKey.isEmpty());
        QVERIFY(e.size.isEmpty());
        // Title and date still come from the key.
        QCOMPARE(e.title, u"Broken"_qs);
        QCOMPARE(e.date, QDate(2024, 1, 2));
    }

    void groupsAndReadsAFolder()
    {
        Library lib;
        // X has a .puz, an .ipuz and a .pdf in three folders; they merge into one entry with the
        // .puz as its puzzle and the source of its title.
        const QString xPuz = lib.put(u"a/X.puz"_qs, puz(u"From puz"_qs));
        lib.put(u"b/X.ipuz"_qs, Ipuz);
        const QString xPdf = lib.put(u"c/X.pdf"_qs, "%PDF");
        const QString yIpuz = lib.put(u"Y.ipuz"_qs, Ipuz);
        lib.put(u"Y.pdf"_qs, "%PDF");
        // A folder ending in official-pdf, in any case, holds official PDFs, and the .PDF
        // extension also matches in any case.
        const QString official = lib.put(u"Daily Official-PDF/Z.PDF"_qs, "%PDF");
        // W's unreadable puzzle is dropped but its PDF keeps the entry; V has nothing else and
        // vanishes.
        lib.put(u"W.puz"_qs, "broken");
        const QString wPdf = lib.put(u"W.pdf"_qs, "%PDF");
        lib.put(u"V.puz"_qs, "broken");
        // A name that is only an extension, like the files of other types, yields no entry.
        lib.put(u".puz"_qs, puz(u"hidden"_qs));
        lib.put(u"README"_qs, "read me");
        lib.put(u"notes.txt"_qs, "notes");
#ifndef _WIN32
        // The file link adds no entry of its own, and X keeps its real path despite the linked
        // folder.
        QVERIFY(QFile::link(xPuz, lib.path() + u"/Link.puz"_qs));
        QVERIFY(QFile::link(lib.path() + u"/a"_qs, lib.path() + u"/linked-folder"_qs));
#endif
        const QList<Entry> entries = scanFolder(lib.path());
        // Undated, so by title: "From ipuz", "From puz", "W", "Z".
        QCOMPARE(keys(entries), (QStringList {u"Y"_qs, u"X"_qs, u"W"_qs, u"Z"_qs}));

        const Entry *x = find(entries, u"X"_qs);
        QCOMPARE(x->puzzlePath, xPuz);
        QCOMPARE(x->pdfPath, xPdf);
        QCOMPARE(x->title, u"From puz"_qs);
        const Entry *y = find(entries, u"Y"_qs);
        QCOMPARE(y->puzzlePath, yIpuz);
        QCOMPARE(y->title, u"From ipuz"_qs);
        const Entry *z = find(entries, u"Z"_qs);
        QCOMPARE(z->officialPdfPath, official);
        QVERIFY(z->pdfPath.isEmpty());
        const Entry *w = find(entries, u"W"_qs);
        QVERIFY(w->puzzlePath.isEmpty());
        QCOMPARE(w->pdfPath, wPdf);
        QCOMPARE(w->title, u"W"_qs);
    }

    void groupingPrecedence()
    {
        // Paths are taken in order: the later .puz (6) replaces the earlier one (4) and outranks
        // every .ipuz, while the first .pdf (3) is kept over 7.
        const QList<Entry> entries = groupPaths(
            {u"/l/1/K.ipuz"_qs, u"/l/2/K.IPUZ"_qs, u"/l/3/K.pdf"_qs, u"/l/4/K.puz"_qs,
             u"/l/5/K.ipuz"_qs, u"/l/6/K.Puz"_qs, u"/l/7/K.pdf"_qs, u"/l/x-official-pdf/K.pdf"_qs});
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].puzzlePath, u"/l/6/K.Puz"_qs);
        QCOMPARE(entries[0].pdfPath, u"/l/3/K.pdf"_qs);
        QCOMPARE(entries[0].officialPdfPath, u"/l/x-official-pdf/K.pdf"_qs);
        // The first .ipuz wins while no .puz has been seen.
        QCOMPARE(groupPaths({u"/l/1/K.ipuz"_qs, u"/l/2/K.ipuz"_qs})[0].puzzlePath,
                 u"/l/1/K.ipuz"_qs);
        // The key keeps its case, so K and k are two puzzles.
        QCOMPARE(groupPaths({u"/l/K.puz"_qs, u"/l/k.puz"_qs}).size(), 2);
    }

    void sortsDatedFirstThenByTitle()
    {
        QList<Entry> entries;
        const auto add = [&entries](const char *key, const char *title, QDate date) {
            Entry e {.key = QString::fromLatin1(key),
                     .title = QString::fromLatin1(title),
                     .pdfPath = u"/p.pdf"_qs};
            if (date.isValid())
                e.date = date;
            entries.append(e);
        };
        add("u1", "b", {});
        add("d2", "z", QDate(2024, 1, 1));
        add("u2", "B", {});
        add("d3b", "y", QDate(2024, 5, 1));
        add("u3", "a", {});
        add("d3a", "x", QDate(2024, 5, 1));
        // An entry with neither puzzle nor PDF is left out of the sorted list.
        entries.append(Entry {.key = u"none"_qs, .title = u"A"_qs});
        // Dated entries come first, newest first, with equal dates ordered by title (x before y);
        // undated ones sort by title case-sensitively, "B" before "a" before "b".
        QCOMPARE(keys(sortEntries(entries)),
                 (QStringList {u"d3a"_qs, u"d3b"_qs, u"d2"_qs, u"u2"_qs, u"u3"_qs, u"u1"_qs}));
    }

    void bigLibraryKeepsItsOrder()
    {
        // Enough entries for the parallel path; the order must be the same as one thread gives.
        Library lib;
        QStringList expected;
        for (int i = 0; i < 300; ++i) {
            // Month 1 + i % 12 and day 1 + i % 28 always form a valid date, and the files are
            // spread over seven folders.
            const QString key = QStringLiteral("2024-%1-%2 - P%3")
                                    .arg(1 + i % 12, 2, 10, QChar(u'0'))
                                    .arg(1 + i % 28, 2, 10, QChar(u'0'))
                                    .arg(i);
            lib.put(QStringLiteral("f%1/%2.puz").arg(i % 7).arg(key),
                    puz(QString(), QString(), QString(QChar(u'A' + i % 26))));
            expected.append(key);
        }
        // The expected order comes from sortEntries on entries built straight from the keys, each
        // with a PDF path so that none is dropped.
        QList<Entry> sequential;
        for (const QString &key : expected)
            sequential.append(Entry {.key = key,
                                     .date = QDate::fromString(key.left(10), Qt::ISODate),
                                     .pdfPath = u"x"_qs});
        const QList<Entry> entries = scanFolder(lib.path());
        QCOMPARE(keys(entries), keys(sortEntries(sequential)));
        // Each scanned entry must also have parsed its own puzzle.
        for (const Entry &e : entries)
            QVERIFY(!e.puzzleKey.isEmpty());
    }

    // Entries are described on several threads at once: each must get its own file's puzzle, and
    // entries that sort as equal must stay in listing order.
    void describingInParallelKeepsEachEntryInPlace()
    {
        Library lib;
        QStringList listed;
        QHash<QString, QString> puzzleKeys;
        for (int folder = 0; folder < 5; ++folder) {
            for (int i = 0; i < 60; ++i) {
                const int n = folder * 60 + i;
                // Zero-padded, so sorting the names as text gives numeric order.
                const QString key = QStringLiteral("p%1").arg(n, 3, 10, QChar(u'0'));
                // Two letters of its own: every file holds a different puzzle.
                const QByteArray bytes = writePuz(
                    {QString(QChar(u'A' + n % 26)), QString(QChar(u'A' + n / 26))}, u"Author"_qs,
                    {}, {u"Clue"_qs}, QString(), 1, QString(), u"Same title"_qs, 2);
                // n % 26 and n / 26 together fix n, so the letter pairs never repeat: n = 27 gives
                // B and B, and n = 299 gives N and L.
                lib.put(QStringLiteral("f%1/%2.puz").arg(folder).arg(key), bytes);
                listed.append(key);
                puzzleKeys.insert(key, PuzFile::parse(bytes).key());
            }
        }
        const QList<Entry> entries = scanFolder(lib.path());
        // With one shared title and no dates every entry ties, so the result must keep listing
        // order across all five folders.
        QCOMPARE(keys(entries), listed);
        for (const Entry &e : entries)
            QCOMPARE(e.puzzleKey, puzzleKeys.value(e.key));
    }

    void missingFolderIsEmpty()
    {
        QTemporaryDir dir;
        // A folder that does not exist is an empty library, not an error.
        QCOMPARE(scanFolder(dir.filePath(u"absent"_qs)).size(), 0);
    }

    // "Is it there?" can fail too; an error then is not an empty library.
    void folderThatCannotBeLookedAtIsAnError_data()
    {
        QTest::addColumn<QString>("blocker"); // what stands in the way of <library>/library
        QTest::newRow("a link to itself above the folder") << u"link loop"_qs;
        QTest::newRow("a parent that cannot be read") << u"closed parent"_qs;
    }

    void folderThatCannotBeLookedAtIsAnError()
    {
#ifdef _WIN32
        QSKIP("links and permissions are POSIX ones here");
#else
        QFETCH(QString, blocker);
        Library lib;
        const QString parent = lib.path() + u"/parent"_qs;
        if (blocker == u"link loop") {
            // A link pointing at itself makes any lookup through parent fail.
            QVERIFY(QFile::link(parent, parent));
        } else {
            // Owner write without read or search permission bars looking inside parent.
            if (::geteuid() == 0)
                QSKIP("root reads every folder; this case needs another user");
            lib.put(u"parent/library/X.puz"_qs, puz(u"x"_qs));
            QVERIFY(QFile::setPermissions(parent, QFileDevice::WriteOwner));
        }
        const QString library = parent + u"/library"_qs;
        QString message;
        try {
            (void)scanFolder(library);
        } catch (const UserMessage &e) {
            message = e.message();
        }
        // Permissions are restored before the check, so the temporary folder can still be removed
        // if the check fails.
        QFile::setPermissions(
            parent, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The message must name the library folder in native form.
        QVERIFY2(message.contains(QDir::toNativeSeparators(library)), qPrintable(message));
#endif
    }

    void listingErrorReachesTheCaller()
    {
        Library lib;
        const QString file = lib.put(u"plain-file"_qs, "x");
        // A plain file in place of the folder is an error, unlike a missing folder.
        QVERIFY_THROWS_EXCEPTION(UserMessage, (void)scanFolder(file));
        // Through the asynchronous path too.
        bool thrown = false;
        // waitFor runs an event loop until the coroutine finishes; the exception thrown inside
        // scanLibrary arrives at co_await.
        QCoro::waitFor([&]() -> QCoro::Task<> {
            try {
                (void)co_await scanLibrary(file);
            } catch (const UserMessage &e) {
                thrown = e.message().contains(QDir::toNativeSeparators(file));
            }
        }());
        QVERIFY(thrown);
#ifndef _WIN32
        if (::geteuid() == 0)
            QSKIP("root reads every folder; the unreadable-subfolder case needs another user");
        lib.put(u"locked/X.puz"_qs, puz(u"x"_qs));
        QVERIFY(QFile::setPermissions(lib.path() + u"/locked"_qs, QFileDevice::WriteOwner));
        // One unreadable subfolder fails the whole scan rather than being skipped.
        QVERIFY_THROWS_EXCEPTION(UserMessage, (void)scanFolder(lib.path()));
        QFile::setPermissions(lib.path() + u"/locked"_qs,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                  | QFileDevice::ExeOwner);
#endif
    }

    void scanLibraryHandsBackTheList()
    {
        Library lib;
        lib.put(u"2024-03-05 - A.puz"_qs, puz(u"A"_qs));
        const QList<Entry> entries = QCoro::waitFor(scanLibrary(lib.path()));
        // The key is the file name without its extension.
        QCOMPARE(keys(entries), QStringList {u"2024-03-05 - A"_qs});
    }

    void storeWritesAndDeletesInsideOnly()
    {
        Library lib;
        const LibraryStore store(lib.path());
        // file maps a relative path to a native absolute path under the root.
        QCOMPARE(store.file(u"Sources/Daily/x.puz"_qs),
                 QDir::toNativeSeparators(lib.path() + u"/Sources/Daily/x.puz"_qs));
        QCoro::waitFor(store.write(u"Sources/Daily/x.puz"_qs, "one"));
        // A second write replaces the contents of the first.
        QCoro::waitFor(store.write(u"Sources/Daily/x.puz"_qs, "two"));
        QFile written(lib.path() + u"/Sources/Daily/x.puz"_qs);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("two"));
        QCoro::waitFor(store.remove(u"Sources/Daily/x.puz"_qs));
        QVERIFY(!written.exists());
        QCoro::waitFor(store.remove(u"Sources/Daily/x.puz"_qs)); // missing is fine

        // Parent steps, absolute paths, empty paths, empty segments and backslash separators are
        // all refused.
        for (const QString &bad : {u"../escape.puz"_qs, u"a/../../escape.puz"_qs, u"/abs.puz"_qs,
                                   u""_qs, u"a//b.puz"_qs, u"a\\..\\b.puz"_qs})
            QVERIFY_THROWS_EXCEPTION(UserMessage, (void)store.file(bad));
    }

    void deletesOnlyFilesInsideTheLibrary()
    {
        Library lib;
        Library elsewhere;
        Entry e {.key = u"X"_qs,
                 .puzzlePath = lib.put(u"a/X.puz"_qs, puz(u"x"_qs)),
                 .pdfPath = elsewhere.put(u"X.pdf"_qs, "%PDF"),
                 .officialPdfPath = lib.put(u"b official-pdf/X.pdf"_qs, "%PDF")};
        // Only the two files under lib are deleted; the PDF in the other folder stays.
        QCoro::waitFor(deleteEntryFiles(e, lib.path()));
        QVERIFY(!QFile::exists(e.puzzlePath));
        QVERIFY(!QFile::exists(e.officialPdfPath));
        QVERIFY(QFile::exists(e.pdfPath));
        // A folder that merely starts with the library's name is outside it.
        Entry sibling {.key = u"S"_qs, .pdfPath = elsewhere.put(u"S.pdf"_qs, "%PDF")};
        // chopped(1) drops the path's last character, so the PDF's folder starts with this string
        // yet lies outside it.
        QCoro::waitFor(deleteEntryFiles(sibling, elsewhere.path().chopped(1)));
        QVERIFY(QFile::exists(sibling.pdfPath));
    }
};

QTEST_GUILESS_MAIN(TestScan)
#include "tst_scan.moc"
