// Start-up and navigation over the real Main.qml: splash first, Play opens the library, the back
// keys and the name rules.

#include "net/playernames.h"
#include "uitest.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tessarine;

class TestNavigation : public QObject
{
    Q_OBJECT

    std::unique_ptr<UiTestEnvironment> m_env;

private Q_SLOTS:
    void initTestCase() { m_env = std::make_unique<UiTestEnvironment>(); }

    void splashPlaysAndBackKeysReturn()
    {
        QTemporaryDir library;
        m_env->settings->settings().libraryPath = library.path();
        m_env->settings->settings().playerName = u"Ann"_qs;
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

    void blankNameBecomesRandom()
    {
        const QString name = m_env->settings->playAs(u"   "_qs);
        QVERIFY(!name.isEmpty());
        QCOMPARE(m_env->settings->playerName(), name);
        // Otherwise the name is trimmed and cleaned.
        QCOMPARE(m_env->settings->playAs(u"  Zed  "_qs), cleanName(u"Zed"_qs));
    }
};

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
