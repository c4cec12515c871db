// The PDF as other programs read it: poppler's pdfinfo, pdffonts and pdftotext must find the
// document information, both fonts embedded, and every text of the puzzle as real text.

#include "core/library/crosswordfile.h"
#include "layouthelpers.h"
#include "print/puzrenderer.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace printtest;

Q_DECLARE_METATYPE(tessarine::PuzFile)

namespace {

// Root of the shared fixtures, fixed at compile time; fixture rows name files relative to it.
const QString Fixtures = QStringLiteral(TESSARINE_FIXTURES);

// The standard output of a poppler tool run on `pdf`; empty when the tool is not installed.
QString poppler(const QString &tool, const QStringList &args)
{
    // A missing tool gives an empty string rather than an error, so a field read from it comes out
    // empty and the comparison fails.
    if (QStandardPaths::findExecutable(tool).isEmpty())
        return QString();
    QProcess p;
    p.start(tool, args);
    // Waits up to 60 seconds. A timeout, crash or non-zero exit returns "failed: " followed by
    // stderr, so the tool's complaint shows up in the failure message.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return u"failed: "_qs + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString infoField(const QString &info, const QString &name)
{
    // MultilineOption makes ^ and $ anchor at each line, so "Pages:          3" yields "3". An
    // absent field captures nothing and gives an empty string.
    const QRegularExpression re(u"^"_qs + name + u":\\s*(.*)$"_qs,
                                QRegularExpression::MultilineOption);
    return re.match(info).captured(1).trimmed();
}

} // namespace

class TestPuzRenderer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // All three tools are checked before any row runs, so the whole test is skipped at once
        // rather than failing row by row.
        for (const char *tool : {"pdfinfo", "pdffonts", "pdftotext"}) {
            if (QStandardPaths::findExecutable(QLatin1StringView(tool)).isEmpty())
                QSKIP("poppler-utils is not installed");
        }
    }

    void popplerReadsThePdf_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<PuzFile>("puzzle");
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<int>("pages");

        // The empty second clue must come out as "-". The others carry curly quotes, Greek letters
        // and a long unbroken token.
        QStringList clues = {u"Café owner’s “special”"_qs, QString(), u"Ελληνικά letters"_qs,
                             u"See https://www.example.com/crosswords/archive/answers.html"_qs};
        // A 5×5 grid with blocks at indexes 3 and 21, and a stamp, which also enables the
        // first-line check at the end of the test.
        QTest::newRow("texts beyond ASCII, a stamp")
            << QString()
            << makePuzzle({.width = 5,
                           .height = 5,
                           .solution = u"AAA.AAAAAAAAAAAAAAAAA.AAA"_qs,
                           .clues = clues + QStringList(20, u"Plain clue"_qs),
                           .title = u"Zoë’s Sunday Special"_qs,
                           .author = u"Zoë Ærø / Дмитрий"_qs,
                           .notes = u"First paragraph.\n\nSecond paragraph."_qs,
                           .copyright = u"© 2024 Someone"_qs})
            << u"Saturday, March 9, 2024"_qs << 1;
        // 196 clues, each "Clue i" followed by 24 copies of "word", on a 21×21 lattice grid, are
        // expected to fill exactly three pages.
        QTest::newRow("three pages")
            << QString()
            << makePuzzle({.width = 21,
                           .height = 21,
                           .solution = latticeSolution(21, 21),
                           .clues =
                               [] {
                                   QStringList many;
                                   for (int i = 0; i < 196; ++i)
                                       many.append(u"Clue %1 "_qs.arg(i)
                                                   + QStringList(24, u"word"_qs).join(u' '));
                                   return many;
                               }(),
                           .title = u"Many Clues"_qs,
                           .author = u"A. Writer"_qs})
            << QString() << 3;
        // Fixture rows carry an empty PuzFile, which the test replaces by parsing the file. They
        // have no stamp and one page.
        for (const char *f :
             {"free/test.puz", "free/example.ipuz", "published/nyt_rebus_with_notes_and_shape.puz",
              "published/wsj110624.puz"})
            QTest::newRow(f) << QString::fromLatin1(f) << PuzFile() << QString() << 1;
    }

    void popplerReadsThePdf()
    {
        QFETCH(QString, file);
        QFETCH(PuzFile, puzzle);
        QFETCH(QString, stamp);
        QFETCH(int, pages);
        if (!file.isEmpty()) {
            const QString path = Fixtures + u'/' + file;
            // A missing fixtures folder skips the row instead of failing it.
            if (!QFile::exists(path))
                QSKIP("the shared fixtures folder is not here");
            puzzle = PuzFile::parse(readCrosswordFile(path));
        }
        const QByteArray pdf = PuzRenderer::render(puzzle, stamp);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"out.pdf"_qs);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(pdf) == pdf.size());
        out.close();

        const QString info = poppler(u"pdfinfo"_qs, {path});
        QCOMPARE(infoField(info, u"Title"_qs), puzzle.title);
        QCOMPARE(infoField(info, u"Author"_qs), puzzle.author);
        QVERIFY2(infoField(info, u"Page size"_qs).startsWith(u"612 x 792 pts"_qs),
                 qPrintable(info));
        // A missing field converts to 0, so it fails against any real page count.
        QCOMPARE(infoField(info, u"Pages"_qs).toInt(), pages);

        // name, type (two words), encoding, emb, sub, uni, object, generation.
        QStringList embedded;
        for (const QString &line : poppler(u"pdffonts"_qs, {path}).split(u'\n')) {
            const QStringList f = line.split(u' ', Qt::SkipEmptyParts);
            // The type column holds two words, so the emb column is counted from the end: it is
            // fifth from last, before sub, uni, object and generation.
            if (f.size() >= 8 && f.first().contains(u"RobotoCondensed"_qs)
                && f.at(f.size() - 5) == u"yes")
                embedded.append(f.first().section(u'+', -1));
        }
        embedded.sort();
        // Sorting makes pdffonts' order irrelevant. A face listed twice, or a third Roboto
        // Condensed face, makes the lists differ and fails.
        QCOMPARE(embedded,
                 (QStringList {u"RobotoCondensed-Bold"_qs, u"RobotoCondensed-Regular"_qs}));

        // The same withoutSpaces call is applied to the extracted text and to each expected
        // string, so both sides are compared in the same form.
        const QString text = withoutSpaces(
            poppler(u"pdftotext"_qs, {u"-raw"_qs, u"-enc"_qs, u"UTF-8"_qs, path, u"-"_qs}));
        QStringList expected {puzzle.title,     u"By "_qs + puzzle.author,
                              puzzle.copyright, u"ACROSS"_qs,
                              u"DOWN"_qs,       stamp};
        const Numbering numbering = puzzle.number();
        for (const auto &clues : {numbering.across, numbering.down}) {
            for (const auto &[number, clue] : clues)
                expected.append(QString::number(number) + (clue.isEmpty() ? u"-"_qs : clue));
        }
        for (const QString &e : std::as_const(expected))
            QVERIFY2(text.contains(withoutSpaces(e)), qPrintable(e + u" is not in the PDF"_qs));

        if (!stamp.isEmpty()) {
            // -layout keeps the horizontal arrangement and -l 1 reads only page one. Its first
            // line must start with the title and end with the stamp, so the two share the heading
            // line at opposite ends.
            const QString firstLine =
                poppler(u"pdftotext"_qs, {u"-layout"_qs, u"-l"_qs, u"1"_qs, path, u"-"_qs})
                    .section(u'\n', 0, 0);
            QVERIFY2(firstLine.startsWith(puzzle.title) && firstLine.endsWith(stamp),
                     qPrintable(firstLine));
        }
    }
};

QTEST_MAIN(TestPuzRenderer)
#include "tst_puzrenderer.moc"
