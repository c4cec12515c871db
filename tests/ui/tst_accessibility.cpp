// What assistive technology finds on every screen of the real Main.qml: each control's role and
// name, the grid's spoken texts and the events that carry them, and the Tab order.

#include "uitest.h"

#include "core/settings/settings.h"
#include "ui/game/solverviewmodel.h"

#include <QAccessible>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>

using namespace tessarine;
using namespace Qt::StringLiterals;

namespace {

/// Roles a user acts on or lands in; each needs a name.
bool isControl(QAccessible::Role role)
{
    // Dialog is on the list, so every open dialog needs a name as well.
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::MenuItem:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Dialog:
        return true;
    default:
        return false;
    }
}

// One shown accessible object. iface comes from Qt's accessibility cache and is not deleted here.
struct Found
{
    QAccessible::Role role;
    QString name;
    QAccessibleInterface *iface;
};

/// Every shown accessible object under the window, in tree order.
QList<Found> shownObjects(QQuickWindow *window)
{
    // Walks depth-first, recording a parent before its children. A null, invalid or invisible
    // object is skipped together with everything below it.
    QList<Found> found;
    std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *iface) {
        if (!iface || !iface->isValid() || iface->state().invisible)
            return;
        found.append({iface->role(), iface->text(QAccessible::Name), iface});
        for (int i = 0; i < iface->childCount(); ++i)
            walk(iface->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(window));
    return found;
}

QString roleName(QAccessible::Role role)
{
    // The enum key of the role, such as "Button" or "EditableText", which is the form the expected
    // strings use.
    return QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(role));
}

/// Presses the shown, enabled control of that name the way a keyboard user does: focus on it,
/// then Space. A control of our own takes its accessible press action.
bool press(QQuickWindow *window, const QString &name)
{
    // Waits (qWaitFor's default timeout) for the first shown, enabled control with exactly this
    // name, in tree order. It returns false if none appears, or if the control is neither a button
    // nor has an action interface.
    QAccessibleInterface *target = nullptr;
    (void)QTest::qWaitFor([&] {
        for (const Found &f : shownObjects(window)) {
            if (isControl(f.role) && f.name == name && !f.iface->state().disabled) {
                target = f.iface;
                return true;
            }
        }
        return false;
    });
    if (!target)
        return false;
    auto *item = qobject_cast<QQuickItem *>(target->object());
    // Buttons are pressed the way a keyboard user does it, with focus by Tab reason and then
    // Space; anything else goes through the accessible press action.
    if (item && item->inherits("QQuickAbstractButton")) {
        item->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Space);
    } else if (target->actionInterface()) {
        target->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    } else {
        return false;
    }
    QTest::qWait(300); // what it opens finishes opening
    return true;
}

/// Main.qml in `engine`, then each control of `path` pressed in turn; null when a step fails,
/// with the reason in `failure`.
QQuickWindow *openThrough(QQmlApplicationEngine &engine, const QStringList &path, QString &failure)
{
    // Starts Main.qml and presses each name in path in order. Each press waits for its control, so
    // a later name can be on a screen that an earlier press opened.
    QQuickWindow *window = startMainWindow(engine);
    if (!window) {
        failure = u"the window did not open"_s;
        return nullptr;
    }
    for (const QString &name : path) {
        if (!press(window, name)) {
            failure = u"nothing named "_s + name;
            return nullptr;
        }
    }
    return window;
}

/// "Role: name" of every object shown, in tree order.
QStringList described(QQuickWindow *window)
{
    // The same "Role: name" strings the data rows list under "expected".
    QStringList shown;
    for (const Found &f : shownObjects(window))
        shown.append(roleName(f.role) + u": "_s + f.name);
    return shown;
}

/// Key presses for each character, as typed.
void typeKeys(QQuickWindow *window, const QString &text)
{
    // Each character goes through toLatin1, so only Latin-1 text types as intended.
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

} // namespace

// Runs against the real Main.qml with a library of one dated puzzle. Each test opens its screen
// through named controls and reads what QAccessible exposes.
class TestAccessibility : public QObject
{
    Q_OBJECT

