/*
 * Tests the import pipeline against throwaway folders: picked files, library sources, archives,
 * web links and in-memory sources go through the importer, and the library folder and returned
 * ImportResult are then checked. Each test builds its own Folders, a pair of temporary
 * directories, so no library state carries over between tests. Calls to the coroutine API go
 * through testing::runTask, which the tests use to get each task's result before checking it.
 * Shared KnownKeys sets are passed across runs where a test checks how duplicates are counted.
 */
#include "core/common/errors.h"
#include "core/import/importer.h"
#include "core/import/zip.h"
#include "core/puzzle/puzfile.h"
#include "core/puzzle/puzwriter.h"
#include "support/httpserver.h"
#include "support/runtask.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace tessarine;

namespace {

// Builds a small two-cell .puz in memory with the given title and first answer. Tests pass a
// different answer, such as "C", when two puzzles must differ in content and not just in title.
QByteArray puz(const QString &title, const QString &answer = u"A"_qs,
               const QString &notes = QString())
{
    return writePuz({answer, u"B"_qs}, u"Author"_qs, {false, false}, {u"Clue"_qs}, QString(), 1,
                    notes, title, 2);
}

// TESSARINE_TEST_DATA is a string literal, so it joins with "/" at compile time, and the fixture
// name is appended to that.
QString fixture(const char *name)
{
    return QStringLiteral(TESSARINE_TEST_DATA "/") + QLatin1String(name);
}

// Owns a library directory and a separate folder for picked files, both deleted when the object
// goes out of scope.
class Folders
{
public:
    Folders()
    {
        QVERIFY(m_library.isValid());
        QVERIFY(m_picked.isValid());
    }
    [[nodiscard]] QString library() const { return m_library.path(); }
    /// A file the user picks, outside the library.
    QString pick(const QString &name, const QByteArray &bytes)
    {
        // Returns the absolute path, because the importer is given picked files by path.
        const QString path = m_picked.filePath(name);
        QFile f(path);
        // A short or failed write aborts the whole test run, since every later check would be
        // about a file that is not there.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    void putInLibrary(const QString &relative, const QByteArray &bytes)
    {
        // Creates any missing parent folders first, so relative paths like "Added/Monday.puz" can
        // be seeded into a fresh library.
        QDir().mkpath(QFileInfo(m_library.filePath(relative)).absolutePath());
        QFile f(m_library.filePath(relative));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(relative));
    }
    /// Library files, relative and sorted.
    [[nodiscard]] QStringList files() const { return filesUnder(library()); }
    [[nodiscard]] QByteArray read(const QString &relative) const
    {
        QFile f(m_library.filePath(relative));
        // An unreadable or missing file yields an empty array, so a comparison against the
        // expected bytes fails instead of aborting.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_library;
    QTemporaryDir m_picked;
};

// Imports picked paths into the library and waits for the task. known defaults to an empty value,
// and no password is given unless one is passed.
ImportResult importFiles(const Folders &folders, const QStringList &paths, KnownKeys known = {},
                         std::optional<QString> password = std::nullopt)
{
    return testing::runTask(
        importPaths(folders.library(), paths, std::move(known), std::move(password)));
}

// Returns the text of the UserMessage thrown by a link import. If nothing is thrown, it returns a
// fixed placeholder, so a missing error shows up as a failed comparison.
QString runMessage(const Folders &folders, const QString &text)
{
    try {
        (void)testing::runTask(importUrl(folders.library(), text, {}, std::nullopt));
    } catch (const UserMessage &e) {
        return e.message();
    }
    return QStringLiteral("(no message)");
}

} // namespace

// One slot per behaviour; each slot with a matching _data slot runs once per row that its _data
// slot adds.
class TestImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void knownPuzzleIsADuplicate();
    void samePuzzleTwiceInOneRun();
    void takenNameGetsANumber();
    void sharedPuzzlesKeepTheirTitle();
    void twoWritersNeverShareAName();
    void failedWriteLeavesThePuzzleUnknown();
    void storedNames_data();
    void storedNames();
    void safeFileStem_data();
    void safeFileStem();
    void pdfsAreAlwaysAdded();
    void sizeLimits_data();
    void sizeLimits();
    void growingFilesAreCutAtTheCap_data();
    void growingFilesAreCutAtTheCap();
    void otherFiles();
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();
    void archives_data();
    void archives();
    void emptyArchiveIsReportedOnlyWhenNothingElseWas();
    void encryptedArchive();
    void rerunAfterPassphraseWritesNothingTwice();
    void zipBombIsRefused();
    void links_data();
    void links();
    void linkFailures_data();
    void linkFailures();
    void savePuzzleBytesFromASource();
    void summary_data();
    void summary();
};

