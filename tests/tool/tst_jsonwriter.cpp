// The tool writes JSON by hand for speed; its text must stay what nlohmann's dump() writes for
// the same values, which is what the tool printed before and what scripts compare against.

#include "tool/jsonwriter.h"

#include <QTest>
#include <nlohmann/json.hpp>

using namespace tessarine::tool;

namespace {

// Copies size() bytes starting at text().data(), so the comparison covers exactly the buffer's
// counted length and does not stop at any terminator.
QByteArray bytesOf(const JsonBuffer &buffer)
{
    return QByteArray(buffer.text().data(), qsizetype(buffer.size()));
}

} // namespace

// Each test writes values with the tool's JSON functions and compares the bytes with
// nlohmann::ordered_json's dump() of the same values.
class TestJsonWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stringsAsNlohmannWritesThem_data()
    {
        QTest::addColumn<QString>("text");
        QString ascii;
        // Adds all 128 code units from 0 to 0x7F in order, so one row covers every control
        // character, the quote, the backslash and DEL.
        for (char16_t c = 0; c < 0x80; ++c)
            ascii.append(QChar(c));
        QTest::newRow("every ASCII character, controls and DEL included") << ascii;
        QTest::newRow("empty") << QString();
        QTest::newRow("quotes and backslashes") << u"say \"hi\" \\ C:\\path\\"_qs;
        QTest::newRow("Latin-1 and two-byte") << u"caf\u00e9 \u00a9 \u00a0 \u0080 \u07ff"_qs;
        QTest::newRow("three-byte") << u"\u0800 \u2014 \u201cq\u201d \ufeff \uffff"_qs;
        QTest::newRow("surrogate pair") << u"\U0001F600 and \U0010FFFF"_qs;
        // The unpaired-surrogate rows must match the reference path exactly: QString::toStdString
        // followed by dump with the replace error handler.
        QTest::newRow("lone high surrogate at the end") << u"a"_qs + QChar(0xD83D);
        QTest::newRow("lone low surrogate") << u"a"_qs + QChar(0xDE00) + u"b"_qs;
        QTest::newRow("two highs, then a low")
            << QString(QChar(0xD83D)) + QChar(0xD83D) + QChar(0xDE00);
        // About 140 000 characters with a two-byte letter and a quote in the middle; the row's
        // name holds that this size makes the buffer grow twice.
        QTest::newRow("long enough to grow the buffer twice")
            << QString(70000, u'x') + u"\u00e9\""_qs + QString(70000, u'y');
        QTest::newRow("NUL inside") << u"a"_qs + QChar(0) + u"b"_qs;
    }

    void stringsAsNlohmannWritesThem()
    {
        QFETCH(QString, text);
        JsonBuffer written;
        written.append(std::string_view("[0,")); // text before it must survive the buffer growing
        appendJsonString(written, text);
        written.append(']');
        const nlohmann::ordered_json value = {0, text.toStdString()};
        QCOMPARE(bytesOf(written),
                 QByteArray::fromStdString(
                     value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)));
    }

    void integers_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::newRow("zero") << qint64(0);
        QTest::newRow("small") << qint64(7);
        QTest::newRow("negative") << qint64(-42);
        QTest::newRow("largest") << std::numeric_limits<qint64>::max();
        // The smallest qint64 has a magnitude one larger than the largest, so its digits cannot be
        // produced as a positive qint64.
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min();
    }

    void integers()
    {
        QFETCH(qint64, value);
        JsonBuffer written;
        appendJsonInt(written, value);
        QCOMPARE(bytesOf(written), QByteArray::fromStdString(nlohmann::ordered_json(value).dump()));
    }

    void sequences_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("count");
        // A count of 0 must still write "[]", whatever first and step are.
        QTest::newRow("empty") << 5 << 1 << 0;
        QTest::newRow("one") << 0 << 1 << 1;
        QTest::newRow("across") << 7 << 1 << 4;
        // 60 values from 3 in steps of 60: 3, 63, …, 3 + 59 × 60 = 3543.
        QTest::newRow("down") << 3 << 60 << 60;
    }

    void sequences()
    {
        QFETCH(int, first);
        QFETCH(int, step);
        QFETCH(int, count);
        JsonBuffer written;
        // The leading 'x' checks that the sequence is appended after what the buffer already
        // holds.
        written.append('x');
        appendJsonSequence(written, first, step, count);
        nlohmann::ordered_json expected = nlohmann::ordered_json::array();
        // The expected array is first + k × step for k below count; for example "across" gives
        // x[7,8,9,10].
        for (int k = 0; k < count; ++k)
            expected.push_back(first + k * step);
        QCOMPARE(bytesOf(written), "x" + QByteArray::fromStdString(expected.dump()));
    }
};

QTEST_GUILESS_MAIN(TestJsonWriter)
#include "tst_jsonwriter.moc"