    std::unique_ptr<UiTestEnvironment> m_env;
    // The library folder. It lives as long as the test object, so every test sees the same single
    // puzzle.
    QTemporaryDir m_library;

private Q_SLOTS:
    void initTestCase()
    {
        // The bridge to the accessibility bus comes up once its connection is made.
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 20'000);
        // The environment is created only once the accessibility bridge is active.
        m_env = std::make_unique<UiTestEnvironment>();
        // Dated, so that the date filter has something to pick from.
        QFile f(m_library.filePath(u"2024-03-09 Small.puz"_s));
        // The date in the file name is what puts "March 9, 2024" into the date picker and "Mar 9,
        // 2024" into the library row's name.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(smallPuzzle(u"Small"_s)) > 0);
        f.close();
        // Names the library folder, turns assists on, and sets the player name to Reader.
        m_env->settings->update([&](Settings &s) {
            s.libraryPath = m_library.path();
            s.assistsEnabled = true;
            s.playerName = u"Reader"_s;
        });
    }

    // Each test starts from an unplayed puzzle: screens differ once it has progress.
    void init()
    {
        // Deletes all progress so each test starts from an unplayed puzzle. removeRecursively also
        // returns true when the folder is already gone.
        QVERIFY(QDir(Settings::progressFolder()).removeRecursively());
        // Switched off again before each test, because the "on-screen keyboard" row turns it on.
        m_env->settings->update([](Settings &s) { s.onScreenKeyboardChoice = false; });
    }

    // Each screen and dialog, reached by pressing named controls from the first screen: every
    // control shown has a name, and the ones listed are there with their roles.
    void everyControlIsNamed_data()
    {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QStringList>("expected"); // "Role: name"
        // Shared prefixes: one press reaches the library, and a second reaches the solver.
        const QStringList library {u"Play now"_s};
        const QStringList solver {u"Play now"_s, u"Play"_s};
        QTest::newRow("first screen")
            << QStringList()
            << QStringList {u"Button: Play now"_s, u"EditableText: Your name"_s,
                            u"Button: Random name"_s, u"Button: About Tessarine"_s};
        QTest::newRow("library") << library
                                 << QStringList {u"Button: Join game"_s, u"Button: Add puzzles"_s,
                                                 u"EditableText: Search"_s, u"Button: Play"_s,
                                                 u"CheckBox: Hide completed"_s};
        QTest::newRow("add puzzles")
            << library + QStringList {u"Add puzzles"_s}
            << QStringList {u"Button: Choose files\u2026"_s, u"Button: Cancel"_s};
        QTest::newRow("join") << library + QStringList {u"Join game"_s}
                              << QStringList {u"Button: Cancel"_s};
        QTest::newRow("dates") << library + QStringList {u"Any date"_s}
                               << QStringList {u"Button: Previous month"_s, u"Button: Show"_s,
                                               u"Button: March 9, 2024"_s};
        QTest::newRow("library folder")
            << library + QStringList {u"Library folder"_s}
            << QStringList {u"Button: Browse\u2026"_s, u"Button: Use this folder"_s};
        QTest::newRow("sources") << library + QStringList {u"Sources"_s}
                                 << QStringList {u"Button: Add a feed"_s};
        QTest::newRow("add a feed") << library + QStringList {u"Sources"_s, u"Add a feed"_s}
                                    << QStringList {u"EditableText: Feed address"_s};
        QTest::newRow("about") << QStringList {u"About Tessarine"_s}
                               << QStringList {u"PageTab: About Tessarine"_s};
        QTest::newRow("solver") << solver
                                << QStringList {u"Button: Back to library"_s, u"Button: Check"_s,
                                                u"Button: Reveal"_s, u"Button: Pencil"_s,
                                                u"Button: Rebus"_s};
        QTest::newRow("check menu")
            << solver + QStringList {u"Check"_s} << QStringList {u"MenuItem: Check word"_s};
        QTest::newRow("how to play")
            << solver + QStringList {u"How to play: clues, Pencil and Rebus"_s}
            << QStringList {u"Dialog: How to play"_s, u"Button: Got it"_s};
        QTest::newRow("puzzle info")
            << solver + QStringList {u"Puzzle info"_s} << QStringList {u"Dialog: Small"_s};
        QTest::newRow("settings") << solver + QStringList {u"Settings"_s}
                                  << QStringList {u"RadioButton: Teal player colour"_s,
                                                  u"RadioButton: Dark look"_s,
                                                  u"CheckBox: Skip filled squares"_s};
        QTest::newRow("rebus") << solver + QStringList {u"Rebus"_s}
                               << QStringList {u"EditableText: Letters for this square"_s};
        QTest::newRow("reveal menu")
            << solver + QStringList {u"Reveal"_s} << QStringList {u"MenuItem: Reveal puzzle"_s};
        QTest::newRow("on-screen keyboard")
            << solver + QStringList {u"Settings"_s, u"On-screen keyboard"_s}
            << QStringList {u"Button: Q"_s, u"Button: REBUS"_s, u"Button: Backspace"_s};
        QTest::newRow("players") << solver + QStringList {u"Players: 1"_s}
                                 << QStringList {u"Dialog: Players"_s};
        QTest::newRow("tv") << solver + QStringList {u"Show on a TV"_s}
                            << QStringList {u"Dialog: Show on a TV"_s};
    }

