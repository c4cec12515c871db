// The library's print action: which bytes go to the print dialog for each kind of entry, the
// date stamp, failures, and one print at a time. The dialog is replaced by a recorder.

#include "ui/library/libraryviewmodel.h"
#include "ui/library/printviewmodel.h"
#include "uitest.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

using namespace tessarine;
using namespace Qt::StringLiterals;

namespace {

struct Printed
{
    QString name;
    QByteArray pdf;
    std::function<void(const QString &)> done;
};

QString pdfText(const QByteArray &pdf)
{
    QTemporaryFile file;
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        return QString();
    QProcess p;
    p.start(u"pdftotext"_s, {u"-raw"_s, u"-enc"_s, u"UTF-8"_s, file.fileName(), u"-"_s});
    p.waitForFinished(20'000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestPrinting : public QObject
{
    Q_OBJECT

    std::unique_ptr<UiTestEnvironment> m_env;
    QTemporaryDir m_library;
    std::unique_ptr<LibraryViewModel> m_lib;
    std::unique_ptr<PrintViewModel> m_print;
    QList<Printed> m_printed;

    void put(const QString &name, const QByteArray &bytes)
    {
        QDir(m_library.path()).mkpath(QFileInfo(name).path());
        QFile f(m_library.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    /// Prints the entry and hands back what reached the recorder (an empty record when nothing
    /// did).
    Printed printed(const QString &key)
    {
        const qsizetype before = m_printed.size();
        m_print->print(key);
        if (!QTest::qWaitFor([&] { return m_printed.size() > before; }, 10'000))
            return {};
        Printed p = m_printed.last();
        p.done(QString());
        return p;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_env = std::make_unique<UiTestEnvironment>();
        put(u"2024-03-09 Dated.puz"_s, smallPuzzle(u"Dated"_s));
        put(u"Undated.puz"_s, smallPuzzle(u"Undated"_s));
        put(u"Both.puz"_s, smallPuzzle(u"Both"_s));
        put(u"Both.pdf"_s, "%PDF-1.4 both's own pdf");
        put(u"Broken.puz"_s, "not a crossword");
        put(u"scans-official-pdf/Broken.pdf"_s, "%PDF-1.4 the print edition");
        m_env->settings->setLibraryPath(m_library.path());
        m_lib = std::make_unique<LibraryViewModel>();
        m_lib->rescan();
        QTRY_VERIFY(!m_lib->loading());
        m_print = std::make_unique<PrintViewModel>();
        m_print->setLibrary(m_lib.get());
        m_print->setPrinter([this](const QString &name, const QByteArray &pdf,
                                   std::function<void(const QString &)> done) {
            m_printed.append({name, pdf, std::move(done)});
        });
    }

    // A puzzle is laid out, with its date at the right of the title when it has one.
    void puzzlesAreRendered()
    {
        const Printed dated = printed(u"2024-03-09 Dated"_s);
        QCOMPARE(dated.name, u"Dated"_s);
        QVERIFY(dated.pdf.startsWith("%PDF"));
        QVERIFY(pdfText(dated.pdf).contains(u"Saturday, March 9, 2024"_s));
        QVERIFY(!m_print->printing());

        const Printed undated = printed(u"Undated"_s);
        const QString text = pdfText(undated.pdf);
        QVERIFY(text.contains(u"Undated"_s));
        QVERIFY(!text.contains(u"2024"_s));
    }

    // An entry's own PDF wins over its puzzle; an unreadable puzzle prints its print edition.
    void ownPdfsArePrintedAsTheyAre()
    {
        QCOMPARE(printed(u"Both"_s).pdf, QByteArray("%PDF-1.4 both's own pdf"));
        QCOMPARE(printed(u"Broken"_s).pdf, QByteArray("%PDF-1.4 the print edition"));
    }

    // While the dialog is open another print is ignored; a dialog that fails says why.
    void onePrintAtATime()
    {
        const qsizetype before = m_printed.size();
        m_print->print(u"Undated"_s);
        QTRY_COMPARE(m_printed.size(), before + 1);
        QVERIFY(m_print->printing());
        m_print->print(u"Both"_s);
        QTest::qWait(20);
        QCOMPARE(m_printed.size(), before + 1);

        QSignalSpy notices(m_print.get(), &PrintViewModel::notice);
        m_printed.last().done(u"the printer stopped"_s);
        QVERIFY(!m_print->printing());
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), u"Could not print: the printer stopped"_s);
    }

    // A PDF that vanished since the scan. The notice may come before print() returns: when the
    // pool thread's failed open wins the race, the read is already over at its co_await.
    void missingFilesAreTold()
    {
        QVERIFY(QFile::remove(m_library.filePath(u"Both.pdf"_s)));
        QSignalSpy notices(m_print.get(), &PrintViewModel::notice);
        m_print->print(u"Both"_s);
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 10'000);
        QVERIFY(notices.first().first().toString().startsWith(u"Could not print: "_s));
        QVERIFY(!m_print->printing());
    }
};

TESSARINE_UI_TEST_MAIN(TestPrinting)
#include "tst_printing.moc"
