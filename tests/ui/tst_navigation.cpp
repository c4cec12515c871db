// Start-up and navigation over the real Main.qml: splash first, Play opens the library, the back
// keys and the name rules.

#include "core/net/playernames.h"
#include "support/feeds.h"
#include "support/httpserver.h"
#include "uitest.h"

#include "core/game/game.h"
#include "core/game/progress.h"
#include "ui/game/solverviewmodel.h"
#include "ui/library/libraryviewmodel.h"
#include "ui/sources/browseviewmodel.h"
#include "ui/sources/sourcespagemodel.h"
#include "ui/sources/sourcesviewmodel.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace tessarine;

class TestNavigation : public QObject
{
    Q_OBJECT

    std::unique_ptr<UiTestEnvironment> m_env;

    static int depth(QQuickWindow *window)
    {
        return window->findChild<QQuickItem *>(u"navigator"_qs)->property("depth").toInt();
    }

    // The open dialog, wherever it was declared: on a screen, the window or another popup.
    static QObject *openDialog(QQuickWindow *window)
    {
        QList<QObject *> pending {window, window->contentItem()};
        while (!pending.isEmpty()) {
            QObject *o = pending.takeLast();
            if (o->inherits("QQuickDialog") && o->property("opened").toBool())
                return o;
            pending.append(o->children());
            if (auto *item = qobject_cast<QQuickItem *>(o)) {
                for (QQuickItem *child : item->childItems())
                    pending.append(child);
            }
        }
        return nullptr;
    }

    static void backButton(QQuickWindow *window)
    {
        QTest::mousePress(window, Qt::BackButton, {}, QPoint(20, 20));
        QTest::mouseRelease(window, Qt::BackButton, {}, QPoint(20, 20));
    }

    static LibraryViewModel *libraryModel(QQuickWindow *window)
    {
        auto *top = window->findChild<QQuickItem *>(u"navigator"_qs)
                        ->property("currentItem")
                        .value<QQuickItem *>();
        return top ? top->property("viewModel").value<LibraryViewModel *>() : nullptr;
    }

    // A library folder holding one small puzzle per title, with nothing marked done.
    bool useLibrary(const QTemporaryDir &library, const QStringList &titles)
    {
        for (const QString &title : titles) {
            QFile f(library.filePath(title + u".puz"_qs));
            if (!f.open(QIODevice::WriteOnly) || f.write(smallPuzzle(title)) < 0)
                return false;
        }
        m_env->settings->update([&](tessarine::Settings &s) {
            s.libraryPath = library.path();
            s.completed.clear();
        });
        return true;
    }

