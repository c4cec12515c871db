// Later starts of the real program hand their puzzle to the running one: here the running one is
// this test's own window, or a real program started beside it.

#include "app/handover.h"
#include "app/singleinstance.h"
#include "core/settings/settings.h"
#include "ui/uitest.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>

using namespace tessarine;
using namespace Qt::StringLiterals;

namespace {

// The program under sanitizers takes its time to start; nothing here waits on a good path.
constexpr int patience = 120000;

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The dialog showing in the window, if one is.
QObject *openDialog(QQuickWindow *window)
{
    const QList<QObject *> objects = window->findChildren<QObject *>();
    for (QObject *object : objects) {
        if (object->inherits("QQuickDialog") && object->property("opened").toBool())
            return object;
    }
    return nullptr;
}

bool canConnect(const QString &name)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    const bool connected = socket.waitForConnected(2000);
    socket.abort();
    return connected;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

    // The runtime folder for this test and every program it starts, where the sockets live.
    QTemporaryDir m_runtime;
    // The window's settings, and the profile that the window's tests hand over in.
    std::unique_ptr<UiTestEnvironment> m_env;

    // The real program for the settings file, offscreen, with its home in `home`.
    std::unique_ptr<QProcess> program(const QString &settingsFile, const QString &home,
                                      const QStringList &args)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"HOME"_s, home);
        environment.insert(u"TESSARINE_SETTINGS"_s, settingsFile);
        environment.insert(u"XDG_RUNTIME_DIR"_s, m_runtime.path());
        environment.remove(u"XDG_ACTIVATION_TOKEN"_s);
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(home);
        process->start(QStringLiteral(TESSARINE_PROGRAM), args);
        return process;
    }

    // The real Main.qml shown, with its screen stack.
    struct MainWindow
    {
        QQmlApplicationEngine engine;
        QQuickWindow *window = nullptr;
        QQuickItem *stack = nullptr;

        bool start()
        {
            window = startMainWindow(engine);
            stack = window ? window->findChild<QQuickItem *>(u"navigator"_s) : nullptr;
            return stack != nullptr;
        }
    };

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        m_env = std::make_unique<UiTestEnvironment>();
    }

    void handOverToWindow_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("relative");
        QTest::addColumn<int>("exitCode");

        QTest::newRow("puzzle") << u"small.puz"_s << smallPuzzle() << false << 0;
        QTest::newRow("puzzle named relative to the working folder")
            << u"small.puz"_s << smallPuzzle() << true << 0;
        QTest::newRow("no file") << QString() << QByteArray() << false << 0;
        QTest::newRow("unreadable file")
            << u"broken.puz"_s << QByteArray("not a puzzle at all") << false << 1;
    }

    void handOverToWindow()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, relative);
        QFETCH(int, exitCode);

        UiTestEnvironment &env = *m_env;
        MainWindow app;
        QVERIFY(app.start());
        QQuickWindow *window = app.window;
        QQuickItem *stack = app.stack;

        SingleInstance instance(Settings::file());
        QCOMPARE(instance.start({}), SingleInstance::Role::first);
        QStringList received;
        instance.setHandler([&](const QString &path, const QByteArray &token) {
            received << path;
            return openHandedOver(window, path, token);
        });

        window->showMinimized();
        QVERIFY(window->windowStates() & Qt::WindowMinimized);

        const QString path = fileName.isEmpty() ? QString() : env.write(fileName, bytes);
        const QString arg = relative ? fileName : path;
        const auto second = program(Settings::file(), env.dir.path(),
                                    arg.isEmpty() ? QStringList() : QStringList {arg});
        QVERIFY(second->waitForStarted());
        // Waiting without blocking: the answer comes from this test's own event loop.
        QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, patience);
        const QByteArray errors = second->readAllStandardError();
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QVERIFY2(second->exitCode() == exitCode, errors.constData());

        QCOMPARE(received, QStringList {path});
        QVERIFY(window->isVisible());
        QVERIFY(!(window->windowStates() & Qt::WindowMinimized));

        if (fileName.isEmpty()) {
            QCOMPARE(stack->property("depth").toInt(), 1);
            QVERIFY(!openDialog(window));
        } else if (exitCode == 0) {
            // Over the library, as a start file opens, so going back lands there.
            QTRY_COMPARE(stack->property("depth").toInt(), 3);
            auto *top = stack->property("currentItem").value<QQuickItem *>();
            QVERIFY(top);
            QCOMPARE(top->property("path").toString(), path);
            QVERIFY(!openDialog(window));
        } else {
            const QString why = puzzleFileError(path);
            QVERIFY(!why.isEmpty());
            // Said in the window, and on the later start's terminal.
            QObject *dialog = nullptr;
            QTRY_VERIFY((dialog = openDialog(window)));
            auto *message = dialog->findChild<QObject *>(u"openErrorText"_s);
            QVERIFY(message);
            QCOMPARE(message->property("text").toString(), why);
            QVERIFY2(errors.contains(why.toUtf8()), errors.constData());
            QCOMPARE(stack->property("depth").toInt(), 1);
        }
    }

    // Over a puzzle being solved: the same file leaves its game as it is, another file closes
    // that game first (its progress saved), so two games never share one window's stack.
    void handOverOverAnOpenPuzzle()
    {
        UiTestEnvironment &env = *m_env;
        MainWindow app;
        QVERIFY(app.start());
        QQuickWindow *window = app.window;
        QQuickItem *stack = app.stack;
        const QString first = env.write(u"first.puz"_s, smallPuzzle(u"First"_s));
        const QString second = env.write(u"second.puz"_s, smallPuzzle(u"Second"_s));
        const auto top = [stack] { return stack->property("currentItem").value<QQuickItem *>(); };

        QCOMPARE(openHandedOver(window, first, {}), QString());
        QTRY_COMPARE(stack->property("depth").toInt(), 3);
        QQuickItem *solving = top();
        QVERIFY(solving);
        QCOMPARE(solving->property("path").toString(), first);

        QCOMPARE(openHandedOver(window, first, {}), QString());
        QTest::qWait(200); // nothing is expected to change
        QCOMPARE(stack->property("depth").toInt(), 3);
        QCOMPARE(top(), solving);

        QCOMPARE(openHandedOver(window, second, {}), QString());
        QTRY_VERIFY(top() != solving);
        QCOMPARE(stack->property("depth").toInt(), 3);
        QCOMPARE(top()->property("path").toString(), second);
    }

    // A start over the socket a killed program left behind takes it over.
    void staleSocketIsReplaced()
    {
        QTemporaryDir home;
        const QString settingsFile = home.filePath(u"settings.json"_s);
        const QString name = SingleInstance::serverName(settingsFile);
        {
            const auto first = program(settingsFile, home.path(), {});
            QVERIFY(first->waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(canConnect(name), patience);
            first->kill();
            QVERIFY(first->waitForFinished(patience));
        }
        QVERIFY(QFileInfo::exists(name));
        QVERIFY(!canConnect(name));

        SingleInstance instance(settingsFile);
        QCOMPARE(instance.start({}), SingleInstance::Role::first);
        QStringList received;
        instance.setHandler([&](const QString &path, const QByteArray &) {
            received << path;
            return QString();
        });
        const QString path = writeFile(home.filePath(u"small.puz"_s), smallPuzzle());
        const auto second = program(settingsFile, home.path(), {path});
        QVERIFY(second->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, patience);
        QVERIFY2(second->exitCode() == 0, second->readAllStandardError().constData());
        QCOMPARE(received, QStringList {path});
    }

    // Two settings files are two programs: neither takes the other's starts.
    void profilesKeepTheirOwnProgram()
    {
        QTemporaryDir home;
        SingleInstance instance(home.filePath(u"settings.json"_s));
        QCOMPARE(instance.start({}), SingleInstance::Role::first);
        QStringList received;
        instance.setHandler([&](const QString &path, const QByteArray &) {
            received << path;
            return QString();
        });

        QVERIFY(QDir(home.path()).mkpath(u"other"_s));
        const QString otherFile = home.filePath(u"other/settings.json"_s);
        const QString otherName = SingleInstance::serverName(otherFile);

        const auto other = program(otherFile, home.path(), {});
        QVERIFY(other->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(other->state() == QProcess::NotRunning || canConnect(otherName),
                                 patience);
        QCOMPARE(other->state(), QProcess::Running);

        // A later start of the other profile goes to its own program.
        const auto later = program(otherFile, home.path(), {});
        QVERIFY(later->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(later->state() == QProcess::NotRunning, patience);
        QVERIFY2(later->exitCode() == 0, later->readAllStandardError().constData());
        QCOMPARE(other->state(), QProcess::Running);
        QVERIFY(received.isEmpty());

        other->kill();
        QVERIFY(other->waitForFinished(patience));
    }
};

TESSARINE_UI_TEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