void TestImport::knownPuzzleIsADuplicate()
{
    Folders folders;
    const QByteArray bytes = puz(u"Known"_qs);
    // Seeds the set with this puzzle's key, so the importer sees it as already present before it
    // reads anything.
    auto known = std::make_shared<QSet<QString>>(QSet {PuzFile::parse(bytes).key()});
    const ImportResult result = importFiles(folders, {folders.pick(u"Known.puz"_qs, bytes)}, known);
    QCOMPARE(result.duplicates, 1);
    QCOMPARE(result.added, 0);
    QVERIFY(folders.files().isEmpty());
    QCOMPARE(importSummary(result), u"1 already in your library."_qs);
    // QCOMPARE on shared pointers compares the pointers themselves, so this checks that the result
    // holds the very set passed in.
    QCOMPARE(result.known, known); // the caller's set itself
}

void TestImport::samePuzzleTwiceInOneRun()
{
    Folders folders;
    const QString path = folders.pick(u"Twice.puz"_qs, puz(u"Twice"_qs));
    auto known = std::make_shared<QSet<QString>>();
    // The same path twice: the first copy adds its key to the set, so the second is counted as a
    // duplicate instead of being written again.
    const ImportResult result = importFiles(folders, {path, path}, known);
    QCOMPARE(result.added, 1);
    QCOMPARE(result.duplicates, 1);
    QCOMPARE(folders.files(), QStringList {u"Added/Twice.puz"_qs});
    // A fresh parse of the same bytes gives the same key, which the set must now contain.
    QVERIFY(known->contains(PuzFile::parse(puz(u"Twice"_qs)).key()));
}

void TestImport::takenNameGetsANumber()
{
    Folders folders;
    folders.putInLibrary(u"Added/Monday.puz"_qs, puz(u"Old Monday"_qs));
    const QByteArray fresh = puz(u"New Monday"_qs, u"C"_qs);
    // The name "Monday.puz" is already taken in Added, so the new puzzle goes under "Monday
    // (2).puz" and the old file's content stays as it was.
    const ImportResult result = importFiles(folders, {folders.pick(u"Monday.puz"_qs, fresh)});
    QCOMPARE(result.added, 1);
    QCOMPARE(folders.read(u"Added/Monday (2).puz"_qs), fresh);
    QCOMPARE(PuzFile::parse(folders.read(u"Added/Monday.puz"_qs)).title, u"Old Monday"_qs);
}

void TestImport::sharedPuzzlesKeepTheirTitle()
{
    Folders folders;
    const LibraryStore store(folders.library());
    const QByteArray sunday = puz(u"Sunday: Big/Small"_qs);
    // Characters not allowed in a file stem are removed: "Sunday: Big/Small" becomes "Sunday Big
    // Small".
    QCOMPARE(testing::runTask(saveSharedPuzzle(store, sunday, u"Sunday: Big/Small"_qs)),
             u"Shared/Sunday Big Small.puz"_qs);
    QCOMPARE(folders.read(u"Shared/Sunday Big Small.puz"_qs), sunday);
    // Another copy never replaces the first; an empty title gets a name of its own.
    QCOMPARE(testing::runTask(saveSharedPuzzle(store, puz(u"Other"_qs), u"Sunday: Big/Small"_qs)),
             u"Shared/Sunday Big Small (2).puz"_qs);
    QCOMPARE(folders.read(u"Shared/Sunday Big Small.puz"_qs), sunday);
    // A null title still gets a stored name, "Shared puzzle", instead of an empty stem.
    QCOMPARE(testing::runTask(saveSharedPuzzle(store, puz(QString()), QString())),
             u"Shared/Shared puzzle.puz"_qs);
}

