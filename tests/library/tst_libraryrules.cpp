/*
 * Tests the library's pure rules on four fixed entries. filterEntries is checked for search,
 * rating, completion and date filters, along with entryStatus text, pickSuggestion, and markDone
 * with its undo. Each test builds its own Settings value.
 */
#include "core/library/libraryrules.h"

#include <QTest>

using namespace tessarine;

namespace {

// Leaves date unset when none is valid, so the entry counts as undated; every entry gets the same
// puzzle path.
Entry entry(const char *key, const char *title, QDate date = {}, const char *author = "")
{
    Entry e {.key = QString::fromUtf8(key),
             .title = QString::fromUtf8(title),
             .author = QString::fromUtf8(author),
             .puzzlePath = u"/l/x.puz"_qs};
    if (date.isValid())
        e.date = date;
    return e;
}

} // namespace

class TestLibraryRules : public QObject
{
    Q_OBJECT

    QList<Entry> m_entries {
        entry("a", "Daily", QDate(2024, 3, 5), "Ann"), entry("b", "Weekly", QDate(2024, 4, 1)),
        entry("c", "Undated", {}, "Bo"), entry("d", "Daily Mini", QDate(2023, 12, 31))};

private Q_SLOTS:
    void filters_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("rating");
        QTest::addColumn<bool>("hideCompleted");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("shown");

        // shown is the matching keys joined in result order; with no filter set, all four appear
        // in list order.
        QTest::newRow("nothing set") << QString() << 0 << false << QDate() << QDate() << u"abcd"_qs;
        // Words match independently and case-insensitively: "daily" fits a and d, and "MARCH" fits
        // only a's March date.
        QTest::newRow("two words with extra spaces")
            << u"  daily    MARCH "_qs << 0 << false << QDate() << QDate() << u"a"_qs;
        // 2024-03-05 fell on a Tuesday, so both a weekday name and a year-month match a's date.
        QTest::newRow("weekday and iso month")
            << u"tuesday 2024-03"_qs << 0 << false << QDate() << QDate() << u"a"_qs;
        QTest::newRow("author") << u"bo"_qs << 0 << false << QDate() << QDate() << u"c"_qs;
        // -1 keeps only unrated entries: ratings are set for a and c, leaving b and d.
        QTest::newRow("unrated only") << QString() << -1 << false << QDate() << QDate() << u"bd"_qs;
        // 3 keeps ratings of 3 and above: a (3) and c (5).
        QTest::newRow("three stars and up")
            << QString() << 3 << false << QDate() << QDate() << u"ac"_qs;
        QTest::newRow("hide completed")
            << QString() << 0 << true << QDate() << QDate() << u"bcd"_qs;
        // The range includes its end day, so a (2024-03-05) stays, d and b fall outside, and
        // undated c is hidden.
        QTest::newRow("date range hides undated")
            << QString() << 0 << false << QDate(2024, 1, 1) << QDate(2024, 3, 5) << u"a"_qs;
    }

    void filters()
    {
        QFETCH(QString, search);
        QFETCH(int, rating);
        QFETCH(bool, hideCompleted);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, shown);
        Settings settings;
        settings.ratings = {{u"a"_qs, 3}, {u"c"_qs, 5}};
        settings.completed = {{u"a"_qs, u"2024-03-06"_qs}};
        LibraryFilter filter {search, {}, {}, rating, hideCompleted};
        if (from.isValid()) {
            filter.from = from;
            filter.to = to;
        }
        QString keys;
        for (const int i : filterEntries(m_entries, filter, settings))
            keys += m_entries.at(i).key;
        QCOMPARE(keys, shown);
    }

    void statusText_data()
    {
        QTest::addColumn<bool>("done");
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("status");
        QTest::newRow("untouched") << false << 0.0 << 0 << QString();
        // 725 seconds is 12 minutes 5 seconds, shown after the percentage.
        QTest::newRow("in progress") << false << 0.4 << 725 << u"40% \u00B7 12:05"_qs;
        QTest::newRow("in progress without time") << false << 0.4 << 0 << u"40%"_qs;
        // 3725 seconds is 1 hour 2 minutes 5 seconds; a done entry shows only its time, not its
        // progress.
        QTest::newRow("done shows the time") << true << 0.2 << 3725 << u"1:02:05"_qs;
        // Progress of 1.0 counts as solved even when done is false.
        QTest::newRow("solved shows the time") << false << 1.0 << 61 << u"1:01"_qs;
        QTest::newRow("done without time") << true << 0.5 << 0 << QString();
    }

    void statusText()
    {
        QFETCH(bool, done);
        QFETCH(double, progress);
        QFETCH(int, seconds);
        QFETCH(QString, status);
        QCOMPARE(entryStatus(done, SolveSummary {progress, seconds}), status);
    }

    void suggestsUnfinishedEntries()
    {
        Settings settings;
        settings.suggestion = u"a"_qs;
        settings.completed = {{u"b"_qs, u"x"_qs}, {u"d"_qs, u"x"_qs}};
        // The generator receives the candidate count and returns the chosen index; this one always
        // picks the first.
        const auto first = [](int) { return 0; };
        // The shown list holds only done entries and the current one: fall back to all entries.
        QCOMPARE(pickSuggestion(m_entries, {0, 1, 3}, settings, first),
                 std::optional<QString>(u"c"_qs));
        // Every entry done (or current): nothing to suggest.
        settings.completed.insert(u"c"_qs, u"x"_qs);
        QCOMPARE(pickSuggestion(m_entries, {0, 1, 2, 3}, settings, first), std::nullopt);
        // The pick is uniform over the candidates: the generator's index chooses.
        settings.completed.clear();
        // a is current and excluded, which leaves b, c and d; n - 1 = 2 picks d.
        QCOMPARE(pickSuggestion(m_entries, {0, 1, 2, 3}, settings, [](int n) { return n - 1; }),
                 std::optional<QString>(u"d"_qs));
    }

    void markDoneAndUndo()
    {
        Settings settings;
        settings.ratings = {{u"a"_qs, 4}};
        settings.suggestion = u"b"_qs;
        const QDate today(2024, 6, 1);
        // Marking done drops the rating and records today's date as an ISO string.
        const MarkDoneUndo undo = markDone(settings, u"a"_qs, 0, today);
        QVERIFY(!settings.ratings.contains(u"a"_qs));
        QCOMPARE(settings.completed.value(u"a"_qs), u"2024-06-01"_qs);
        // Undo restores the rating, removes the completion, and makes the undone entry the
        // suggestion in place of b.
        undoMarkDone(settings, undo, today);
        QCOMPARE(settings.ratings.value(u"a"_qs), 4);
        QVERIFY(!settings.completed.contains(u"a"_qs));
        QCOMPARE(settings.suggestion, std::optional<QString>(u"a"_qs));
    }
};

QTEST_GUILESS_MAIN(TestLibraryRules)
#include "tst_libraryrules.moc"
