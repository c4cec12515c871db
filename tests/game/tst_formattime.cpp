/*
 * Table-driven check of formatTime: formats_data lists whole-second inputs with the text each must
 * produce, and formats compares them one row at a time, with the rows placed on the edges where
 * the output changes shape.
 */
#include "core/game/formattime.h"

#include <QTest>

using tessarine::formatTime;

class TestFormatTime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Below an hour, minutes are unpadded and seconds take two digits. From 3600 on, hours lead
    // and minutes are padded too, so 3725 seconds, which is 1 hour 2 minutes 5 seconds, reads
    // 1:02:05.
    void formats_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0:00");
        QTest::newRow("one minute five") << qint64(65) << QStringLiteral("1:05");
        QTest::newRow("just under ten minutes") << qint64(599) << QStringLiteral("9:59");
        QTest::newRow("just under an hour") << qint64(3599) << QStringLiteral("59:59");
        QTest::newRow("one hour") << qint64(3600) << QStringLiteral("1:00:00");
        QTest::newRow("hours pad minutes") << qint64(3725) << QStringLiteral("1:02:05");
        QTest::newRow("ten hours and five seconds") << qint64(36005) << QStringLiteral("10:00:05");
    }

    void formats()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatTime(seconds), text);
    }
};

QTEST_GUILESS_MAIN(TestFormatTime)
#include "tst_formattime.moc"