void TestImport::twoWritersNeverShareAName()
{
    // Two saves into one folder under one name, both choosing before either has written: the
    // shared pool's only thread is held until both have started.
    Folders folders;
    const LibraryStore store(folders.library());
    const QByteArray first = puz(u"First"_qs);
    const QByteArray second = puz(u"Second"_qs, u"C"_qs);
    // The pool is capped at one thread, which the blocking task below then occupies, so any work
    // the saves hand to the global pool waits in the queue until the release.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore hold;
    pool->start([&hold] { hold.acquire(); });

    ImportResult a;
    ImportResult b;
    auto savingA = savePuzzleBytes(store, first, u"Week"_qs, a, u"Added"_qs, u"a.puz"_qs);
    auto savingB = savePuzzleBytes(store, second, u"Week"_qs, b, u"Added"_qs, u"b.puz"_qs);
    hold.release();
    const std::optional<QString> pathA = testing::runTask(std::move(savingA));
    const std::optional<QString> pathB = testing::runTask(std::move(savingB));
    // Restores the pool's thread limit so later tests are not limited to one thread.
    pool->setMaxThreadCount(threads);

    // Files are listed sorted, and "Week (2)" comes first because a space sorts before a dot.
    QCOMPARE(folders.files(), (QStringList {u"Added/Week (2).puz"_qs, u"Added/Week.puz"_qs}));
    QVERIFY(pathA && pathB && *pathA != *pathB);
    QCOMPARE(folders.read(*pathA), first);
    QCOMPARE(folders.read(*pathB), second);
    QCOMPARE(a.added + b.added, 2);
}

void TestImport::failedWriteLeavesThePuzzleUnknown()
{
    // A file where the "Added" folder should be: nothing can be written there.
    Folders folders;
    // Writes a plain file named "Added", so the importer cannot create that folder.
    folders.putInLibrary(u"Added"_qs, "in the way");
    const QByteArray bytes = puz(u"Blocked"_qs);
    auto known = std::make_shared<QSet<QString>>();
    const ImportResult result =
        importFiles(folders, {folders.pick(u"Blocked.puz"_qs, bytes)}, known);
    // A failed write is reported with the same "could not be read" text that is used for
    // unreadable inputs.
    QCOMPARE(result.skipped, QStringList {u"Blocked.puz: could not be read"_qs});
    QCOMPARE(result.added, 0);
    // Not saved, so not known: the next attempt must still save it.
    QVERIFY(!known->contains(PuzFile::parse(bytes).key()));
}

void TestImport::storedNames_data()
{
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("stored");
    QTest::newRow("blank name takes the title")
        << u"   .puz"_qs << u"Big Week"_qs << u"Added/Big Week.puz"_qs;
    // Device names such as "con" get " puzzle" added to the stem, even when dots follow, as in
    // "Lpt1.x".
    QTest::newRow("device name") << u"con.puz"_qs << u"T"_qs << u"Added/con puzzle.puz"_qs;
    QTest::newRow("device name with dots")
        << u"Lpt1.x.puz"_qs << u"T"_qs << u"Added/Lpt1.x puzzle.puz"_qs;
    QTest::newRow("colon") << u"Jan: Week 1.puz"_qs << u"T"_qs << u"Added/Jan Week 1.puz"_qs;
    // The stored extension is lower case whatever case the picked file used.
    QTest::newRow("upper-case extension") << u"Daily.PUZ"_qs << u"T"_qs << u"Added/Daily.puz"_qs;
}

void TestImport::storedNames()
{
    QFETCH(QString, picked);
    QFETCH(QString, title);
    QFETCH(QString, stored);
    Folders folders;
    const ImportResult result = importFiles(folders, {folders.pick(picked, puz(title))});
    QCOMPARE(result.added, 1);
    QCOMPARE(folders.files(), QStringList {stored});
}

