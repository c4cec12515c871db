#include "game/game.h"
#include "game/solverviewmodel.h"
#include "uitest.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace tessarine;

class TestSolverScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<UiTestEnvironment> m_env;
    QQmlEngine *m_engine = nullptr;

    QQuickItem *loadPage(const QString &path, QQuickWindow &window, int width)
    {
        QQmlComponent component(m_engine,
                                QUrl(QStringLiteral("qrc:/Tessarine/game/SolverPage.qml")));
        if (!component.isReady())
            qWarning() << component.errors();
        auto *page = qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{QStringLiteral("path"), path}}));
        if (!page)
            return nullptr;
        window.resize(width, 700);
        page->setParentItem(window.contentItem());
        page->setSize(QSizeF(width, 700));
        window.show();
        return page;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_env = std::make_unique<UiTestEnvironment>();
        m_engine = new QQmlEngine(this);
        m_engine->addImportPath(QStringLiteral("qrc:/"));
    }

    void everyFileCompiles_data()
    {
        QTest::addColumn<QString>("file");
        for (const char *f :
             {"components/Icon",          "components/IconButton", "components/Toast",
              "components/StarRating",    "components/RateDialog", "components/ConfirmDialog",
              "components/TessarineLogo", "game/SolverHeader",     "game/ClueBar",
              "game/CluePanel",           "game/ClueTile",         "game/OnScreenKeyboard",
              "game/RebusDialog",         "game/SettingsSheet",    "game/HelpDialog",
              "game/PuzzleInfoDialog",    "game/ZoomControls",     "game/AssistMenu",
              "game/SolverPage",          "app/StartPage",         "app/Main"})
            QTest::newRow(f) << QString::fromLatin1(f);
    }

    void everyFileCompiles()
    {
        QFETCH(QString, file);
        QQmlComponent component(m_engine, QUrl(u"qrc:/Tessarine/"_qs + file + u".qml"_qs));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    }

    void loadsAndTypes()
    {
        QQuickWindow window;
        QQuickItem *page = loadPage(m_env->write(u"small.puz"_qs, smallPuzzle()), window, 1000);
        QVERIFY(page);
        auto *vm = page->property("viewModel").value<SolverViewModel *>();
        QVERIFY(vm && vm->loaded());
        QCOMPARE(vm->currentLabel(), u"1A"_qs);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::keyClick(&window, Qt::Key_X);
        QCOMPARE(vm->game()->fill().at(0), u"X"_qs);
        delete page;
    }
};

QTEST_MAIN(TestSolverScreen)
#include "tst_solverscreen.moc"
