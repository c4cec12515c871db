/*
 * Table-driven checks of tessarine::cleanText(input, max, multiline). Each row gives the input,
 * the character cap, whether line breaks survive and the exact output. The rows cover folding of
 * white space, removal of invisible and control characters, the line-break rules in multiline mode
 * and how the cap counts characters. A separate case feeds lone UTF-16 surrogates, which are kept,
 * and checks that cleaning the result again leaves it unchanged.
 */
#include "core/puzzle/cleantext.h"

#include <QTest>

using tessarine::cleanText;

class TestCleanText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleans_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("max");
        QTest::addColumn<bool>("multiline");
        QTest::addColumn<QString>("expected");

        QTest::newRow("runs of white space fold, invisibles vanish")
            << QStringLiteral("  a \t b\u200B c  ") << 100 << false << QStringLiteral("a b c");
        // The zero-width character is dropped, and the two spaces around it still fold to one.
        QTest::newRow("an invisible between spaces keeps one space")
            << QStringLiteral("a \u200B b") << 100 << false << QStringLiteral("a b");
        QTest::newRow("wide spaces fold to one")
            << QStringLiteral("a\u00A0\u2003\u3000b") << 100 << false << QStringLiteral("a b");
        QTest::newRow("controls, soft hyphen, replacement char and BOM vanish")
            << QStringLiteral("\uFEFFa\u0001b\u00ADc\uFFFDd\u0085e") << 100 << false
            << QStringLiteral("abcde");
        QTest::newRow("tag characters vanish")
            << (QStringLiteral("x") + QString::fromUcs4(U"\U000E0041", 1) + QStringLiteral("y"))
            << 100 << false << QStringLiteral("xy");
        // With multiline false, a line feed is treated as white space and folds like any other.
        QTest::newRow("line feed is a space when single-line")
            << QStringLiteral("a\nb") << 100 << false << QStringLiteral("a b");
        QTest::newRow("at most one empty line")
            << QStringLiteral("one\n\n\n\ntwo") << 100 << true << QStringLiteral("one\n\ntwo");
        // Spaces at the end of a line go too, not only those that start one.
        QTest::newRow("no space starts a line")
            << QStringLiteral("one  \n   two") << 100 << true << QStringLiteral("one\ntwo");
        QTest::newRow("CR LF is one line break")
            << QStringLiteral("a\r\nb") << 100 << true << QStringLiteral("a\nb");
        QTest::newRow("leading and trailing line feeds go")
            << QStringLiteral("\n\n a \n\n") << 100 << true << QStringLiteral("a");
        QTest::newRow("cap counts characters")
            << QStringLiteral("abcdef") << 3 << false << QStringLiteral("abc");
        // With a cap of 3, "ab " would fit but "ab c" would not, so the trailing space is dropped
        // as well and the result is "ab".
        QTest::newRow("a space and the next character must both fit")
            << QStringLiteral("ab cd") << 3 << false << QStringLiteral("ab");
        // The cap counts code points. Two emoji, four UTF-16 units, fit a cap of 2.
        QTest::newRow("a surrogate pair is one character")
            << QStringLiteral("\U0001F600\U0001F600\U0001F600") << 2 << false
            << QStringLiteral("\U0001F600\U0001F600");
        QTest::newRow("zero cap") << QStringLiteral("abc") << 0 << false << QString();
    }

    void cleans()
    {
        QFETCH(QString, input);
        QFETCH(int, max);
        QFETCH(bool, multiline);
        QFETCH(QString, expected);
        QCOMPARE(cleanText(input, max, multiline), expected);
    }

    void keepsLoneSurrogate()
    {
        const QString lone = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
        QCOMPARE(cleanText(lone, 10), lone);
        // A cap of 2 keeps "a" and the lone high half, so an unpaired surrogate counts as one
        // character.
        QCOMPARE(cleanText(lone, 2), lone.left(2));
        // Dropping the NUL between two lone halves must not join them into one (invisible) tag
        // character; the result is stable when cleaned again.
        const QString halves = QString(QChar(0xDB40)) + QChar(0) + QChar(0xDC5B) + u'x';
        const QString once = cleanText(halves, 10);
        // Only the high half survives. The low half after the removed NUL is dropped as well, so
        // no pair can form.
        QCOMPARE(once, QString(QChar(0xDB40)) + u'x');
        // A second pass returns the same text, so cleaning is idempotent on this input.
        QCOMPARE(cleanText(once, 10), once);
    }
};

QTEST_GUILESS_MAIN(TestCleanText)
#include "tst_cleantext.moc"
