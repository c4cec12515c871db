// The library screen's view model over a real folder: scanning, filters, suggestion, done marks.

#include "core/game/game.h"
#include "core/game/progress.h"
#include "ui/library/libraryviewmodel.h"
#include "uitest.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtQuickTest/quicktest.h>
#include <QSignalSpy>
#include <QTest>

using namespace tessarine;

// Exercises LibraryViewModel over temporary folders of .puz files, along with the AppSettings and
// Theme objects it reads. Each test writes its own files, points the shared settings' libraryPath
// at them, calls rescan, and then waits for loading to clear or for the count to settle, because
// scans finish asynchronously. Entries are keyed by file name without extension, and ratings, done
// marks and progress are stored under those keys, so they carry from one test to the next through
// the single environment. Two tests load QML components (SuggestionCard, DateRangePicker) from the
// qrc import path and drive them through properties and invokable methods.
class TestLibrary : public QObject
{
    Q_OBJECT

    std::unique_ptr<UiTestEnvironment> m_env;

private Q_SLOTS:
    // A single environment serves every test, so settings written by one test persist into the
    // next; each test sets libraryPath again before scanning.
    void initTestCase() { m_env = std::make_unique<UiTestEnvironment>(); }

    void scansAndSuggests()
    {
        QTemporaryDir library;
        const auto put = [&library](const QString &name, const QByteArray &bytes) {
            QFile f(library.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        // The key becomes "2024-03-05 - Daily"; the PDF also counts as an entry, which makes
        // three.
        put(u"2024-03-05 - Daily.puz"_qs, smallPuzzle(u"Daily"_qs));
        put(u"Other.puz"_qs, smallPuzzle(u"Other"_qs));
        put(u"Print.pdf"_qs, "%PDF");
        m_env->settings->update([&](tessarine::Settings &s) { s.libraryPath = library.path(); });
        LibraryViewModel vm;
        // A picker that always returns 0 makes each suggestion predictable.
        vm.setPicker([](int) { return 0; });
        QVERIFY(!vm.needsFolder());
        vm.rescan();
        QTRY_VERIFY(!vm.loading());
        QCOMPARE(vm.totalCount(), 3);
        QCOMPARE(vm.countText(), u"3 puzzles \u00B7 0 done"_qs);
        // A suggestion is made silently after the first scan.
        QVERIFY(vm.card().contains(u"key"_qs));

        // The PDF-only entry refuses to play with its notice.
        QSignalSpy notices(&vm, &LibraryViewModel::notice);
        // A PDF-only entry yields an empty path and emits a notice instead.
        QCOMPARE(vm.playPath(u"Print"_qs), QString());
        QCOMPARE(notices.takeLast().at(0).toString(),
                 u"\u201CPrint\u201D is a PDF only, so it can be printed but not played."_qs);
        // Playing an entry also makes it the suggestion, as the next check shows.
        QVERIFY(vm.playPath(u"Other"_qs).endsWith(u"Other.puz"));
        QCOMPARE(vm.card().value(u"key"_qs).toString(), u"Other"_qs);

        // Mark Done with 0 stars, then Undo: back to the earlier state and suggested again.
        vm.setStars(u"Other"_qs, 4);
        QSignalSpy undo(&vm, &LibraryViewModel::undoNotice);
        // The undo notice names the next suggestion, so only its start is fixed.
        vm.markDone(0);
        QVERIFY(undo.takeLast().at(0).toString().startsWith(
            u"Marked \u201COther\u201D done. Up next: \u201C"));
        QVERIFY(m_env->settings->settings().completed.contains(u"Other"_qs));
        vm.undoMarkDone();
        QVERIFY(!m_env->settings->settings().completed.contains(u"Other"_qs));
        QCOMPARE(m_env->settings->ratingOf(u"Other"_qs), 4);
        QCOMPARE(vm.card().value(u"key"_qs).toString(), u"Other"_qs);

        // Filters narrow the rows.
        vm.setSearch(u"  daily   march "_qs);
        QCOMPARE(vm.rowCount(), 1);
        vm.setSearch(QString());
        // Only Other carries stars (4), so a filter of 3 leaves one row.
        vm.setRatingFilter(3);
        QCOMPARE(vm.rowCount(), 1);
        vm.setRatingFilter(0);

        // All done: Randomize keeps the card and says so.
        for (const char *k : {"2024-03-05 - Daily", "Other", "Print"})
            vm.setDone(QString::fromLatin1(k), true);
        vm.randomize(false);
        QCOMPARE(notices.takeLast().at(0).toString(),
                 u"Every puzzle is marked done. Nicely solved!"_qs);
        QCOMPARE(vm.countText(), u"3 puzzles \u00B7 3 done"_qs);

        // Deleting the suggested entry removes its file and rescans.
        vm.remove(u"Other"_qs);
        QTRY_COMPARE(vm.totalCount(), 2);
        QVERIFY(!QFile::exists(library.filePath(u"Other.puz"_qs)));
    }

    void starsAndDoneRedrawOneRow()
    {
        QTemporaryDir library;
        // Three entries, keyed A, B and C.
        for (const char *name : {"A", "B", "C"}) {
            QFile f(library.filePath(QString::fromLatin1(name) + u".puz"_qs));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(smallPuzzle(QString::fromLatin1(name)));
        }
        m_env->settings->update([&](tessarine::Settings &s) {
            s.libraryPath = library.path();
            // With completed entries shown, marking B done keeps its row in place.
            s.hideCompleted = false;
        });
        LibraryViewModel vm;
        vm.rescan();
        QTRY_VERIFY(!vm.loading());
        // The tester checks every signal the model emits from here on for consistency with its
        // rows.
        QAbstractItemModelTester tester(&vm);
        QSignalSpy resets(&vm, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&vm, &QAbstractItemModel::dataChanged);
        // The row is found by key because no sort order is assumed here.
        const int row = [&] {
            for (int r = 0; r < vm.rowCount(); ++r) {
                if (vm.data(vm.index(r), LibraryViewModel::KeyRole).toString() == u"B")
                    return r;
            }
            return -1;
        }();
        QVERIFY(row >= 0);
        vm.setStars(u"B"_qs, 3);
        vm.setDone(u"B"_qs, true);
        // A long list keeps its place: only B's row changed, nothing was reset.
        QCOMPARE(resets.size(), 0);
        // One dataChanged for the stars and one for the done mark, both on B's row.
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.at(0).at(0).toModelIndex().row(), row);
        QCOMPARE(vm.data(vm.index(row), LibraryViewModel::StarsRole).toInt(), 3);
        QVERIFY(vm.data(vm.index(row), LibraryViewModel::DoneRole).toBool());
        // When the change takes the row out of the filtered list, the list is rebuilt.
        vm.setDone(u"B"_qs, false);
        vm.setHideCompleted(true);
        resets.clear();
        vm.setDone(u"B"_qs, true);
        QCOMPARE(resets.size(), 1);
        // A and C remain after B is hidden.
        QCOMPARE(vm.rowCount(), 2);
        vm.setHideCompleted(false);
    }

    void failedSaveIsToldOnceAndRetried()
    {
        // A folder where the temporary file must go makes every save fail.
        const QString blocker = m_env->dir.filePath(u"settings.json.tmp"_qs);
        // A directory at that path means the temporary file can't be created, so writing fails.
        QVERIFY(QDir().mkpath(blocker));
        QSignalSpy failed(m_env->settings.get(), &AppSettings::saveFailed);
        m_env->settings->setStars(u"X"_qs, 2);
        m_env->settings->setDone(u"X"_qs, true);
        // Two failing saves produce only one signal: a run of failures is reported once.
        QCOMPARE(failed.size(), 1);
        QVERIFY(failed.at(0).at(0).toString().contains(u"settings.json.tmp"));
        // The changes stay in force while the file cannot be written.
        QCOMPARE(m_env->settings->ratingOf(u"X"_qs), 2);
        QVERIFY(m_env->settings->settings().completed.contains(u"X"_qs));

        // The next change saves everything once the folder is writable again.
        QVERIFY(QDir(blocker).removeRecursively());
        // Toggling the timer only forces a save; the reload below shows that the earlier rating
        // and done mark were written too.
        m_env->settings->setShowTimer(!m_env->settings->showTimer());
        QCOMPARE(failed.size(), 1);
        // Settings::load reads from disk, so these checks see what was actually saved.
        const Settings reloaded = Settings::load();
        QCOMPARE(reloaded.ratings.value(u"X"_qs), 2);
        QVERIFY(reloaded.completed.contains(u"X"_qs));

        // A new run of failures is told again.
        QVERIFY(QDir().mkpath(blocker));
        m_env->settings->setStars(u"X"_qs, 3);
        // After a successful save, the next failure is reported again.
        QCOMPARE(failed.size(), 2);
        QVERIFY(QDir(blocker).removeRecursively());
        // The blocker is gone and the rating is cleared, so later tests save normally.
        m_env->settings->setStars(u"X"_qs, 0);
    }

    void themeFollowsTheSettings()
    {
        // Each setThemeMode below that changes the mode is expected to emit changed once; the
        // count is checked after the first.
        QSignalSpy themed(m_env->theme.get(), &Theme::changed);
        m_env->settings->setThemeMode(u"dark"_qs);
        QVERIFY(m_env->theme->dark());
        QCOMPARE(m_env->theme->modeName(), u"dark"_qs);
        QCOMPARE(themed.size(), 1);
        // An unknown stored value reads as the system's choice.
        m_env->settings->setThemeMode(u"sepia"_qs);
        // An unknown stored value is kept as it is but reported as the system mode.
        QCOMPARE(m_env->theme->modeName(), u"system"_qs);
        m_env->settings->setThemeMode(u"light"_qs);
        QVERIFY(!m_env->theme->dark());
    }

    void suggestionCardKeepsItsHeight()
    {
        // A double-click on a list row changes the suggestion on the first click; the list below
        // the card must not move before the second.
        QQmlEngine engine;
        // The qrc:/ import path is where the Tessarine module is found.
        engine.addImportPath(u"qrc:/"_qs);
        QQmlComponent component(&engine);
        // The alias exposes the SuggestionCard to C++, which sets its card property directly.
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Tessarine\n"
                          "ApplicationWindow { width: 1000; height: 400; visible: true; property alias card: c\n"
                          " SuggestionCard { id: c; width: parent.width } }",
                          QUrl());
        std::unique_ptr<QObject> window(component.create());
        QVERIFY2(window, qPrintable(component.errorString()));
        auto *card = window->property("card").value<QQuickItem *>();
        const QString longText = QString(u"A very long line of words "_qs).repeated(20);
        // A short card, a card with every field filled with long text, and a mid-sized card with
        // progress.
        const QList<QVariantMap> cards {
            {{u"key"_qs, u"a"_qs}, {u"title"_qs, u"Short"_qs}, {u"playable"_qs, true}},
            {{u"key"_qs, u"b"_qs}, {u"title"_qs, longText}, {u"notes"_qs, longText},
             {u"byline"_qs, longText}, {u"restartable"_qs, true}, {u"done"_qs, true},
             {u"seconds"_qs, 65}, {u"status"_qs, u"1:05"_qs}, {u"size"_qs, u"15×15"_qs}},
            {{u"key"_qs, u"c"_qs}, {u"title"_qs, u"Mid"_qs}, {u"notes"_qs, u"One line."_qs},
             {u"progress"_qs, 0.4}, {u"status"_qs, u"40%"_qs}, {u"restartable"_qs, true}},
        };
        QList<qreal> heights;
        for (const QVariantMap &c : cards) {
            card->setProperty("card", c);
            // Layouts settle when the window is next polished.
            QVERIFY(QQuickTest::qWaitForPolish(card->window()));
            heights.append(card->implicitHeight());
            // Nothing is cut off to keep the height: the room fits two title and three note lines.
            for (const char *name : {"cardTitle", "cardNotes"}) {
                auto *label = card->findChild<QQuickItem *>(QString::fromLatin1(name));
                // The half-pixel margin absorbs rounding; a label shorter than its content would
                // be clipped.
                QVERIFY(label->height() + 0.5 >= label->property("contentHeight").toReal());
            }
        }
        // Every card takes the first card's height, so the list below the card stays in place when
        // the suggestion changes.
        QVERIFY(heights.first() >= 180);
        QCOMPARE(heights.at(1), heights.first());
        QCOMPARE(heights.at(2), heights.first());
    }

