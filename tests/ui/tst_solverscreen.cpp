// The solver screen as a user drives it: real QML, offscreen, keys and clicks into a real game.

#include "core/game/game.h"
#include "core/game/progress.h"
#include "ui/game/solverviewmodel.h"
#include "uitest.h"

#include <QDirIterator>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace tessarine;

namespace {
// QTest types strings into widgets only; windows get one key at a time.
void typeInto(QWindow *window, const QString &text)
{
    // Each character becomes its own key click on the window, and the key code comes from the
    // character's Latin-1 value. Tests therefore only type plain ASCII letters, digits and
    // punctuation through this helper.
    for (const QChar ch : text)
        QTest::keyClick(window, ch.toLatin1());
}
} // namespace

// Each test builds a fresh SolverPage in its own offscreen window through openPage, then drives it
// with real key events or direct view-model calls. It checks the Game behind the page and the
// page's named QML items. cleanup tears the page down and resets the saved progress and the
// assists setting that tests change.
class TestSolverScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<UiTestEnvironment> m_env;
    // Parented to the test object, so it lives for the whole run and is shared by every page and
    // component the tests create.
    QQmlEngine *m_engine = nullptr;
    std::unique_ptr<QQuickWindow> m_window;
    // Owned here and deleted in closePage; it is not a QObject child of the window's content item.
    QQuickItem *m_page = nullptr;
    // Taken from the page's viewModel property and not owned; it is only valid while m_page
    // exists.
    SolverViewModel *m_vm = nullptr;

    // The width decides the layout: switchesLayoutAt720 relies on 719 being compact and 720 not. A
    // failing QVERIFY here returns only from this helper, but the failure is still recorded for
    // the calling test.
    void openPage(const QByteArray &puzzle, int width = 1000, const QString &name = u"small.puz"_qs)
    {
        // Lets one test open the page twice, as savesOnceAfterTypingStops does to reload saved
        // progress.
        closePage();
        QQmlComponent component(m_engine, QUrl(u"qrc:/Tessarine/game/SolverPage.qml"_qs));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(width, 700);
        m_page = qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{u"path"_qs, m_env->write(name, puzzle)}}));
        QVERIFY(m_page);
        // Without a visual parent in the window the page would neither be drawn nor receive the
        // key events the tests send to the window.
        m_page->setParentItem(m_window->contentItem());
        // The page is sized by hand because nothing anchors it to the content item; later tests
        // resize the page itself rather than the window.
        m_page->setSize(QSizeF(width, 700));
        m_window->show();
        // Key clicks and layout checks only mean something once the window is really shown and
        // laid out.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_vm = m_page->property("viewModel").value<SolverViewModel *>();
        // A page whose file failed to load has no usable game, and every helper below dereferences
        // the view model.
        QVERIFY(m_vm && m_vm->loaded());
    }

    // Safe to call with nothing open: deleting a null pointer does nothing. The page goes first,
    // and the cached view model pointer is cleared along with it.
    void closePage()
    {
        delete m_page;
        m_page = nullptr;
        m_vm = nullptr;
        m_window.reset();
    }

    // Finds a descendant by objectName anywhere under the page. It returns null when no object
    // matches, and many tests dereference the result at once, so a renamed QML item shows up as a
    // crash rather than a failed check.
    template<typename T = QQuickItem>
    T *child(const char *name) const
    {
        return m_page->findChild<T *>(QString::fromLatin1(name));
    }

    // Requires an open page; the game belongs to the view model.
    Game &game() const { return *m_vm->game(); }

