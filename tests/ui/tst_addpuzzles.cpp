// Adding puzzles by hand through the library's import model: picked and dropped files and
// folders, web links from a loopback server, an encrypted archive's passphrase, the summary and
// the skipped-files list.

#include "support/httpserver.h"
#include "ui/library/importviewmodel.h"
#include "ui/library/libraryviewmodel.h"
#include "uitest.h"

#include <QDir>
#include <QDirIterator>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace tessarine;
using namespace Qt::StringLiterals;

namespace {

// The import tests' archives; the passphrase is "tessarine".
QString archive(const QString &name)
{
    return QDir::cleanPath(QStringLiteral(TESSARINE_TEST_DATA) + u"/../../import/data/"_s + name);
}

} // namespace

class TestAddPuzzles : public QObject
{
    Q_OBJECT

    std::unique_ptr<UiTestEnvironment> m_env;
    std::unique_ptr<QTemporaryDir> m_library;
    std::unique_ptr<LibraryViewModel> m_lib;
    std::unique_ptr<ImportViewModel> m_import;

    /// The summary of the run now under way.
    std::pair<QString, bool> summaryOf(QSignalSpy &spy)
    {
        if (spy.isEmpty() && !spy.wait(10'000))
            return {};
        const QList<QVariant> args = spy.takeFirst();
        return {args.at(0).toString(), args.at(1).toBool()};
    }

private Q_SLOTS:
    void initTestCase() { m_env = std::make_unique<UiTestEnvironment>(); }

    void init()
    {
        m_library = std::make_unique<QTemporaryDir>();
        m_env->settings->setLibraryPath(m_library->path());
        m_lib = std::make_unique<LibraryViewModel>();
        m_lib->rescan();
        QTRY_VERIFY(!m_lib->loading());
        m_import = std::make_unique<ImportViewModel>();
        m_import->setLibrary(m_lib.get());
    }

    void cleanup()
    {
        m_import.reset();
        m_lib.reset();
        m_library.reset();
    }

    // A dropped folder brings its puzzle files, subfolders included; what is not a crossword is
    // listed with its reason, and a second drop finds the puzzle already there.
    void foldersAndFilesAreAdded()
    {
        QTemporaryDir dropped;
        QDir(dropped.path()).mkpath(u"week/monday"_s);
        const auto put = [&dropped](const QString &name, const QByteArray &bytes) {
            QFile f(dropped.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        put(u"week/monday/small.puz"_s, smallPuzzle());
        put(u"week/broken.puz"_s, "not a crossword");
        put(u"week/notes.txt"_s, "a shopping list");

        QSignalSpy summaries(m_import.get(), &ImportViewModel::summary);
        m_import->addFiles({dropped.filePath(u"week"_s)});
        QVERIFY(m_import->busy());
        QCOMPARE(m_import->message(), u"Adding puzzles\u2026"_s);
        const auto [text, details] = summaryOf(summaries);
        QCOMPARE(text, u"Added 1 puzzle \u00B7 1 skipped."_s);
        QVERIFY(details);
        QVERIFY(!m_import->busy());
        QCOMPARE(m_import->skippedLines().size(), 1);
        QVERIFY(m_import->skippedLines().first().startsWith(u"broken.puz"_s));
        QTRY_COMPARE(m_lib->totalCount(), 1); // rescanned after adding

        m_import->addUrls({QUrl::fromLocalFile(dropped.filePath(u"week/monday/small.puz"_s))});
        const auto [again, againDetails] = summaryOf(summaries);
        QCOMPARE(again, u"1 already in your library."_s);
        QVERIFY(!againDetails);
    }

    // The passphrase is asked for, asked again after a wrong one, and the right one adds the
    // archive's puzzles; cancelling ends the run with nothing said.
    void encryptedArchiveAsksForThePassphrase()
    {
        QSignalSpy summaries(m_import.get(), &ImportViewModel::summary);
        m_import->addFiles({archive(u"aes256.zip"_s)});
        QTRY_VERIFY(m_import->askingPassphrase());
        QVERIFY(!m_import->busy());
        QCOMPARE(m_import->passphraseError(), QString());

        m_import->answerPassphrase(u"wrong"_s);
        QVERIFY(!m_import->askingPassphrase());
        QTRY_VERIFY(m_import->askingPassphrase());
        QCOMPARE(m_import->passphraseError(),
                 u"That passphrase didn't open it. Check it and try again."_s);
        m_import->answerPassphrase(QString()); // an empty field does nothing
        QVERIFY(m_import->askingPassphrase());

        m_import->answerPassphrase(u"tessarine"_s);
        const auto [text, details] = summaryOf(summaries);
        QCOMPARE(text, u"Added 2 puzzles."_s);
        QVERIFY(!details);
        QTRY_COMPARE(m_lib->totalCount(), 2);

        // Cancelled: nothing more happens.
        m_import->addFiles({archive(u"aes128.zip"_s)});
        QTRY_VERIFY(m_import->askingPassphrase());
        m_import->cancelPassphrase();
        QVERIFY(!m_import->askingPassphrase());
        QVERIFY(!m_import->busy());
        QTest::qWait(50);
        QVERIFY(summaries.isEmpty());
    }

    // A link must be a full web address; a good one downloads and adds, and a download that
    // fails is told as the download's own sentence.
    void linksAreAdded()
    {
        QCOMPARE(m_import->addLink(u"example.com/daily.puz"_s),
                 u"Paste a full web link, starting with https://"_s);
        QVERIFY(!m_import->busy());

        TestHttpServer server;
        server.answer("/daily.puz", 200, smallPuzzle());
        server.answer("/gone.puz", 404, "missing");
        QSignalSpy summaries(m_import.get(), &ImportViewModel::summary);
        QSignalSpy notices(m_import.get(), &ImportViewModel::notice);
        QCOMPARE(m_import->addLink(u"  "_s + server.url(u"/daily.puz"_s).toString() + u" "_s),
                 QString());
        QCOMPARE(m_import->message(), u"Downloading\u2026"_s);
        QCOMPARE(summaryOf(summaries).first, u"Added 1 puzzle."_s);

        QCOMPARE(m_import->addLink(server.url(u"/gone.puz"_s).toString()), QString());
        QVERIFY(notices.wait(10'000));
        QCOMPARE(notices.first().first().toString(),
                 u"The website answered with an error (404)."_s);
        QVERIFY(summaries.isEmpty());
    }

    // Without a library folder nothing is imported.
    void nothingWithoutALibrary()
    {
        m_env->settings->update([](Settings &s) { s.libraryPath.reset(); });
        m_lib = std::make_unique<LibraryViewModel>();
        m_import->setLibrary(m_lib.get());
        m_import->addFiles({archive(u"stored.zip"_s)});
        QVERIFY(!m_import->busy());
    }

    // The window closing mid-download: the run ends without its model.
    void closingDuringARunIsSafe()
    {
        TestHttpServer server;
        QPointer<QTcpSocket> held;
        server.on("/slow.puz", [&held](QTcpSocket *s) { held = s; });
        QCOMPARE(m_import->addLink(server.url(u"/slow.puz"_s).toString()), QString());
        QTRY_VERIFY(held);
        m_import.reset();
        m_lib.reset();
        TestHttpServer::reply(held, 200, smallPuzzle());
        // The run still finishes its work: the puzzle is written.
        const auto written = [this] {
            QDirIterator it(m_library->path(), QDir::Files, QDirIterator::Subdirectories);
            int n = 0;
            for (; it.hasNext(); it.next())
                ++n;
            return n;
        };
        QTRY_COMPARE(written(), 1);
    }

    void skippedListStopsAt200()
    {
        QStringList skipped;
        for (int i = 0; i < 250; ++i)
            skipped.append(u"file%1.puz: not a crossword"_s.arg(i));
        skipped[0] = u"long.puz: "_s + QString(300, u'x');
        const QStringList lines = ImportViewModel::skippedList(skipped);
        QCOMPARE(lines.size(), 201);
        QCOMPARE(lines.at(199), u"file199.puz: not a crossword"_s);
        QCOMPARE(lines.last(), u"\u2026and 50 more"_s);
        QVERIFY(lines.first().size() <= 240);
        QCOMPARE(ImportViewModel::skippedList(skipped.mid(0, 200)).size(), 200);
    }
};

TESSARINE_UI_TEST_MAIN(TestAddPuzzles)
#include "tst_addpuzzles.moc"