void TestImport::safeFileStem_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Each path or reserved character becomes a space, and runs of these show up here as single
    // spaces between the letters.
    QTest::newRow("path characters") << u"a/b\\c<d>e|f?g*h\"i"_qs << u"a b c d e f g h i"_qs;
    QTest::newRow("dots and spaces at the ends") << u" ..Sunday.. "_qs << u"Sunday"_qs;
    // When nothing is left after trimming, as with only dots or an empty string, the stem falls
    // back to "Puzzle".
    QTest::newRow("only dots") << u"..."_qs << u"Puzzle"_qs;
    QTest::newRow("empty") << QString() << u"Puzzle"_qs;
    // The ".." parts are removed along with the slashes, so no parent folder can be reached
    // through the stem.
    QTest::newRow("traversal") << u"../../etc/passwd"_qs << u"etc passwd"_qs;
    QTest::newRow("nul") << u"NUL"_qs << u"NUL puzzle"_qs;
    QTest::newRow("com0 is allowed") << u"COM0"_qs << u"COM0"_qs;
    // The stem is capped at 80 characters; 81 x's come back as 80.
    QTest::newRow("81 characters") << QString(81, u'x') << QString(80, u'x');
    // This input is 82 characters long; the expected stem keeps only the 79 x's, so the space and
    // "yz" are dropped.
    QTest::newRow("cut before a space") << QString(79, u'x') + u" yz"_qs << QString(79, u'x');
    // 79 x's plus two emoji is 83 UTF-16 units but 81 characters; cutting to 80 characters keeps
    // one whole emoji and never splits a pair.
    QTest::newRow("surrogate pairs count once")
        << QString(79, u'x') + u"\U0001F600\U0001F600"_qs << QString(79, u'x') + u"\U0001F600"_qs;
}

void TestImport::safeFileStem()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(tessarine::safeFileStem(text), expected);
}

void TestImport::pdfsAreAlwaysAdded()
{
    Folders folders;
    // The content is never parsed, so any bytes serve. Two imports of one PDF both land, the
    // second as "Print (2).pdf".
    const QString pdf = folders.pick(u"Print.pdf"_qs, "%PDF-1.4 not examined");
    const ImportResult result = importFiles(folders, {pdf, pdf});
    QCOMPARE(result.added, 2);
    QCOMPARE(folders.files(), (QStringList {u"Added/Print (2).pdf"_qs, u"Added/Print.pdf"_qs}));
}

void TestImport::sizeLimits_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("skipped");
    // Each size is one byte over its type's cap: 1 MiB + 1 for .puz, 2 MiB + 1 for .ipuz, 25 MiB +
    // 1 for .zip and 50 MiB + 1 for .pdf.
    QTest::newRow("puz one over") << u"Big.puz"_qs << qint64(1'048'577)
                                  << u"Big.puz: too large to be a crossword"_qs;
    QTest::newRow("ipuz one over")
        << u"Big.ipuz"_qs << qint64(2'097'153) << u"Big.ipuz: too large to be a crossword"_qs;
    QTest::newRow("zip one over") << u"Big.zip"_qs << qint64(26'214'401)
                                  << u"Big.zip: archive is too large"_qs;
    QTest::newRow("pdf one over") << u"Big.pdf"_qs << qint64(52'428'801)
                                  << u"Big.pdf: too large"_qs;
}

void TestImport::sizeLimits()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(QString, skipped);
    Folders folders;
    bool read = false;
    // A source made from callbacks: length reports the oversized size, and read only sets a flag,
    // so the test can check that the size check comes before any read.
    const ImportSource source {
        .name = name,
        .length = [size] { return size; },
        .read = [&read](qint64) -> QCoro::Task<QByteArray> {
            read = true;
            co_return QByteArray();
        },
    };
    const ImportResult result =
        testing::runTask(importSources(folders.library(), {source}, {}, std::nullopt));
    QCOMPARE(result.skipped, QStringList {skipped});
    QVERIFY2(!read, "an oversized file must not be read");
}

void TestImport::growingFilesAreCutAtTheCap_data()
{
    // Uses the same rows, so each type's cap plus one byte is the expected read limit.
    sizeLimits_data();
}

// The size was within the cap when asked, the file has grown since: no more than one byte past
// the cap is read, and that byte is enough to refuse it.
void TestImport::growingFilesAreCutAtTheCap()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(QString, skipped);
    Folders folders;
    qint64 asked = 0;
    // length claims 10 bytes, but read returns as many bytes as it is asked for, up to 1000 past
    // the cap. For .puz it is asked for 1,048,577 and returns that many, which is one byte over
    // and enough to refuse it.
    const ImportSource source {
        .name = name,
        .length = [] { return qint64(10); },
        .read = [&asked, size](qint64 maxBytes) -> QCoro::Task<QByteArray> {
            asked = maxBytes;
            co_return QByteArray(std::min(maxBytes, size + 1000), 'x');
        },
    };
    const ImportResult result =
        testing::runTask(importSources(folders.library(), {source}, {}, std::nullopt));
    QCOMPARE(result.skipped, QStringList {skipped});
    QCOMPARE(asked, size); // the cap and one byte more
    QVERIFY(folders.files().isEmpty());
}

