// Real files from public collections, read from the shared fixtures folder beside the checkout.
// Published puzzles are never copied into the repository, so these tests skip without the folder.

#include "core/common/errors.h"
#include "core/library/crosswordfile.h"
#include "core/puzzle/ipuz.h"
#include "core/puzzle/puzfile.h"
#include "core/puzzle/puzformat.h"
#include "core/puzzle/puzwriter.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace tessarine;

namespace {

// The TESSARINE_FIXTURES macro must be defined by the build as a string literal.
const QString Fixtures = QStringLiteral(TESSARINE_FIXTURES);

QString fixture(const QString &name)
{
    return Fixtures + u'/' + name;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, which puz::regions then rejects in
    // storedChecksumsAgree.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What reading each file gives: "" for a file that parses, else the refusal.
const std::map<QString, QString> &expectedOutcomes()
{
    // Built once, on the first call, and shared by every test that lists the fixtures.
    static const std::map<QString, QString> outcomes = [] {
        std::map<QString, QString> m;
        const QString barred = u"Barred grids aren't supported yet"_qs;
        const QString emptySquare = u"An answer square is empty"_qs;
        for (const char *f :
             {"test", "test-iso-8859-1", "test-empty-clue", "test-italics", "test-simple",
              "test-solved", "test-no-solution", "test-diagramless", "gaps", "unicode"})
            m[u"free/"_qs + QLatin1StringView(f) + u".puz"_qs] = QString();
        m[u"free/plus-symbol-rebus.puz"_qs] = u"Too many clues for the grid"_qs;
        m[u"free/truncated-strings.puz"_qs] = u"Too many clues for the grid"_qs;
        for (const char *f :
             {"example", "example_v2", "first", "kitchen-sink", "word-square", "gaps",
              "around-the-bend", "coded", "hearts-and-arrows", "hearts-and-arrows-unlabeled",
              "marching-bands", "rows-garden", "snake-charmer", "twists-and-turns"})
            m[u"free/"_qs + QLatin1StringView(f) + u".ipuz"_qs] = QString();
        for (const char *f : {"annotations", "jelly-roll", "labyrinth", "patchwork",
                              "patchwork-unlabeled-pieces", "spell-weaving", "spiral", "two-tone"})
            m[u"free/"_qs + QLatin1StringView(f) + u".ipuz"_qs] = barred;
        for (const char *f : {"test", "test-bgimage", "test-diagonal", "test-diagramless",
                              "test-empty-clue", "test-solved", "test-zero-indexed"})
            m[u"free/"_qs + QLatin1StringView(f) + u".ipuz"_qs] = emptySquare;
        m[u"free/test-no-solution.ipuz"_qs] = u"This puzzle has no answers to check against"_qs;
        m[u"published/ONE_bad.puz"_qs] = u"Not an Across Lite .puz file"_qs;
        m[u"published/washpost.puz"_qs] = u"Not an Across Lite .puz file"_qs;
        for (const char *f : {"nyt_rebus_with_notes_and_shape", "nyt_locked", "wsj110624",
                              "Feb0308_oddnumbering", "alpha-bits"})
            m[u"published/"_qs + QLatin1StringView(f) + u".puz"_qs] = QString();
        return m;
    }();
    return outcomes;
}

// Every fixture, .puz or .ipuz, reaches PuzFile::parse through readCrosswordFile.
PuzFile read(const QString &name)
{
    return PuzFile::parse(readCrosswordFile(fixture(name)));
}

QList<int> indexesOf(const QStringList &list, const QString &value)
{
    QList<int> found;
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i) == value)
            found.append(i);
    }
    return found;
}

QList<int> circled(const PuzFile &p)
{
    QList<int> found;
    for (int i = 0; i < p.circles.size(); ++i) {
        if (p.circles.at(i))
            found.append(i);
    }
    return found;
}

} // namespace

class TestRealFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase skips every test in this class.
        if (!QDir(Fixtures).exists())
            QSKIP("The shared fixtures folder is not beside the checkout");
    }

    void everyFileIsListed()
    {
        for (const QString &folder : {u"free"_qs, u"published"_qs}) {
            // A fixture with no entry in expectedOutcomes fails here, and the message names it.
            for (const QString &name :
                 QDir(fixture(folder)).entryList({u"*.puz"_qs, u"*.ipuz"_qs})) {
                const QString relative = folder + u'/' + name;
                QVERIFY2(expectedOutcomes().count(relative), qPrintable(relative));
            }
        }
    }

    void readsOrRefuses_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal");
        for (const auto &[name, refusal] : expectedOutcomes())
            QTest::newRow(qPrintable(name)) << name << refusal;
    }

    void readsOrRefuses()
    {
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        QString got;
        try {
            const PuzFile p = read(name);
            // A file that parses must have one answer for each square and a 16-character key. got
            // then stays empty, which is what a file expected to parse lists.
            QCOMPARE(p.answers.size(), p.width * p.height);
            QCOMPARE(p.key().size(), 16);
        } catch (const FormatError &e) {
            got = e.message();
        }
        QCOMPARE(got, refusal);
    }

    // The checksum code is proved against the values real writers stored.
    void storedChecksumsAgree_data()
    {
        QTest::addColumn<QString>("name");
        for (const auto &[name, refusal] : expectedOutcomes()) {
            // Only .puz files that parse carry stored checksums to compare with.
            if (refusal.isEmpty() && name.endsWith(u".puz"))
                QTest::newRow(qPrintable(name)) << name;
        }
    }

    void storedChecksumsAgree()
    {
        QFETCH(QString, name);
        const QByteArray bytes = readAll(fixture(name));
        const auto r = puz::regions(bytes);
        QVERIFY(r);
        const puz::Checksums cs = puz::computeChecksums(*r);
        // The header checksum is at 0x0E, the file checksum at 0x00, and the eight masked bytes
        // start at 0x10.
        QCOMPARE(puz::readU16(bytes, 0x0E), cs.header);
        QCOMPARE(puz::readU16(bytes, 0x00), cs.file);
        for (int k = 0; k < 8; ++k)
            QCOMPARE(uint8_t(bytes[0x10 + k]), cs.masked[k]);
        // Walks the sections after the grids and texts: each has its length at +4, its checksum at
        // +6 and its data from +8, then one terminator byte. An empty section advances 9 bytes,
        // and the walk stops once fewer than 8 bytes remain.
        for (qsizetype at = r->end; bytes.size() - at >= 8;) {
            const qsizetype length = puz::readU16(bytes, at + 4);
            QCOMPARE(puz::readU16(bytes, at + 6), puz::checksum(bytes.mid(at + 8, length)));
            at += 8 + length + 1;
        }
    }

    void readsFreeFileDetails()
    {
        const PuzFile test = read(u"free/test.puz"_qs);
        QCOMPARE(indexesOf(test.answers, u"XYZ"_qs), QList<int> {12});
        QCOMPARE(circled(test), (QList<int> {10, 14}));
        QVERIFY(test.answers.contains(u"$"_qs));
        QVERIFY(test.answers.contains(u"@"_qs));

        // The same puzzle with Latin-1 texts reads to the same © line.
        QVERIFY(read(u"free/test-iso-8859-1.puz"_qs).copyright.contains(u'©'));

        const PuzFile none = read(u"free/test-no-solution.puz"_qs);
        // Apart from empty squares, every answer is X.
        QCOMPARE(QSet<QString>(none.answers.begin(), none.answers.end())
                     - QSet<QString> {QString()},
                 QSet<QString> {u"X"_qs});
    }

    void readsPublishedDetails()
    {
        const PuzFile nyt = read(u"published/nyt_rebus_with_notes_and_shape.puz"_qs);
        // The STAR rebus sits at three squares, and the title is cut to exactly its cap of 120.
        QCOMPARE(indexesOf(nyt.answers, u"STAR"_qs), (QList<int> {22, 112, 202}));
        QCOMPARE(circled(nyt), (QList<int> {7, 47, 56, 168, 177}));
        QCOMPARE(nyt.title.size(), 120);
        QVERIFY(!nyt.notes.isEmpty());
    }

    void unlocksLockedPuzzle()
    {
        const QByteArray bytes = readAll(fixture(u"published/nyt_locked.puz"_qs));
        const PuzFile locked = PuzFile::parse(bytes);
        // A 15 by 15 grid: 225 answer bytes read straight from offset 0x34, as stored.
        const QString asRead = QString::fromLatin1(bytes.mid(0x34, 225));
        QVERIFY(locked.solution != asRead);
        // Blocks stay where they were; only letters move.
        for (int i = 0; i < 225; ++i)
            QCOMPARE(locked.solution.at(i) == u'.', asRead.at(i) == u'.');
        // The identity, and so the key, comes from the stored letters, not the unlocked ones.
        QVERIFY(locked.identity.contains(asRead));
        QCOMPARE(locked.key(), fnv1aKey(locked.identity));
    }

    void ipuzKeysMatch()
    {
        QCOMPARE(read(u"free/example.ipuz"_qs).key(), read(u"free/example_v2.ipuz"_qs).key());
        QCOMPARE(read(u"free/example.ipuz"_qs).width, 15);
        const PuzFile gapsIpuz = read(u"free/gaps.ipuz"_qs);
        const PuzFile gapsPuz = read(u"free/gaps.puz"_qs);
        // The same grid in both formats gives the same key even though the clues differ, because
        // clues are not part of the identity.
        QCOMPARE(gapsIpuz.key(), gapsPuz.key());
        QVERIFY(gapsIpuz.clues != gapsPuz.clues);

        const PuzFile first = read(u"free/first.ipuz"_qs);
        QCOMPARE(first.width, 13);
        // Every clue in first.ipuz reads as empty.
        QCOMPARE(first.clues.count(QString()), first.clues.size());
    }

    // Writing a converted puzzle again gives back the same grid, texts and clues.
    void convertedFilesRoundTrip_data()
    {
        QTest::addColumn<QString>("name");
        for (const auto &[name, refusal] : expectedOutcomes()) {
            if (refusal.isEmpty())
                QTest::newRow(qPrintable(name)) << name;
        }
    }

    void convertedFilesRoundTrip()
    {
        QFETCH(QString, name);
        const PuzFile a = read(name);
        // Squares with blanks or answers outside A to Z and 0 to 9 are skipped, since writePuz
        // cannot hold them.
        if (a.solution.contains(u' ')
            || a.answers.join(QString()).contains(QRegularExpression(u"[^A-Z0-9]"_qs)))
            QSKIP("answers the writer cannot hold (punctuation or blanks)");
        const PuzFile b =
            PuzFile::parse(writePuz(a.answers, a.author, a.circles, a.clues, a.copyright, a.height,
                                    a.notes, a.title, a.width));
        QCOMPARE(b.width, a.width);
        QCOMPARE(b.height, a.height);
        QCOMPARE(b.answers, a.answers);
        QCOMPARE(b.circles, a.circles);
        QCOMPARE(b.title, a.title);
        QCOMPARE(b.author, a.author);
        QCOMPARE(b.copyright, a.copyright);
        QCOMPARE(b.clues, a.clues);
        QCOMPARE(b.notes, a.notes);
    }
};

QTEST_GUILESS_MAIN(TestRealFiles)
#include "tst_realfiles.moc"