    void dateRangeAndPicker()
    {
        QTemporaryDir library;
        for (const char *name :
             {"2024-03-05 - Daily.puz", "2024-03-20 - Daily.puz", "Undated.puz"}) {
            QFile f(library.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(smallPuzzle());
        }
        m_env->settings->update([&](tessarine::Settings &s) { s.libraryPath = library.path(); });
        LibraryViewModel vm;
        vm.rescan();
        QTRY_COMPARE(vm.totalCount(), 3);
        // The earliest and latest dates come from the dated file names; the undated entry has no
        // part in them.
        QCOMPARE(vm.earliestDate(), u"2024-03-05"_qs);
        QCOMPARE(vm.latestDate(), u"2024-03-20"_qs);
        QCOMPARE(vm.dateChipText(), u"Any date"_qs);
        QVERIFY(vm.hasPuzzleOn(u"2024-03-20"_qs));
        QVERIFY(!vm.hasPuzzleOn(u"2024-03-19"_qs));

        // Ends in either order, kept within the entries' dates; undated entries drop out.
        vm.setDateRange(u"2024-04-30"_qs, u"2024-03-10"_qs);
        QCOMPARE(vm.dateChipText(), u"Mar 10, 2024 – Mar 20, 2024"_qs);
        QCOMPARE(vm.rowCount(), 1);
        vm.setDateRange(u"2024-01-01"_qs, u"2024-12-31"_qs);
        // The start is raised to the earliest entry's date; both dated entries match, and the
        // undated one stays out.
        QCOMPARE(vm.rangeFrom(), u"2024-03-05"_qs);
        QCOMPARE(vm.rowCount(), 2);
        // With an unreadable start, the rows stay at two, so the list isn't narrowed to the single
        // day of the end.
        vm.setDateRange(u"not a date"_qs, u"2024-03-05"_qs);
        QCOMPARE(vm.rowCount(), 2);
        vm.clearDateRange();
        QCOMPARE(vm.rowCount(), 3);
        QCOMPARE(vm.dateChipText(), u"Any date"_qs);

        // The picker: two clicks in reverse order make a range; Show applies it.
        QQmlEngine engine;
        engine.addImportPath(u"qrc:/"_qs);
        QQmlComponent component(&engine);
        component.setData(
            "import QtQuick\nimport QtQuick.Controls\nimport Tessarine\n"
            "ApplicationWindow { property alias picker: p\n DateRangePicker { id: p } }",
            QUrl());
        std::unique_ptr<QObject> window(component.create());
        QVERIFY2(window, qPrintable(component.errorString()));
        auto *picker = window->property("picker").value<QObject *>();
        // Q_ARG's type name must match the one QML sees for the view model pointer.
        QMetaObject::invokeMethod(picker, "openFor", Q_ARG(tessarine::LibraryViewModel *, &vm));
        // It starts on the whole span, showing the first month.
        QCOMPARE(picker->property("start").toString(), u"2024-03-05"_qs);
        QCOMPARE(picker->property("end").toString(), u"2024-03-20"_qs);
        // shownMonth counts from 0, so 2 is March; stepping back stops there.
        QCOMPARE(picker->property("shownMonth").toInt(), 2);
        QMetaObject::invokeMethod(picker, "step", Q_ARG(int, -1));
        QCOMPARE(picker->property("shownMonth").toInt(), 2); // no month before the first puzzle
        // The first click of a new pick sets one end and clears the other.
        QMetaObject::invokeMethod(picker, "choose", Q_ARG(QString, u"2024-03-18"_qs));
        QCOMPARE(picker->property("end").toString(), QString());
        // A second click earlier than the first becomes the start, and the first click becomes the
        // end.
        QMetaObject::invokeMethod(picker, "choose", Q_ARG(QString, u"2024-03-06"_qs));
        QCOMPARE(picker->property("start").toString(), u"2024-03-06"_qs);
        QCOMPARE(picker->property("end").toString(), u"2024-03-18"_qs);
        // accept hands the range to the view model; neither Mar 5 nor Mar 20 falls within Mar 6 to
        // 18, so no rows are left.
        QMetaObject::invokeMethod(picker, "accept");
        QCOMPARE(vm.dateChipText(), u"Mar 6, 2024 – Mar 18, 2024"_qs);
        QCOMPARE(vm.rowCount(), 0);
    }

    void restartClearsProgressAndDone()
    {
        QTemporaryDir library;
        QFile f(library.filePath(u"Daily.puz"_qs));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(smallPuzzle(u"Daily"_qs));
        f.close();
        m_env->settings->update([&](tessarine::Settings &s) { s.libraryPath = library.path(); });
        LibraryViewModel vm;
        vm.rescan();
        QTRY_COMPARE(vm.totalCount(), 1);
        const QModelIndex row = vm.index(0);
        QVERIFY(!vm.data(row, LibraryViewModel::RestartableRole).toBool());

        // A letter typed and saved makes the entry restartable and shows its progress.
        Game game(PuzFile::parse(smallPuzzle(u"Daily"_qs)));
        game.type(u"A"_qs);
        // The progress is saved outside the view model, so reloadSummaries is needed before its
        // rows show it.
        Progress::save(game, u"Daily"_qs);
        vm.setDone(u"Daily"_qs, true);
        vm.reloadSummaries();
        QVERIFY(vm.data(vm.index(0), LibraryViewModel::RestartableRole).toBool());
        QVERIFY(vm.data(vm.index(0), LibraryViewModel::ProgressRole).toDouble() > 0);

        QSignalSpy notices(&vm, &LibraryViewModel::notice);
        // restart clears the progress and the done mark and removes the progress file, as the
        // checks below confirm.
        vm.restart(u"Daily"_qs);
        QCOMPARE(notices.takeLast().at(0).toString(), u"Restarted \u201CDaily\u201D."_qs);
        QCOMPARE(vm.data(vm.index(0), LibraryViewModel::ProgressRole).toDouble(), 0.0);
        QVERIFY(!vm.data(vm.index(0), LibraryViewModel::DoneRole).toBool());
        QVERIFY(!m_env->settings->settings().completed.contains(u"Daily"_qs));
        QVERIFY(!QFile::exists(Progress::fileOf(game.puz().key())));
    }

    void scanFailureIsShown()
    {
        // A file where the folder should be cannot be listed.
        const QString file = m_env->write(u"not-a-folder"_qs, "x");
        m_env->settings->update([&](tessarine::Settings &s) { s.libraryPath = file; });
        LibraryViewModel vm;
        vm.rescan();
        QTRY_VERIFY(!vm.loading());
        QVERIFY2(vm.scanError().startsWith(u"Couldn't read the folder "_qs),
                 qPrintable(vm.scanError()));
        QCOMPARE(vm.totalCount(), 0);
    }

    void folderDialogRule()
    {
        QTemporaryDir dir;
        LibraryViewModel vm;
        // Trailing spaces are trimmed, the missing parents are created, and the result uses native
        // separators.
        const QString made = vm.useFolder(dir.filePath(u"new/nested"_qs) + u"  "_qs);
        QCOMPARE(made, QDir::toNativeSeparators(dir.filePath(u"new/nested"_qs)));
        QVERIFY(QFileInfo(made).isDir());
        // A blank path is refused with an empty result.
        QCOMPARE(vm.useFolder(u"   "_qs), QString());
        const QString file = dir.filePath(u"a-file"_qs);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // A folder can't be made beneath a file, so the result is empty.
        QCOMPARE(vm.useFolder(file + u"/below"_qs), QString());
    }
};

TESSARINE_UI_TEST_MAIN(TestLibrary)
#include "tst_library.moc"