    // Fails if any shown control has an empty or blank name, and if any expected "Role: name" is
    // missing.
    void everyControlIsNamed()
    {
        QFETCH(QStringList, path);
        QFETCH(QStringList, expected);
        QQmlApplicationEngine engine;
        QString failure;
        QQuickWindow *window = openThrough(engine, path, failure);
        QVERIFY2(window, qPrintable(failure));
        // The screen or dialog has opened once everything it must show is there.
        (void)QTest::qWaitFor([&] {
            const QStringList shown = described(window);
            return std::all_of(expected.cbegin(), expected.cend(),
                               [&](const QString &item) { return shown.contains(item); });
        });

        QStringList shown;
        QStringList unnamed;
        for (const Found &f : shownObjects(window)) {
            if (isControl(f.role) && f.name.trimmed().isEmpty())
                unnamed.append(roleName(f.role) + u" after "_s + shown.value(shown.size() - 1));
            shown.append(roleName(f.role) + u": "_s + f.name);
        }
        QVERIFY2(unnamed.isEmpty(),
                 qPrintable(u"unnamed: "_s + unnamed.join(u", "_s) + u"\nshown: "_s
                            + shown.join(u"; "_s)));
        for (const QString &item : expected)
            QVERIFY2(shown.contains(item),
                     qPrintable(item + u" is missing; shown: "_s + shown.join(u"; "_s)));
    }

    // From a screen's first control, Tab visits every control shown, in reading order, and comes
    // back round; Shift+Tab walks the same way back.
    void tabOrder_data()
    {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("first screen")
            << QStringList()
            << QStringList {u"Your name"_s, u"Random name"_s, u"Play now"_s, u"About Tessarine"_s};
        QTest::newRow("library") << QStringList {
            u"Play now"_s} << QStringList {u"Join game"_s,      u"Add puzzles"_s,
                                           u"Sources"_s,        u"Library folder"_s,
                                           u"Rescan"_s,         u"About"_s,
                                           u"Complete"_s,       u"Play"_s,
                                           u"Print\u2026"_s,    u"Mark Done"_s,
                                           u"Randomize"_s,      u"Search"_s,
                                           u"Any date"_s,       u"Any rating"_s,
                                           u"Hide completed"_s, u"Small, Mar 9, 2024, Ann, 0%"_s,
                                           u"About Tessarine"_s};
    }