void TestImport::otherFiles()
{
    Folders folders;
    // Exactly 1 MiB is still a crossword.
    const QByteArray small = puz(u"Exact"_qs);
    // Pads the notes so the whole file is exactly 1,048,576 bytes; the next line checks that the
    // padding came out exact.
    const QByteArray exact = puz(u"Exact"_qs, u"A"_qs, QString(1'048'576 - small.size(), u'n'));
    QCOMPARE(exact.size(), 1'048'576);
    const ImportResult result = importFiles(folders,
                                            {
                                                folders.pick(u"Exact.puz"_qs, exact),
                                                folders.pick(u"notes.txt"_qs, "text"),
                                                folders.pick(u"Broken.puz"_qs, "not a puzzle"),
                                                folders.pick(u"Bad.ipuz"_qs, "{}"),
                                                folders.pick(u"Missing.puz"_qs, "") + u"-gone"_qs,
                                            });
    QCOMPARE(result.added, 1);
    QCOMPARE(result.skipped.size(), 4);
    // Skip messages follow the order of the inputs and name only the file, not its folder.
    QCOMPARE(result.skipped.at(0), u"notes.txt: not a .puz, .ipuz, .pdf or .zip file"_qs);
    QCOMPARE(result.skipped.at(1), u"Broken.puz: not a readable crossword"_qs);
    QVERIFY(result.skipped.at(2).startsWith(u"Bad.ipuz: "_qs));
    QCOMPARE(result.skipped.at(3), u"Missing.puz-gone: not a .puz, .ipuz, .pdf or .zip file"_qs);
    QCOMPARE(folders.files(), QStringList {u"Added/Exact.puz"_qs});

    // A .puz path that does not exist counts as unreadable.
    const ImportResult unreadable = importFiles(folders, {folders.library() + u"/nope.puz"_qs});
    QCOMPARE(unreadable.skipped, QStringList {u"nope.puz: could not be read"_qs});
}

void TestImport::onlyRegularFilesAreRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::newRow("a pipe named like a puzzle") << u"fifo"_qs << u"pipe.puz"_qs;
    QTest::newRow("an endless device named like an archive") << u"zeros"_qs << u"zeros.zip"_qs;
}

// Their size reads as 0, so no cap stops them: a pipe never ends its first read, a device never
// ends at all.
void TestImport::onlyRegularFilesAreRead()
{
#ifdef _WIN32
    QSKIP("pipes and devices are POSIX files here");
#else
    QFETCH(QString, kind);
    QFETCH(QString, name);
    Folders folders;
    QTemporaryDir picked;
    const QString path = picked.filePath(name);
    if (kind == u"fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        QVERIFY(QFile::link(u"/dev/zero"_qs, path));
    const ImportResult result = importFiles(folders, {path});
    // Both are refused with the same message, and nothing is written to the library.
    QCOMPARE(result.skipped, QStringList {name + u": could not be read"_qs});
    QVERIFY(folders.files().isEmpty());
#endif
}

void TestImport::archives_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("skipped");
    QTest::newRow("stored, with a text file")
        << u"stored.zip"_qs << QStringList {u"Added/a.puz"_qs} << QStringList {};
    QTest::newRow("nested archive")
        << u"nested.zip"_qs << QStringList {u"Added/a.puz"_qs, u"Added/b.puz"_qs} << QStringList {};
    // Only b.puz is expected from this fixture; any crossword three levels deep is not imported.
    QTest::newRow("third level is ignored")
        << u"deep.zip"_qs << QStringList {u"Added/b.puz"_qs} << QStringList {};
    // The refused entry is reported under its own name, not the archive's, while the other entry
    // is still imported.
    QTest::newRow("ZipCrypto entry refused, the rest imported")
        << u"plain-and-zipcrypto.zip"_qs << QStringList {u"Added/b.puz"_qs}
        << QStringList {u"a.puz: uses old-style ZipCrypto encryption, which is easily broken; "
                        "re-create it with AES-256"_qs};
    QTest::newRow("ZIP64") << u"zip64.zip"_qs << QStringList {}
                           << QStringList {u"zip64.zip: archive format not supported"_qs};
}

