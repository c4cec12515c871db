#pragma once

// Shared set-up for tests that load the QML module: the static plugin, the Material style, and
// one AppSettings and Theme whose settings file lives in a temporary folder.

#include "core/puzzle/puzwriter.h"
#include "core/settings/env.h"
#include "ui/app/appsettings.h"
#include "ui/app/theme.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(TessarinePlugin)

/// Every QML warning or error a test run produces: a popup that cannot open, a missing module or
/// a failed binding is a broken screen, so TESSARINE_UI_TEST_MAIN fails the run over any of them.
inline QStringList &qmlWarnings()
{
    static QStringList warnings;
    return warnings;
}

inline QtMessageHandler &previousMessageHandler()
{
    static QtMessageHandler previous = nullptr;
    return previous;
}

inline void recordQmlWarnings(QtMsgType type, const QMessageLogContext &context,
                              const QString &text)
{
    const QLatin1StringView category(context.category ? context.category : "");
    const bool fromQml = category == QLatin1StringView("qml") || category == QLatin1StringView("js")
        || category.startsWith(QLatin1StringView("qt.qml")) || text.contains(u".qml:")
        || text.startsWith(u"QML ");
    if (type != QtDebugMsg && type != QtInfoMsg && fromQml) {
        const char *test = QTest::currentTestFunction();
        qmlWarnings().append(QString::fromLatin1(test ? test : "(outside a test)")
                             + QStringLiteral(": ") + text);
    }
    if (previousMessageHandler())
        previousMessageHandler()(type, context, text);
}

/// QTEST_MAIN for screens: runs the tests, then fails if QML warned about anything.
#define TESSARINE_UI_TEST_MAIN(TestClass)                                                          \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QGuiApplication app(argc, argv);                                                           \
        TestClass tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        int status = QTest::qExec(&tc, argc, argv);                                                \
        for (const QString &warning : std::as_const(qmlWarnings()))                                \
            std::fprintf(stderr, "FAIL!  : QML warned: %s\n", qPrintable(warning));                \
        if (!qmlWarnings().isEmpty() && status == 0)                                               \
            status = 1;                                                                            \
        return status;                                                                             \
    }

struct UiTestEnvironment
{
    QTemporaryDir dir;
    std::unique_ptr<tessarine::AppSettings> settings;
    std::unique_ptr<tessarine::Theme> theme;

    UiTestEnvironment()
    {
        // Qt Test installs its own handler when the run starts; ours goes in front of it.
        if (!previousMessageHandler())
            previousMessageHandler() = qInstallMessageHandler(recordQmlWarnings);
        const QString settingsFile = dir.filePath(QStringLiteral("settings.json"));
        tessarine::setEnvSource([settingsFile](const QString &name) -> std::optional<QString> {
            if (name == u"TESSARINE_SETTINGS")
                return settingsFile;
            return std::nullopt;
        });
        QQuickStyle::setStyle(QStringLiteral("Material"));
        tessarine::Settings initial;
        initial.themeMode = QStringLiteral("light");
        // The library's automatic sources check must not leave the machine: no catalog, and
        // built-in feeds on a loopback port where nothing listens.
        initial.catalogUrl = QString();
        initial.siteUrl = QStringLiteral("http://127.0.0.1:9/");
        initial.starterFeedUrl = QStringLiteral("http://127.0.0.1:9/feeds/starter.xml");
        settings = std::make_unique<tessarine::AppSettings>(initial);
        theme = std::make_unique<tessarine::Theme>(settings.get());
    }

    QString write(const QString &name, const QByteArray &bytes) const
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
};

/// A 3×3 puzzle with the centre blocked: 1A ABC, 3A GHI, 1D ADG, 2D CFI.
inline QByteArray smallPuzzle(const QString &title = QStringLiteral("Small"))
{
    using namespace Qt::StringLiterals;
    return tessarine::writePuz(
        {u"A"_s, u"B"_s, u"C"_s, u"D"_s, QString(), u"F"_s, u"G"_s, u"H"_s, u"I"_s}, u"Ann"_s,
        QList<bool>(9, false), {u"Top row"_s, u"Left column"_s, u"Right column"_s, u"Bottom row"_s},
        QString(), 3, QString(), title, 3);
}

/// Items a Repeater or a list made are found by walking the visual tree, not the object tree.
/// With `shownOnly`, hidden items and everything under them are passed over (a dialog may hold
/// one control for each of its states).
inline QQuickItem *findItem(QQuickItem *root, const QString &name, bool shownOnly = false)
{
    if (!root || (shownOnly && !root->isVisible()))
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name, shownOnly))
            return found;
    }
    return nullptr;
}

/// A click at the item's centre.
inline void clickItem(QQuickWindow *window, QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

/// The real Main.qml in `engine`, shown at its first screen; null on failure.
inline QQuickWindow *startMainWindow(QQmlApplicationEngine &engine, const QString &startPath = {},
                                     const QString &startError = {})
{
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.setInitialProperties(
        {{QStringLiteral("startPath"), startPath}, {QStringLiteral("startError"), startError}});
    engine.load(QUrl(QStringLiteral("qrc:/Tessarine/app/Main.qml")));
    if (engine.rootObjects().size() != 1)
        return nullptr;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (window && !QTest::qWaitForWindowExposed(window))
        return nullptr;
    return window;
}

/// The solver screen of one puzzle file, alone in a shown window of 1000 × 700.
struct SolverWindow
{
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> page;

    /// Empty on success, else what went wrong.
    QString open(const QString &path)
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine,
                                QUrl(QStringLiteral("qrc:/Tessarine/game/SolverPage.qml")));
        if (!component.isReady())
            return component.errorString();
        window.resize(1000, 700);
        page.reset(qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{QStringLiteral("path"), path}})));
        if (!page)
            return QStringLiteral("the solver screen was not made");
        page->setParentItem(window.contentItem());
        page->setSize(QSizeF(1000, 700));
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return QStringLiteral("the window was not shown");
        return {};
    }
};