    // Main.qml past the splash into the library, at `width` when given; null on failure.
    static QQuickWindow *openLibrary(QQmlApplicationEngine &engine, int width = 0)
    {
        QQuickWindow *window = startMainWindow(engine);
        if (!window)
            return nullptr;
        if (width > 0)
            window->resize(width, 800);
        window->contentItem()->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Return);
        return QTest::qWaitFor([window] { return depth(window) == 2; }) ? window : nullptr;
    }

    static QQuickItem *currentScreen(QQuickWindow *window)
    {
        return window->findChild<QQuickItem *>(u"navigator"_qs)
            ->property("currentItem")
            .value<QQuickItem *>();
    }

    // A click in the middle of a visible item.
    static void click(QQuickWindow *window, QQuickItem *item)
    {
        QVERIFY(item && item->isVisible());
        QTest::mouseClick(
            window, Qt::LeftButton, {},
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    // The library in a narrow window.
    static QQuickWindow *openCompactLibrary(QQmlApplicationEngine &engine)
    {
        return openLibrary(engine, 600);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Hover works as on a desktop with a mouse, which the offscreen platform does not claim.
        qputenv("QT_QUICK_CONTROLS_HOVER_ENABLED", "1");
        m_env = std::make_unique<UiTestEnvironment>();
    }

    void splashPlaysAndBackKeysReturn()
    {
        QTemporaryDir library;
        m_env->settings->update([&](tessarine::Settings &s) { s.libraryPath = library.path(); });
        m_env->settings->update([&](tessarine::Settings &s) { s.playerName = u"Ann"_qs; });
        QQmlApplicationEngine engine;
        engine.addImportPath(u"qrc:/"_qs);
        engine.setInitialProperties({{u"startPath"_qs, QString()}});
        engine.load(QUrl(u"qrc:/Tessarine/app/Main.qml"_qs));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *stack = window->findChild<QQuickItem *>(u"navigator"_qs);
        QVERIFY(stack);
        auto *name = window->findChild<QQuickItem *>(u"splashName"_qs);
        QCOMPARE(name->property("text").toString(), u"Ann"_qs);

        // Typing in the name field: Backspace deletes a letter and does not navigate; Space types.
        name->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Backspace);
        QTest::keyClick(window, Qt::Key_Space);
        QCOMPARE(name->property("text").toString(), u"An "_qs);
        QCOMPARE(stack->property("depth").toInt(), 1);

        // Enter in the field plays: the name is cleaned and stored, the library opens.
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(stack->property("depth").toInt(), 2);
        QCOMPARE(m_env->settings->playerName(), u"An"_qs);

        // Escape on the library with no text field focused goes back to the splash screen.
        QTRY_VERIFY(window->findChild<QQuickItem *>(u"countText"_qs));
        window->contentItem()->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(stack->property("depth").toInt(), 1);
    }

    void splashKeysAndNameLength()
    {
        QTemporaryDir library;
        m_env->settings->update([&](tessarine::Settings &s) { s.libraryPath = library.path(); });
        m_env->settings->update([&](tessarine::Settings &s) { s.playerName = u"Bo"_qs; });
        QQmlApplicationEngine engine;
        QQuickWindow *window = startMainWindow(engine);
        QVERIFY(window);
        auto *name = window->findChild<QQuickItem *>(u"splashName"_qs);

        // A pasted name of 30 characters is cut to 24.
        name->forceActiveFocus();
        name->setProperty("text", QString());
        QGuiApplication::clipboard()->setText(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcd"_qs);
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(name->property("text").toString(), u"ABCDEFGHIJKLMNOPQRSTUVWX"_qs);
        name->setProperty("text", u"Bo"_qs);

        // Space with the field unfocused plays.
        QTest::keyClick(window, Qt::Key_Tab); // to the dice button
        QTest::keyClick(window, Qt::Key_Tab); // past it
        QVERIFY(!name->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_COMPARE(depth(window), 2);
        // Back on the splash screen, numpad Enter plays too.
        backButton(window);
        QTRY_COMPARE(depth(window), 1);
        QTRY_VERIFY(!window->findChild<QQuickItem *>(u"navigator"_qs)->property("busy").toBool());
        QTest::keyClick(window, Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_COMPARE(depth(window), 2);
    }

    void libraryShortcutsAndBackOverDialogs()
    {
        QTemporaryDir library;
        QVERIFY(useLibrary(library, {u"One"_qs, u"Two"_qs}));
        m_env->settings->update([&](tessarine::Settings &s) { s.suggestion.reset(); });
        QQmlApplicationEngine engine;
        QQuickWindow *window = openLibrary(engine);
        QVERIFY(window);
        LibraryViewModel *vm = libraryModel(window);
        QVERIFY(vm);
        QTRY_COMPARE(vm->totalCount(), 2);
        const auto suggestion = [vm] { return vm->card().value(u"key"_qs).toString(); };
        window->contentItem()->forceActiveFocus();

        // Ctrl+R picks the other unfinished puzzle; with Alt held it does nothing.
        const QString first = suggestion();
        QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(suggestion(), first);
        QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
        QVERIFY(suggestion() != first);

        // Ctrl+D opens the rating dialog; under it Ctrl+R does nothing and Escape closes only it.
        QTest::keyClick(window, Qt::Key_D, Qt::ControlModifier);
        QObject *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog(window)));
        const QString second = suggestion();
        QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(suggestion(), second);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QCOMPARE(depth(window), 2);

        // The back mouse button closes a dialog first, then the screen.
        QTest::keyClick(window, Qt::Key_D, Qt::ControlModifier);
        QTRY_VERIFY(dialog->property("opened").toBool());
        backButton(window);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QCOMPARE(depth(window), 2);
        QVERIFY(!m_env->settings->settings().completed.contains(second));

        // In the rating dialog a digit rates and Enter confirms.
        QTest::keyClick(window, Qt::Key_D, Qt::ControlModifier);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QTest::keyClick(window, Qt::Key_4);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(m_env->settings->settings().completed.contains(second));
        QCOMPARE(m_env->settings->ratingOf(second), 4);

        // Escape while the search field has the focus stays on the library.
        auto *search = window->findChild<QQuickItem *>(u"searchField"_qs);
        search->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Escape);
        QCOMPARE(depth(window), 2);
        backButton(window);
        QTRY_COMPARE(depth(window), 1);
    }

    void compactRowTapSuggestsIt()
    {
        QTemporaryDir library;
        QVERIFY(useLibrary(library, {u"One"_qs, u"Two"_qs, u"Three"_qs}));
        QQmlApplicationEngine engine;
        QQuickWindow *window = openCompactLibrary(engine);
        QVERIFY(window);
        LibraryViewModel *vm = libraryModel(window);
        QVERIFY(vm);
        QTRY_COMPARE(vm->totalCount(), 3);
        // A tap on a row of the compact list suggests that puzzle (and logs nothing: any QML
        // warning fails the test).
        QQuickItem *target = nullptr;
        QTRY_VERIFY([&] {
            // List rows are visual children only, so the item tree is walked, not the objects.
            QList<QQuickItem *> items {window->contentItem()};
            QList<QQuickItem *> rows;
            while (!items.isEmpty()) {
                QQuickItem *item = items.takeLast();
                if (item->objectName() == u"compactRow"_qs)
                    rows.append(item);
                items.append(item->childItems());
            }
            for (QQuickItem *row : rows) {
                if (row->isVisible()
                    && row->property("key").toString() != vm->card().value(u"key"_qs).toString())
                    target = row;
            }
            return target != nullptr;
        }());
        const QString key = target->property("key").toString();
        QTest::mouseClick(
            window, Qt::LeftButton, {},
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        QTRY_COMPARE(vm->card().value(u"key"_qs).toString(), key);
    }

    void hintsGiveWayToTheMenuTheyOpen()
    {
        QTemporaryDir library;
        QVERIFY(useLibrary(library, {u"One"_qs}));
        QQmlApplicationEngine engine;
        QQuickWindow *window = openCompactLibrary(engine);
        QVERIFY(window);
        auto *more = window->findChild<QQuickItem *>(u"libraryMore"_qs);
        QVERIFY(more);
        QTRY_VERIFY(more->isVisible());
        // The hint is one tooltip the engine shares among all items.
        const auto tipShown = [&engine] {
            for (QObject *o : engine.findChildren<QObject *>()) {
                if (o->inherits("QQuickToolTip") && o->property("visible").toBool())
                    return true;
            }
            return false;
        };
        // The header lays itself out for the new width; the pointer follows the button until
        // it counts as over it.
        QPoint centre;
        int wiggle = 0;
        QTRY_VERIFY([&] {
            centre = more->mapToScene(QPointF(more->width() / 2, more->height() / 2)).toPoint();
            if (centre.x() >= window->width())
                return false;
            QTest::mouseMove(window, centre + QPoint(++wiggle % 2, 0));
            return more->property("hovered").toBool();
        }());
        QTRY_VERIFY_WITH_TIMEOUT(tipShown(), 5000);
        // The click opens the menu under the pointer; the hint must not stay on top of it.
        QTest::mouseClick(window, Qt::LeftButton, {}, centre);
        QTRY_VERIFY(!tipShown());
        QTest::qWait(700);
        QVERIFY(!tipShown());
        QTest::keyClick(window, Qt::Key_Escape);
    }

    void firstRunDialogVetoesBack()
    {
        m_env->settings->update([&](tessarine::Settings &s) { s.libraryPath.reset(); });
        QQmlApplicationEngine engine;
        QQuickWindow *window = startMainWindow(engine);
        QVERIFY(window);
        window->contentItem()->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_COMPARE(depth(window), 2);
        QObject *folder = nullptr;
        QTRY_VERIFY((folder = openDialog(window)));
        backButton(window);
        QTest::keyClick(window, Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY(folder->property("opened").toBool());
        QCOMPARE(depth(window), 2);
    }

    void failedSaveShowsAToast()
    {
        QQmlApplicationEngine engine;
        QQuickWindow *window = startMainWindow(engine);
        QVERIFY(window);
        const QString blocker = m_env->dir.filePath(u"settings.json.tmp"_qs);
        QVERIFY(QDir().mkpath(blocker));
        m_env->settings->setShowTimer(!m_env->settings->showTimer());
        QVERIFY(QDir(blocker).removeRecursively());
        auto *toast = window->findChild<QQuickItem *>(u"settingsToast"_qs);
        QVERIFY(toast);
        QTRY_VERIFY(toast->isVisible());
        const QString text =
            toast->findChild<QQuickItem *>(u"toastText"_qs)->property("text").toString();
        QVERIFY2(text.startsWith(u"Your settings could not be saved. Could not write"),
                 qPrintable(text));
    }

    // A puzzle named on the command line takes the keys at once; the library under it asks for
    // a folder only when the user goes back to it.
    // Crossing the compact width back and forth re-lays out every dialog of the solver, the
    // help dialog's changing paragraphs included; none of it may touch a deleted item.
    void solverSurvivesCrossingTheCompactWidth()
    {
        m_env->settings->update([](tessarine::Settings &s) { s.libraryPath.reset(); });
        const QString path = m_env->write(u"wide.puz"_qs, smallPuzzle());
        QQmlApplicationEngine engine;
        QQuickWindow *window = startMainWindow(engine, path);
        QVERIFY(window);
        QTRY_COMPARE(depth(window), 3);
        auto *solver = currentScreen(window);
        for (int width : {1000, 600, 900, 420, 1100, 700}) {
            window->resize(width, 800);
            QTRY_COMPARE(solver->property("compact").toBool(), width < 720);
            QTest::qWait(50);
        }
        QCOMPARE(depth(window), 3);
    }

    void commandLinePuzzleTakesTheKeys()
    {
        m_env->settings->update([](tessarine::Settings &s) { s.libraryPath.reset(); });
        const QString path = m_env->write(u"cli.puz"_qs, smallPuzzle());
        QQmlApplicationEngine engine;
        QQuickWindow *window = startMainWindow(engine, path);
        QVERIFY(window);
        QTRY_COMPARE(depth(window), 3);
        QCoreApplication::processEvents();
        QVERIFY(!openDialog(window));
        auto *keys = window->findChild<QQuickItem *>(u"solverKeys"_qs);
        QVERIFY(keys);
        QTRY_VERIFY(keys->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Q);
        auto *solver = window->findChild<QQuickItem *>(u"navigator"_qs)
                           ->property("currentItem")
                           .value<QQuickItem *>();
        auto *vm = solver->property("viewModel").value<SolverViewModel *>();
        QVERIFY(vm);
        QCOMPARE(vm->game()->fill().at(0), u"Q"_qs);
        const QString key = vm->game()->puz().key();

        backButton(window);
        QTRY_COMPARE(depth(window), 2);
        QTRY_VERIFY(openDialog(window));
        QVERIFY(openDialog(window)->findChild<QObject *>(u"folderField"_qs));
        Progress::clear(key);
    }

    // A file that cannot be read shows why over the splash alone, and closing that ends the
    // program with a failure.
    void unreadableCommandLineFileEndsWithFailure()
    {
        QQmlApplicationEngine engine;
        QSignalSpy exits(&engine, &QQmlEngine::exit);
        QQuickWindow *window = startMainWindow(engine, m_env->write(u"bad.puz"_qs, "not a puzzle"),
                                               u"This is not a crossword file"_qs);
        QVERIFY(window);
        QTRY_VERIFY(openDialog(window));
        QObject *dialog = openDialog(window);
        QCOMPARE(dialog->property("title").toString(), u"Can't open this puzzle"_qs);
        QCOMPARE(depth(window), 1);
        QMetaObject::invokeMethod(dialog, "close");
        QTRY_COMPARE(exits.size(), 1);
        QCOMPARE(exits.at(0).at(0).toInt(), 1);
    }

    // Back from About, Space plays rather than pressing the About button again.
    void spaceAfterAboutPlays()
    {
        m_env->settings->update([](tessarine::Settings &s) { s.libraryPath.reset(); });
        QQmlApplicationEngine engine;
        QQuickWindow *window = startMainWindow(engine);
        QVERIFY(window);
        auto *about = window->findChild<QQuickItem *>(u"aboutButton"_qs);
        QVERIFY(about);
        QTest::mouseClick(window, Qt::LeftButton, {},
                          about->mapToScene(about->boundingRect().center()).toPoint());
        QTRY_COMPARE(depth(window), 2);
        backButton(window);
        QTRY_COMPARE(depth(window), 1);
        // The user presses Space once the screen has come back, not halfway through.
        QTRY_VERIFY(!window->findChild<QQuickItem *>(u"navigator"_qs)->property("busy").toBool());
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_COMPARE(depth(window), 2);
        auto *top = window->findChild<QQuickItem *>(u"navigator"_qs)
                        ->property("currentItem")
                        .value<QQuickItem *>();
        QVERIFY(top->property("viewModel").value<LibraryViewModel *>());
    }

    void blankNameBecomesRandom()
    {
        const QString name = m_env->settings->playAs(u"   "_qs);
        QVERIFY(!name.isEmpty());
        QCOMPARE(m_env->settings->playerName(), name);
        // Otherwise the name is trimmed and cleaned.
        QCOMPARE(m_env->settings->playAs(u"  Zed  "_qs), cleanName(u"Zed"_qs));
    }

    // The header's Sources button, a card's switch and Browse button, and back again: leaving
    // with a change checks the sources.
    void sourcesScreensFromTheLibrary()
    {
        TestHttpServer server;
        server.answer("/feeds/starter.xml", 200,
                      testing::rss(u"Starter"_qs,
                                   {{u"Welcome"_qs,
                                     QDateTime::currentDateTime().addSecs(-60),
                                     {server.url(u"/p/welcome.puz"_qs).toString()}}}));
        server.answer("/p/welcome.puz", 200, smallPuzzle(u"Welcome"_qs));
        server.answer("/feeds/lantern-grids.xml", 200, testing::rss(u"Lantern"_qs, {}));
        QFile::remove(Settings::sourcesFile());
        const QString starterFeed = m_env->settings->settings().starterFeedUrl;
        m_env->settings->update([&](Settings &s) {
            s.starterFeedUrl = server.url(u"/feeds/starter.xml"_qs).toString();
        });
        QTemporaryDir library;
        QVERIFY(useLibrary(library, {u"Monday"_qs}));

        QQmlApplicationEngine engine;
        QQuickWindow *window = openLibrary(engine);
        QVERIFY(window);
        LibraryViewModel *vm = libraryModel(window);
        auto *sources = currentScreen(window)->findChild<SourcesViewModel *>(u"sources"_qs);
        QVERIFY(sources);
        // The automatic check brought the feed's puzzle.
        QTRY_COMPARE(vm->totalCount(), 2);
        QTRY_VERIFY(!sources->checking());

        click(window, window->findChild<QQuickItem *>(u"sourcesButton"_qs));
        QTRY_COMPARE(depth(window), 3);
        QQuickItem *page = currentScreen(window);
        auto *model = page->property("model").value<SourcesPageModel *>();
        QVERIFY(model);
        QQuickItem *lantern = nullptr;
        QTRY_VERIFY((lantern = findItem(page, u"sourceCard_lantern-grids"_qs)));
        QTRY_VERIFY(!window->findChild<QQuickItem *>(u"navigator"_qs)->property("busy").toBool());
        click(window, findItem(lantern, u"sourceSwitch"_qs));
        QTRY_VERIFY(model->isChanged());
        QCOMPARE(SourcesState::load().states.at(u"lantern-grids"_qs).on, std::optional(false));

        click(window, findItem(lantern, u"browsePuzzles"_qs));
        QTRY_COMPARE(depth(window), 4);
        QTRY_VERIFY(!window->findChild<QQuickItem *>(u"navigator"_qs)->property("busy").toBool());
        auto *browse = currentScreen(window)->property("model").value<BrowseViewModel *>();
        QVERIFY(browse);
        QTRY_VERIFY(!browse->loading());
        QCOMPARE(browse->name(), u"Lantern Grids"_qs);
        QCOMPARE(browse->rowCount(), 0);

        backButton(window);
        QTRY_COMPARE(depth(window), 3);
        QTRY_VERIFY(!window->findChild<QQuickItem *>(u"navigator"_qs)->property("busy").toBool());
        QSignalSpy runs(sources, &SourcesViewModel::checkingChanged);
        click(window, page->findChild<QQuickItem *>(u"sourcesBack"_qs));
        QTRY_COMPARE(depth(window), 2);
        QVERIFY(!runs.isEmpty()); // the switch changed something, so everything is checked
        QTRY_VERIFY(!sources->checking());

        m_env->settings->update([&](Settings &s) { s.starterFeedUrl = starterFeed; });
    }

    // Files dragged over the library show the overlay; dropping them adds them.
    void droppedFilesAreAdded()
    {
        QTemporaryDir library;
        QVERIFY(useLibrary(library, {u"Monday"_qs}));
        QTemporaryDir elsewhere;
        QFile dropped(elsewhere.filePath(u"Tuesday.puz"_qs));
        QVERIFY(dropped.open(QIODevice::WriteOnly));
        dropped.write(smallPuzzle(u"Tuesday"_qs));
        dropped.close();

        QQmlApplicationEngine engine;
        QQuickWindow *window = openLibrary(engine);
        QVERIFY(window);
        LibraryViewModel *vm = libraryModel(window);
        QTRY_COMPARE(vm->totalCount(), 1);

        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(dropped.fileName())});
        const QPoint at(window->width() / 2, window->height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(window, &enter);
        auto *overlay = window->findChild<QQuickItem *>(u"dropOverlay"_qs);
        QVERIFY(overlay);
        QTRY_VERIFY(overlay->isVisible());
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(window, &drop);
        QTRY_VERIFY(!overlay->isVisible());
        QTRY_COMPARE(vm->totalCount(), 2);
    }
};

TESSARINE_UI_TEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
