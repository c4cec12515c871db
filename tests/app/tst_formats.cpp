/*
 * Checks the date text helpers and the theme mode name lookup as data-driven Qt tests, where each
 * _data slot fills a table whose rows QTest runs through the test slot of the same name. The dates
 * must come out with English day and month names even while German is the default locale. Theme
 * names map to modes only on an exact match.
 */
#include "core/app/palette.h"
#include "core/common/dates.h"

#include <QLocale>
#include <QTest>

using namespace tessarine;
using namespace Qt::StringLiterals;

class TestFormats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dates_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("longText");
        QTest::addColumn<QString>("shortText");
        QTest::addColumn<QString>("iso");

        QTest::newRow("single-digit day and month")
            << QDate(2024, 3, 9) << u"Saturday, March 9, 2024"_s << u"Mar 9, 2024"_s
            << u"2024-03-09"_s;
        QTest::newRow("Sunday in January") << QDate(2025, 1, 5) << u"Sunday, January 5, 2025"_s
                                           << u"Jan 5, 2025"_s << u"2025-01-05"_s;
        QTest::newRow("two-digit day and month")
            << QDate(2000, 12, 31) << u"Sunday, December 31, 2000"_s << u"Dec 31, 2000"_s
            << u"2000-12-31"_s;
        // A year below 1000 is not padded to four digits, in the long and short text or in the ISO
        // form.
        QTest::newRow("three-digit year stays plain")
            << QDate(987, 7, 4) << u"Wednesday, July 4, 987"_s << u"Jul 4, 987"_s << u"987-07-04"_s;
        // An invalid date gives an empty string from all three helpers.
        QTest::newRow("invalid") << QDate() << QString() << QString() << QString();
    }

    void dates()
    {
        QFETCH(QDate, date);
        QFETCH(QString, longText);
        QFETCH(QString, shortText);
        QFETCH(QString, iso);
        // The system's language must not leak in.
        const QLocale previous;
        // German becomes the default to show that the helpers ignore it. The previous default is
        // restored before the QCOMPAREs because a failing QCOMPARE returns from the slot, and
        // German would otherwise stay the default for later rows.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString longResult = longDate(date);
        const QString shortResult = shortDate(date);
        const QString isoResult = isoDate(date);
        QLocale::setDefault(previous);
        QCOMPARE(longResult, longText);
        QCOMPARE(shortResult, shortText);
        QCOMPARE(isoResult, iso);
    }

    void themeModeNamed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<ThemeMode>("mode");
        QTest::newRow("system") << u"system"_s << ThemeMode::system;
        QTest::newRow("light") << u"light"_s << ThemeMode::light;
        QTest::newRow("dark") << u"dark"_s << ThemeMode::dark;
        // The lookup is exact and case-sensitive: an unknown name, a differently cased name or an
        // empty name falls back to system.
        QTest::newRow("unknown") << u"blue"_s << ThemeMode::system;
        QTest::newRow("other case") << u"Dark"_s << ThemeMode::system;
        QTest::newRow("empty") << QString() << ThemeMode::system;
    }

    void themeModeNamed()
    {
        QFETCH(QString, name);
        QFETCH(ThemeMode, mode);
        QCOMPARE(tessarine::themeModeNamed(name), mode);
    }
};

QTEST_GUILESS_MAIN(TestFormats)
#include "tst_formats.moc"