private Q_SLOTS:
    void initTestCase()
    {
        m_env = std::make_unique<UiTestEnvironment>();
        m_engine = new QQmlEngine(this);
        // The Tessarine QML module is loaded from the compiled-in resources, so qrc:/ must be on
        // the import path.
        m_engine->addImportPath(u"qrc:/"_qs);
    }

    void cleanup()
    {
        closePage();
        // savesOnceAfterTypingStops leaves real progress for the small puzzle behind. Clearing it
        // here keeps letters from reappearing in the next test that opens the same puzzle.
        Progress::clear(PuzFile::parse(smallPuzzle()).key());
        // Several tests turn assists on in the shared settings; the others expect them off.
        m_env->settings->setAssistsEnabled(false);
    }

    void everyFileCompiles_data()
    {
        QTest::addColumn<QString>("file");
        // Every QML file compiled into the module, so a new screen cannot go unchecked.
        const QString root = u":/Tessarine/"_qs;
        QStringList files;
        QDirIterator it(root, {u"*.qml"_qs}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next().mid(root.size()).chopped(4));
        files.sort();
        // An empty module would otherwise yield no rows and pass silently. A row for a file that
        // cannot exist fails instead.
        if (files.isEmpty())
            QTest::newRow("no QML files found in the module") << u"missing"_qs;
        for (const QString &f : std::as_const(files))
            QTest::newRow(qPrintable(f)) << f;
    }

    void everyFileCompiles()
    {
        QFETCH(QString, file);
        // Rebuilds the full resource URL from the row's relative name.
        QQmlComponent component(m_engine, QUrl(u"qrc:/Tessarine/"_qs + file + u".qml"_qs));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    }

    // Each row: keys pressed on the screen, then the expected fill of the top row, the cursor, the
    // direction and pencil mode.
    void keys_data()
    {
        // Keys are sent in order to the window, as a user would press them.
        QTest::addColumn<QList<QKeyCombination>>("keys");
        // Three characters, one per top-row square: "." for empty, lower case for a pencilled
        // letter, upper case otherwise.
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<bool>("across");
        QTest::addColumn<bool>("pencil");
        using K = QKeyCombination;
        // Typed letters are stored in upper case and the cursor moves one square along the word.
        QTest::newRow("letters type and advance")
            << QList<K> {K(Qt::Key_X), K(Qt::Key_Y)} << u"XY."_qs << 2 << true << false;
        QTest::newRow("shift+letter types")
            << QList<K> {K(Qt::ShiftModifier, Qt::Key_A)} << u"A.."_qs << 1 << true << false;
        // Letters with Ctrl, Alt or Meta are ignored entirely: nothing is filled and the cursor
        // stays put.
        QTest::newRow("ctrl and alt letters do nothing")
            << QList<K> {K(Qt::ControlModifier, Qt::Key_C), K(Qt::AltModifier, Qt::Key_B),
                         K(Qt::MetaModifier, Qt::Key_B)}
            << u"..."_qs << 0 << true << false;
        // An arrow across the current direction only turns the cursor, so the square stays 0 and
        // the direction becomes down.
        QTest::newRow("arrow across the direction turns, then moves")
            << QList<K> {K(Qt::Key_Down)} << u"..."_qs << 0 << false << false;
        QTest::newRow("arrow along the direction moves")
            << QList<K> {K(Qt::Key_Right)} << u"..."_qs << 1 << true << false;
        // In the small puzzle the across word after the one at square 0 starts at square 6.
        QTest::newRow("tab goes to the next word")
            << QList<K> {K(Qt::Key_Tab)} << u"..."_qs << 6 << true << false;
        // Going back from the first across word wraps to the down words, landing on the one at
        // square 2.
        QTest::newRow("shift+tab goes back")
            << QList<K> {K(Qt::ShiftModifier, Qt::Key_Backtab)} << u"..."_qs << 2 << false << false;
        QTest::newRow("enter goes to the next word")
            << QList<K> {K(Qt::Key_Return)} << u"..."_qs << 6 << true << false;
        // Space changes direction without moving the cursor.
        QTest::newRow("space switches direction")
            << QList<K> {K(Qt::Key_Space)} << u"..."_qs << 0 << false << false;
        // X fills square 0 and moves to 1. The first backspace clears square 0 and steps back, and
        // the second, already at square 0, has nothing behind it.
        QTest::newRow("backspace clears behind")
            << QList<K> {K(Qt::Key_X), K(Qt::Key_Backspace), K(Qt::Key_Backspace)} << u"..."_qs << 0
            << true << false;
        // Left returns to the filled square, and Delete empties it without moving.
        QTest::newRow("delete clears in place")
            << QList<K> {K(Qt::Key_X), K(Qt::Key_Left), K(Qt::Key_Delete)} << u"..."_qs << 0 << true
            << false;
        // Once pencil mode is on, the next letter is stored as a pencilled entry, shown here in
        // lower case.
        QTest::newRow("full stop toggles pencil")
            << QList<K> {K(Qt::Key_Period), K(Qt::Key_Q)} << u"q.."_qs << 1 << true << true;
        // The keypad's decimal key counts as the same full stop.
        QTest::newRow("keypad decimal toggles pencil")
            << QList<K> {K(Qt::KeypadModifier, Qt::Key_Period)} << u"..."_qs << 0 << true << true;
    }

    void keys()
    {
        QFETCH(QList<QKeyCombination>, keys);
        QFETCH(QString, row);
        QFETCH(int, cursor);
        QFETCH(bool, across);
        QFETCH(bool, pencil);
        openPage(smallPuzzle());
        // Each combination is clicked with its own modifiers, so Shift+Tab arrives as a Backtab
        // with Shift held.
        for (const QKeyCombination k : keys)
            QTest::keyClick(m_window.get(), k.key(), k.keyboardModifiers());
        QString shown;
        for (int i = 0; i < 3; ++i) {
            const QString f = game().fill().at(i);
            // Pencilled squares are lower-cased so that one string holds both the letter and its
            // pencil state; for example, a pencilled Q in square 0 gives "q..".
            shown += f.isEmpty() ? u"."_qs : (game().pencil().at(i) ? f.toLower() : f);
        }
        QCOMPARE(shown, row);
        QCOMPARE(game().cursor(), cursor);
        QCOMPARE(game().across(), across);
        QCOMPARE(game().pencilMode(), pencil);
    }

    void heldFullStopTogglesOnce()
    {
        openPage(smallPuzzle());
        // The last argument marks a press as held; only the first, non-held full stop toggles
        // pencil mode, so two more held presses leave it on.
        QVERIFY(m_vm->handleKey(Qt::Key_Period, u"."_qs, 0, false));
        QVERIFY(m_vm->handleKey(Qt::Key_Period, u"."_qs, 0, true));
        QVERIFY(m_vm->handleKey(Qt::Key_Period, u"."_qs, 0, true));
        QCOMPARE(game().pencilMode(), true);
        // A held letter types again and again; an accented letter is not handled at all.
        QVERIFY(m_vm->handleKey(Qt::Key_A, u"a"_qs, 0, true));
        // Unlike the full stop, a held letter types every time: two presses fill squares 0 and 1
        // and leave the cursor at 2.
        QVERIFY(m_vm->handleKey(Qt::Key_A, u"a"_qs, 0, true));
        QCOMPARE(game().cursor(), 2);
        // A letter outside the accepted set is reported as not handled, so the key falls through
        // to the rest of the UI and square 2 stays empty.
        QVERIFY(!m_vm->handleKey(Qt::Key_Eacute, u"\u00E9"_qs, 0, false));
        QCOMPARE(game().fill().at(2), QString());
    }

    void escapeOpensRebusAndFilterHolds()
    {
        openPage(smallPuzzle());
        // Escape opens the rebus entry, which takes the focus from the grid.
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        auto *field = child("rebusField");
        QVERIFY(field);
        QTRY_VERIFY(field->hasActiveFocus());
        // Arrows typed into the dialog do not reach the grid.
        QTest::keyClick(m_window.get(), Qt::Key_Right);
        QCOMPARE(game().cursor(), 0);
        // The field filters as the user types, so the dash and the exclamation mark never appear
        // in it.
        typeInto(m_window.get(), u"ab-cd!"_qs);
        QCOMPARE(field->property("text").toString(), u"abcd"_qs);
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        // Return commits the rebus to the cursor's square in upper case and advances the cursor,
        // as a single letter would.
        QCOMPARE(game().fill().at(0), u"ABCD"_qs);
        QCOMPARE(game().cursor(), 1);
        // Focus goes back to the grid's key handler, or the next keys would be lost.
        QTRY_VERIFY(child("solverKeys")->hasActiveFocus());
    }

    void rebusFilter_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("kept");
        // Only letters and digits survive; spaces are dropped as well (see the digits row), and
        // case is kept.
        QTest::newRow("punctuation dropped") << u"ab-cd!"_qs << u"abcd"_qs;
        // At most ten characters are kept, and the rest are cut from the end.
        QTest::newRow("ten at most") << u"ABCDEFGHIJK"_qs << u"ABCDEFGHIJ"_qs;
        // Accented letters are removed rather than replaced, so only the plain t remains.
        QTest::newRow("accents dropped") << u"\u00E9t\u00E9"_qs << u"t"_qs;
        QTest::newRow("digits kept") << u"4 2"_qs << u"42"_qs;
    }

    void rebusFilter()
    {
        QFETCH(QString, input);
        QFETCH(QString, kept);
        QCOMPARE(SolverViewModel::rebusFilter(input), kept);
    }

    void switchesLayoutAt720()
    {
        // 719 is the widest compact width; the switch happens at 720.
        openPage(smallPuzzle(), 719);
        QVERIFY(m_page->property("compact").toBool());
        QVERIFY(child("cluesButton")->isVisible());
        QVERIFY(!child("progressChip")->isVisible());
        // The side panel collapses with an animation, so its width is polled until it reaches 0.
        QTRY_COMPARE(child("sidePanel")->width(), 0.0);
        // The grid keeps its zoom and position across the switch.
        auto *grid = child("gridView");
        // Zooming in unfits the grid, and the scale is read only after the animation ends, so the
        // value compared later is final.
        QMetaObject::invokeMethod(grid, "zoom", Q_ARG(double, 2.0));
        QTRY_VERIFY(!grid->property("fitted").toBool());
        QTRY_VERIFY(!grid->property("animating").toBool());
        const double zoomed = grid->property("viewScale").toDouble();
        // Resizing the page alone, not the window, is enough to switch the layout.
        m_page->setWidth(720);
        QVERIFY(!m_page->property("compact").toBool());
        QVERIFY(!child("cluesButton")->isVisible());
        QVERIFY(child("progressChip")->isVisible());
        // The side panel slides back in at its full width of 360.
        QTRY_COMPARE(child("sidePanel")->width(), 360.0);
        // The grid's scale must survive the switch exactly, rather than being refitted.
        QCOMPARE(grid->property("viewScale").toDouble(), zoomed);
    }

    void assistsFollowTheSetting()
    {
        openPage(smallPuzzle());
        // With assists off, which cleanup guarantees, the check and reveal buttons are hidden.
        QVERIFY(!child("checkButton")->isVisible());
        m_env->settings->setAssistsEnabled(true);
        // No QTRY here: the buttons follow the setting at once.
        QVERIFY(child("checkButton")->isVisible());
        QVERIFY(child("revealButton")->isVisible());
        m_env->settings->setAutocheck(true);
        QVERIFY(game().autocheck());
        m_env->settings->setAssistsEnabled(false);
        // Turning assists off also switches the game's autocheck off, even though the autocheck
        // setting itself was set.
        QVERIFY(!game().autocheck());
        QVERIFY(!child("checkButton")->isVisible());
    }

    // The switch asks first; answering "Turn on" turns assists on, anything else leaves them off.
    void assistsSwitchAsksFirst()
    {
        openPage(smallPuzzle());
        auto *sheet = m_page->findChild<QObject *>(u"settingsSheet"_qs);
        QVERIFY(sheet);
        QMetaObject::invokeMethod(sheet, "open");
        // The sheet opens with an animation, so its items are looked up only once it reports being
        // opened.
        QTRY_VERIFY(sheet->property("opened").toBool());
        auto *assists = m_page->findChild<QQuickItem *>(u"assistsSwitch"_qs);
        QVERIFY(assists);
        // The switch exposes its actual toggle control through a property; that control is what
        // takes focus and the Space key.
        auto *toggle = assists->property("toggle").value<QQuickItem *>();
        // By keyboard, as the switch may sit below the sheet's fold.
        const auto clickSwitch = [&] {
            toggle->forceActiveFocus();
            QTest::keyClick(m_window.get(), Qt::Key_Space);
        };
        auto *question = sheet->property("assistsQuestion").value<QObject *>();
        QVERIFY(question);

        clickSwitch();
        QTRY_VERIFY(question->property("opened").toBool());
        // While the question is open, the toggle stays unchecked; it does not flip ahead of the
        // answer.
        QVERIFY(!toggle->property("checked").toBool());
        // Rejecting must leave both the setting and the toggle off.
        QMetaObject::invokeMethod(question, "reject");
        QTRY_VERIFY(!question->property("visible").toBool());
        QVERIFY(!m_env->settings->assistsEnabled());
        QVERIFY(!toggle->property("checked").toBool());

        clickSwitch();
        QTRY_VERIFY(question->property("opened").toBool());
        // invokeMethod's result is verified, so a missing accept method fails the test rather than
        // timing out below.
        QVERIFY(QMetaObject::invokeMethod(question, "accept"));
        QTRY_VERIFY(m_env->settings->assistsEnabled());
        QTRY_VERIFY(toggle->property("checked").toBool());
        QTRY_VERIFY(child("checkButton")->isVisible());
    }

    void nameIsStoredWhenEditingEnds()
    {
        // A stored name is set before the page opens, so the field starts with it.
        m_env->settings->update([](tessarine::Settings &s) { s.playerName = u"Ann"_qs; });
        openPage(smallPuzzle());
        auto *sheet = m_page->findChild<QObject *>(u"settingsSheet"_qs);
        QVERIFY(sheet);
        QMetaObject::invokeMethod(sheet, "open");
        QTRY_VERIFY(sheet->property("opened").toBool());
        auto *name = m_page->findChild<QQuickItem *>(u"nameField"_qs);
        QVERIFY(name);
        name->forceActiveFocus();
        QTRY_VERIFY(name->hasActiveFocus());
        // Ctrl+A selects the existing text, so the typed letters replace it instead of being
        // appended.
        QTest::keyClick(m_window.get(), Qt::Key_A, Qt::ControlModifier);
        for (const char c : {'Z', 'e', 'd'})
            QTest::keyClick(m_window.get(), c);
        QCOMPARE(name->property("text").toString(), u"Zed"_qs);
        // Not stored keystroke by keystroke...
        QCOMPARE(m_env->settings->playerName(), u"Ann"_qs);
        // ...but once editing ends.
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        // Return ends editing, and only then is the name written to the settings.
        QTRY_COMPARE(m_env->settings->playerName(), u"Zed"_qs);
    }

    // No square of a fitted grid lies under the zoom buttons, whatever the window's shape.
    void zoomButtonsCoverNoSquare_data()
    {
        QTest::addColumn<int>("width");
        // 1000 wide shows the side panel, and 600 is compact.
        QTest::newRow("wide") << 1000;
        QTest::newRow("compact") << 600;
    }
    void zoomButtonsCoverNoSquare()
    {
        QFETCH(int, width);
        openPage(smallPuzzle(), width);
        auto *grid = child("gridView");
        // The layout settles first: the clue panel slides in beside the grid on a wide window.
        if (width >= 1000)
            QTRY_COMPARE(child("sidePanel")->width(), 360.0);
        auto *zoom = child("zoomControls");
        QVERIFY(zoom && zoom->isVisible());
        // The first square under the buttons, or -1.
        const auto covered = [grid, zoom] {
            // The buttons' bounds are mapped into the grid's coordinates, because cellAt takes
            // grid-local points.
            const QRectF box = zoom->mapRectToItem(grid, zoom->boundingRect());
            // The box is sampled every 4 pixels in both directions, including its edges; the first
            // point that lands on a square ends the search.
            for (double x = box.left(); x <= box.right(); x += 4) {
                for (double y = box.top(); y <= box.bottom(); y += 4) {
                    int cell = -1;
                    // cell stays -1 when the point is on no square, or if the call fails.
                    QMetaObject::invokeMethod(grid, "cellAt", Q_RETURN_ARG(int, cell),
                                              Q_ARG(QPointF, QPointF(x, y)));
                    if (cell >= 0)
                        return cell;
                }
            }
            return -1;
        };
        // A resize re-fits the grid on a later turn of the event loop, so the settled layout
        // is what counts.
        QTRY_VERIFY2(grid->property("fitted").toBool() && !grid->property("animating").toBool()
                         && covered() < 0,
                     qPrintable(u"square %1 under the zoom buttons"_qs.arg(covered())));
    }

    void checkAnnouncesCount()
    {
        openPage(smallPuzzle());
        // Toasts are collected from here on, and takeLast reads the newest one after each check.
        QSignalSpy toasts(m_vm, &SolverViewModel::toast);
        m_vm->check(SolverViewModel::SquareScope);
        // Checking an empty square reports nothing wrong.
        QCOMPARE(toasts.takeLast().at(0).toString(), u"Everything checked is correct."_qs);
        // Fills squares 0 and 1 with X and B; the first across answer starts with A, B (see
        // solvingAsksForARating), so exactly one letter is wrong.
        typeInto(m_window.get(), u"xb"_qs);
        m_vm->check(SolverViewModel::WordScope);
        QCOMPARE(toasts.takeLast().at(0).toString(), u"1 wrong letter marked."_qs);
        // selectCell moves the cursor back to square 0 without typing, so the next letters
        // overwrite the word from its start.
        game().selectCell(0);
        typeInto(m_window.get(), u"xyz"_qs);
        m_vm->check(SolverViewModel::WordScope);
        QCOMPARE(toasts.takeLast().at(0).toString(), u"2 wrong letters marked."_qs);
    }

    void keepSolvingRevealsNothing()
    {
        openPage(smallPuzzle());
        m_env->settings->setAssistsEnabled(true);
        // Asks the page for an assist with these arguments while assists are on, which opens the
        // reveal confirmation instead of acting at once.
        QMetaObject::invokeMethod(m_page, "assist", Q_ARG(bool, true), Q_ARG(int, 2));
        auto *dialog = m_page->findChild<QObject *>(u"revealConfirm"_qs);
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        // Rejecting the confirmation must fill nothing and must return the keyboard focus to the
        // grid.
        QMetaObject::invokeMethod(dialog, "reject");
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QCOMPARE(game().filledCount(), 0);
        QTRY_VERIFY(child("solverKeys")->hasActiveFocus());
    }

    void savesOnceAfterTypingStops()
    {
        openPage(smallPuzzle());
        QSignalSpy saves(m_vm, &SolverViewModel::saved);
        typeInto(m_window.get(), u"abc"_qs);
        // Saving waits for typing to stop, so no save has happened right after the keys.
        QCOMPARE(saves.count(), 0);
        QTRY_COMPARE(saves.count(), 1);
        // A second save would appear within this wait if the delay restarted on its own.
        QTest::qWait(1000); // one save per pause, however long the pause
        QCOMPARE(saves.count(), 1);
        // The progress file is named after the puzzle's key; cleanup removes it again.
        QVERIFY(QFile::exists(Progress::fileOf(game().puz().key())));
        // Reopening the file finds the letters again.
        openPage(smallPuzzle());
        // The reopened page reads the saved progress: the typed 'a' comes back as the stored
        // upper-case A.
        QCOMPARE(game().fill().at(0), u"A"_qs);
    }

    void solvingAsksForARating()
    {
        // The file name gives the puzzle's title, "Small", from the part after " - ", and the date
        // label checked at the end from the leading date.
        openPage(smallPuzzle(), 1000, u"2024-03-05 - Small.puz"_qs);
        QSignalSpy solvedDialog(m_vm, &SolverViewModel::solvedDialogRequested);
        typeInto(m_window.get(), u"abc"_qs);
        // Squares 0-2 and 6-8 hold the two full across words, and 3 and 5 are the remaining
        // squares; the last letter, typed into square 5, completes the grid.
        game().selectCell(6);
        typeInto(m_window.get(), u"ghi"_qs);
        game().selectCell(3);
        typeInto(m_window.get(), u"d"_qs);
        game().selectCell(5);
        // Nothing is announced before the grid is complete.
        QVERIFY(solvedDialog.isEmpty());
        typeInto(m_window.get(), u"f"_qs);
        // The request comes synchronously with the completing letter, and only once.
        QCOMPARE(solvedDialog.count(), 1);
        QCOMPARE(solvedDialog.at(0).at(0).toString(), u"Solved!"_qs);
        QVERIFY(solvedDialog.at(0).at(1).toString().startsWith(
            u"You finished \u201CSmall\u201D in 0:"));
        QCOMPARE(m_vm->progressText(), u"Solved"_qs);
        // Solving stops the clock.
        QVERIFY(!game().clockRunning());
        auto *dialog = m_page->findChild<QObject *>(u"solvedDialog"_qs);
        QTRY_VERIFY(dialog->property("opened").toBool());
        // A close policy of 0 means neither a press outside the dialog nor Escape closes it; the
        // user has to answer.
        QCOMPARE(dialog->property("closePolicy").toInt(), 0); // cannot be dismissed beside it
        // Setting the dialog's value stands in for choosing a rating; accept stores it.
        dialog->setProperty("value", 4);
        QMetaObject::invokeMethod(dialog, "accept");
        // The rating and the completed mark are both stored under the file name without its
        // extension.
        QCOMPARE(m_env->settings->ratingOf(u"2024-03-05 - Small"_qs), 4);
        QVERIFY(m_env->settings->settings().completed.contains(u"2024-03-05 - Small"_qs));
        QCOMPARE(m_vm->dateLabel(), u"Tuesday, March 5, 2024"_qs);
    }

    void unreadableFileFails()
    {
        QQmlComponent component(m_engine, QUrl(u"qrc:/Tessarine/game/SolverPage.qml"_qs));
        // No window and no openPage: only the component's failure signal is checked, and the
        // unique_ptr deletes the page afterwards.
        std::unique_ptr<QObject> page(component.createWithInitialProperties(
            {{u"path"_qs, m_env->write(u"bad.puz"_qs, "not a puzzle")}}));
        // The signal is declared in QML, so the string-based SIGNAL form is used.
        QSignalSpy failed(page.get(), SIGNAL(failed(QString)));
        // The failure arrives after creation, not during it, so the spy is polled.
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), u"Not an Across Lite .puz file"_qs);
    }
};

TESSARINE_UI_TEST_MAIN(TestSolverScreen)
#include "tst_solverscreen.moc"