void TestImport::archives()
{
    QFETCH(QString, archive);
    QFETCH(QStringList, files);
    QFETCH(QStringList, skipped);
    Folders folders;
    const ImportResult result = importFiles(folders, {fixture(qPrintable(archive))});
    QCOMPARE(result.skipped, skipped);
    QCOMPARE(folders.files(), files);
    // Every stored file counts as added, so the count matches the listed files.
    QCOMPARE(result.added, files.size());
}

void TestImport::emptyArchiveIsReportedOnlyWhenNothingElseWas()
{
    Folders folders;
    const QString notes = fixture("notes-only.zip");
    QCOMPARE(importFiles(folders, {notes}).skipped,
             QStringList {u"notes-only.zip: no crossword files inside"_qs});
    const QString other = folders.pick(u"x.doc"_qs, "x");
    // With another file skipped in the same run, the empty archive adds no message of its own.
    QCOMPARE(importFiles(folders, {other, notes}).skipped,
             QStringList {u"x.doc: not a .puz, .ipuz, .pdf or .zip file"_qs});
}

void TestImport::encryptedArchive()
{
    Folders folders;
    const QString archive = fixture("aes256.zip");
    // With no password, or a wrong one, the whole import throws instead of returning a result.
    QVERIFY_THROWS_EXCEPTION(ZipPasswordNeeded, importFiles(folders, {archive}));
    QVERIFY_THROWS_EXCEPTION(ZipPasswordWrong, importFiles(folders, {archive}, {}, u"wrong"_qs));
    const ImportResult result = importFiles(folders, {archive}, {}, u"tessarine"_qs);
    QCOMPARE(result.added, 2);
    QCOMPARE(folders.files(), (QStringList {u"Added/a.puz"_qs, u"Added/b.puz"_qs}));
}

void TestImport::rerunAfterPassphraseWritesNothingTwice()
{
    Folders folders;
    const QStringList paths {folders.pick(u"First.puz"_qs, puz(u"First"_qs)),
                             fixture("aes128.zip")};
    auto known = std::make_shared<QSet<QString>>();
    // The picked puzzle comes first and is written before the archive throws; the shared set keeps
    // its key.
    QVERIFY_THROWS_EXCEPTION(ZipPasswordNeeded, importFiles(folders, paths, known));
    QCOMPARE(folders.files(), QStringList {u"Added/First.puz"_qs});
    // The screen runs again from the first file with the same set.
    const ImportResult result = importFiles(folders, paths, known, u"tessarine"_qs);
    QCOMPARE(result.added, 2);
    QCOMPARE(result.duplicates, 1);
    QCOMPARE(folders.files(),
             (QStringList {u"Added/First.puz"_qs, u"Added/a.puz"_qs, u"Added/b.puz"_qs}));
}

void TestImport::zipBombIsRefused()
{
    // 2 KiB that would inflate to 1 GiB; nothing past a crossword's cap is ever kept.
    Folders folders;
    const ImportResult result = importFiles(folders, {fixture("bomb.zip")});
    // Both entries are refused at the crossword size cap, and neither is written.
    QCOMPARE(result.skipped,
             (QStringList {u"honest.puz: too large to be a crossword"_qs,
                           u"liar.puz: too large to be a crossword"_qs}));
    QVERIFY(folders.files().isEmpty());
}

void TestImport::links_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QStringList>("files");
    // The name comes from the final address after redirects, decoded.
    QTest::newRow("puz behind a redirect")
        << QByteArray("/go") << QStringList {u"Added/Daily+Daily.puz"_qs};
    QTest::newRow("archive") << QByteArray("/pack")
                             << QStringList {u"Added/a.puz"_qs, u"Added/b.puz"_qs};
    // The root path gives no file name, so the stored name is built from the host.
    QTest::newRow("ipuz named by the host")
        << QByteArray("/") << QStringList {u"Added/127.0.0.puz"_qs};
}