    // Checks the set of Tab stops first, then walks all of them forward and back, expecting to
    // arrive where the walk started.
    void tabOrder()
    {
        QFETCH(QStringList, path);
        QFETCH(QStringList, order);
        QQmlApplicationEngine engine;
        QString failure;
        QQuickWindow *window = openThrough(engine, path, failure);
        QVERIFY2(window, qPrintable(failure));

        // The accessible name of whatever item has active focus, or empty if there is none.
        const auto focusedName = [window] {
            QQuickItem *item = window->activeFocusItem();
            QAccessibleInterface *iface =
                item ? QAccessible::queryAccessibleInterface(item) : nullptr;
            return iface ? iface->text(QAccessible::Name) : QString();
        };
        // Every Tab stop shown is in the expected order, and nothing else is (waited for while
        // the screen finishes opening).
        const auto tabStops = [window] {
            // Only items that take focus on Tab and are enabled count as stops. A list counts
            // under the name of its current row.
            QSet<QString> stops;
            for (const Found &f : shownObjects(window)) {
                auto *item = qobject_cast<QQuickItem *>(f.iface->object());
                if (!item || !item->activeFocusOnTab() || !item->isEnabled())
                    continue;
                // A list is entered at its current row, which is what is heard.
                auto *row = f.role == QAccessible::List
                    ? item->property("currentItem").value<QQuickItem *>()
                    : nullptr;
                QAccessibleInterface *rowIface =
                    row ? QAccessible::queryAccessibleInterface(row) : nullptr;
                stops.insert(rowIface ? rowIface->text(QAccessible::Name) : f.name);
            }
            return stops;
        };
        // Compared as sets, so this only waits (up to 10 s) for the right stops to appear; their
        // order is checked by the walk below.
        QTRY_COMPARE_WITH_TIMEOUT(tabStops(), QSet<QString>(order.cbegin(), order.cend()), 10'000);

        // The walk starts at the first stop, found by Tab from wherever the focus is.
        for (int i = 0; i < 60 && focusedName() != order.first(); ++i)
            QTest::keyClick(window, Qt::Key_Tab);
        // At most 60 Tabs are spent reaching the first stop.
        QCOMPARE(focusedName(), order.first());
        QStringList forward {focusedName()};
        for (int i = 0; i < order.size(); ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            forward.append(focusedName());
        }
        // order.size() Tabs come back round. On the first screen, four stops give Your name,
        // Random name, Play now, About Tessarine, Your name.
        QCOMPARE(forward, order + QStringList {order.first()});
        QStringList backward {focusedName()};
        for (int i = 0; i < order.size(); ++i) {
            QTest::keyClick(window, Qt::Key_Backtab);
            backward.append(focusedName());
        }
        QStringList reversed(order.crbegin(), order.crend());
        // Shift+Tab from the first stop goes to the last one first, for example Your name, About
        // Tessarine, Play now, Random name, Your name.
        QCOMPARE(backward, QStringList {order.first()} + reversed);
    }

    // The grid is the focused object; its name is what was last said, and each change reaches
    // assistive technology as a name-changed event, a repeat included.
    void gridSpeaks()
    {
        // Plays the small puzzle from a fresh start and, after each step, compares the grid's
        // spoken text and its NameChanged events with what is expected.
        QQmlApplicationEngine engine;
        QQuickWindow *window = startMainWindow(engine);
        QVERIFY(window);
        QVERIFY(press(window, u"Play now"_s));
        QVERIFY(press(window, u"Play"_s));
        QQuickItem *grid = nullptr;
        // Retries until the grid item exists and holds the keyboard focus.
        QTRY_VERIFY((grid = findItem(window->contentItem(), u"solverKeys"_s)) != nullptr);
        QTRY_VERIFY(grid->hasActiveFocus());
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(grid);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Grouping);
        QVERIFY(iface->state().focusable);
        QVERIFY(iface->text(QAccessible::Description).contains(u"Alt+C reads the clue"_s));
        // The starting text is the title, the current clue with its letters, then the square's
        // position, number and content.
        QCOMPARE(iface->text(QAccessible::Name),
                 u"Small. 1 Across, Top row, 3 letters: blank, blank, blank. "
                 "Row 1, column 1, 1, blank"_s);

        // The update handler is a plain function pointer, so the lambda cannot capture; these
        // statics carry the list and the watched grid into it instead.
        static QList<QString> *said = nullptr;
        static QObject *watched = nullptr;
        QList<QString> heard;
        said = &heard;
        watched = grid;
        const QAccessible::UpdateHandler previous =
            QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
                if (event->type() == QAccessible::NameChanged && event->object() == watched)
                    said->append(event->accessibleInterface()->text(QAccessible::Name));
            });
        // Restores the previous handler and clears the statics, so later events do not write into
        // heard after it goes out of scope.
        const auto restore = qScopeGuard([previous] {
            QAccessible::installUpdateHandler(previous);
            said = nullptr;
            watched = nullptr;
        });

        // One action, with the text the grid must speak after it; what names the step if no event
        // arrives.
        struct Step
        {
            const char *what;
            std::function<void()> act;
            QString said;
        };
        // The solver's view model, reached as the navigator's current item's viewModel property.
        auto *vm = window->findChild<QQuickItem *>(u"navigator"_s)
                       ->property("currentItem")
                       .value<QQuickItem *>()
                       ->property("viewModel")
                       .value<SolverViewModel *>();
        QVERIFY(vm);
        const auto keys = [window](const QString &text) {
            return [window, text] { typeKeys(window, text); };
        };
        const auto key = [window](Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
            return [window, k, modifiers] { QTest::keyClick(window, k, modifiers); };
        };
        // Each step starts where the one before it left the cursor. For example, after moving
        // right to column 2, typing b fills B and moves on to column 3.
        const QList<Step> steps {
            {"a move", key(Qt::Key_Right), u"Row 1, column 2, blank"_s},
            {"a letter", keys(u"b"_s), u"B. Row 1, column 3, 2, blank"_s},
            {"pencil, back to the first blank", keys(u".x"_s), u"X. Row 1, column 1, 1, blank"_s},
            {"a rebus",
             [window, grid] {
                 typeKeys(window, u"."_s);
                 QTest::keyClick(window, Qt::Key_Escape);
                 QTest::qWait(300);
                 typeKeys(window, u"cd"_s);
                 QTest::keyClick(window, Qt::Key_Return);
                 // The keyboard comes back to the grid as the dialog closes.
                 (void)QTest::qWaitFor([grid] { return grid->hasActiveFocus(); });
             },
             u"CD. Row 1, column 2, B"_s},
            {"back to it", key(Qt::Key_Left), u"Row 1, column 1, 1, CD"_s},
            {"a check", [vm] { vm->check(SolverViewModel::SquareScope); },
             u"Row 1, column 1, 1, CD, marked wrong"_s},
            {"a revealed word", [vm] { vm->reveal(SolverViewModel::WordScope); },
             u"1 Across, Top row, 3 letters: A, B, C"_s},
            {"the clue again", key(Qt::Key_C, Qt::AltModifier), u"1 Across, Top row, 3 letters"_s},
            {"said twice", key(Qt::Key_C, Qt::AltModifier), u"1 Across, Top row, 3 letters"_s},
            {"the crossing", key(Qt::Key_X, Qt::AltModifier),
             u"1 Down, Left column, 3 letters: A, blank, blank"_s},
            {"the letters", key(Qt::Key_L, Qt::AltModifier), u"A, B, C"_s},
        };
        // Clears what was heard, acts, waits for at least one NameChanged event, then compares
        // both the last event and the current name. "said twice" shows that repeating the same
        // text still raises an event.
        for (const Step &step : steps) {
            heard.clear();
            step.act();
            QTRY_VERIFY2(!heard.isEmpty(), step.what);
            QCOMPARE(heard.last().trimmed(), step.said);
            QCOMPARE(iface->text(QAccessible::Name).trimmed(), step.said);
        }
        heard.clear();
        QTest::keyClick(window, Qt::Key_T, Qt::AltModifier);
        QTRY_VERIFY(!heard.isEmpty());
        // Only the opening of the Alt+T text is fixed; the rest of it is not checked.
        QVERIFY2(heard.last().startsWith(u"3 of 8 squares filled, "_s), qPrintable(heard.last()));
    }
};

// The UI test main for this class.
TESSARINE_UI_TEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
