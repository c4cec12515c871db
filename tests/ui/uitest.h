#pragma once

// Shared set-up for tests that load the QML module: the static plugin, the Material style, and
// one AppSettings and Theme whose settings file lives in a temporary folder.

#include "core/puzzle/puzwriter.h"
#include "core/settings/env.h"
#include "ui/app/appsettings.h"
#include "ui/app/theme.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>

Q_IMPORT_QML_PLUGIN(TessarinePlugin)

struct UiTestEnvironment
{
    QTemporaryDir dir;
    std::unique_ptr<tessarine::AppSettings> settings;
    std::unique_ptr<tessarine::Theme> theme;

    UiTestEnvironment()
    {
        const QString settingsFile = dir.filePath(QStringLiteral("settings.json"));
        tessarine::setEnvSource([settingsFile](const QString &name) -> std::optional<QString> {
            if (name == u"TESSARINE_SETTINGS")
                return settingsFile;
            return std::nullopt;
        });
        QQuickStyle::setStyle(QStringLiteral("Material"));
        tessarine::Settings initial;
        initial.themeMode = QStringLiteral("light");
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