void TestImport::links()
{
    QFETCH(QByteArray, path);
    QFETCH(QStringList, files);
    TestHttpServer server;
    // A relative redirect target, resolved against the server's address before the file is
    // fetched.
    server.redirect("/go", 302, "files/Daily%2BDaily.puz");
    server.answer("/files/Daily%2BDaily.puz", 200, puz(u"Daily"_qs));
    QFile nested(fixture("nested.zip"));
    QVERIFY(nested.open(QIODevice::ReadOnly));
    server.answer("/pack", 200, nested.readAll());
    // A minimal ipuz document, one row of two cells, served from the root path.
    server.answer("/", 200,
                  "{\"kind\":[\"http://ipuz.org/crossword#1\"],\"title\":\"B\","
                  "\"dimensions\":{\"width\":2,\"height\":1},\"puzzle\":[[1,0]],"
                  "\"solution\":[[\"I\",\"P\"]]}");
    Folders folders;
    const ImportResult result = testing::runTask(
        importUrl(folders.library(), u"  "_qs + server.url(QString::fromLatin1(path)).toString(),
                  {}, std::nullopt));
    QCOMPARE(folders.files(), files);
    QCOMPARE(result.added, files.size());
}

void TestImport::linkFailures_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("expected");
    // Every link that is not an http(s) address with a host gets this one message.
    const QString notLink = u"That doesn't look like a web link. It should start with https://"_qs;
    QTest::newRow("ftp") << u"ftp://127.0.0.1/x.puz"_qs << notLink;
    QTest::newRow("no scheme") << u"example.com/x.puz"_qs << notLink;
    QTest::newRow("no host") << u"https:///x.puz"_qs << notLink;
    QTest::newRow("page behind a .puz link")
        << u"/page.puz"_qs
        << u"That link didn't lead to a .puz, .ipuz or .zip file. Some sites show a download "
           "page first; download the file and add it from your computer instead."_qs;
    // No answer is registered for this path, and the expected message carries the 404 status.
    QTest::newRow("404") << u"/missing.puz"_qs << u"The website answered with an error (404)."_qs;
}

void TestImport::linkFailures()
{
    QFETCH(QString, link);
    QFETCH(QString, expected);
    TestHttpServer server;
    server.answer("/page.puz", 200, "<!doctype html><html><body>Download</body></html>");
    // Paths starting with "/" are turned into full links on the local server.
    if (link.startsWith(u'/'))
        link = server.url(link).toString();
    Folders folders;
    QCOMPARE(runMessage(folders, link), expected);
    // A failed link never leaves a file behind.
    QVERIFY(folders.files().isEmpty());
}

void TestImport::savePuzzleBytesFromASource()
{
    Folders folders;
    const LibraryStore store(folders.library());
    ImportResult result;
    // Saves into a nested source folder, with the given name as the stem and "feed item" as the
    // label used in skip messages.
    auto saving = savePuzzleBytes(store, puz(u"Daily"_qs), u"2024-03-05 - Daily"_qs, result,
                                  u"Sources/Daily"_qs, u"feed item"_qs);
    const std::optional<QString> path = testing::runTask(std::move(saving));
    QCOMPARE(path, std::optional<QString>(u"Sources/Daily/2024-03-05 - Daily.puz"_qs));
    // Bytes that are not a crossword give no path and add a skip under the label; the first save
    // still counts in the shared result.
    auto again =
        savePuzzleBytes(store, "<html>", u"x"_qs, result, u"Sources/Daily"_qs, u"feed item"_qs);
    QCOMPARE(testing::runTask(std::move(again)), std::nullopt);
    QCOMPARE(result.skipped, QStringList {u"feed item: not a crossword file"_qs});
    QCOMPARE(result.added, 1);
}

void TestImport::summary_data()
{
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("duplicates");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing") << 0 << 0 << 0 << u"Nothing was added."_qs;
    // Parts are joined with " · ", and "puzzle" turns plural when more than one is added.
    QTest::newRow("one added, two skipped") << 1 << 0 << 2 << u"Added 1 puzzle · 2 skipped."_qs;
    QTest::newRow("all three") << 3 << 1 << 1
                               << u"Added 3 puzzles · 1 already in your library · 1 skipped."_qs;
    QTest::newRow("duplicates only") << 0 << 2 << 0 << u"2 already in your library."_qs;
}

void TestImport::summary()
{
    QFETCH(int, added);
    QFETCH(int, duplicates);
    QFETCH(int, skipped);
    QFETCH(QString, expected);
    ImportResult result;
    result.added = added;
    result.duplicates = duplicates;
    // The placeholder text is never part of the expected summaries, which use only how many were
    // skipped.
    for (int i = 0; i < skipped; ++i)
        result.skipped.append(u"x: y"_qs);
    QCOMPARE(importSummary(result), expected);
}

// Runs the tests without a GUI application. The moc include is needed because TestImport declares
// Q_OBJECT inside this .cpp file.
QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
