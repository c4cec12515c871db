/*
 * Keeps the one application-wide Theme current. The mode comes from AppSettings and is re-read on
 * every settings change. The system's darkness is re-measured whenever the application palette
 * changes. Both paths emit changed() only when something the screens read has moved. QML reaches
 * the same object through create(), and a static pointer records the live instance until that
 * instance is destroyed.
 */
#include "ui/app/theme.h"

#include "ui/app/appsettings.h"

#include <QEvent>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPalette>

namespace tessarine {

namespace {
Theme *s_theme = nullptr;
} // namespace

Theme::Theme(AppSettings *settings, QObject *parent)
    : QObject(parent), m_settings(settings), m_systemDark(systemIsDark())
{
    // create() and instance() both return whatever Theme was stored here last.
    s_theme = this;
    if (m_settings) {
        m_mode = themeModeNamed(m_settings->themeMode());
        connect(m_settings, &AppSettings::changed, this, &Theme::followSettings);
    }
    // Qt 6.4 has no colour-scheme signal: the application palette follows the system's.
    if (qApp)
        qApp->installEventFilter(this);
}

Theme::~Theme()
{
    // The pointer is cleared only if it still names this object, so destroying an older Theme
    // cannot unset a newer one.
    if (s_theme == this)
        s_theme = nullptr;
}

Theme *Theme::instance()
{
    return s_theme;
}

Theme *Theme::create(QQmlEngine *, QJSEngine *)
{
    // C++ ownership keeps the QML engine from deleting the application's Theme.
    QJSEngine::setObjectOwnership(s_theme, QJSEngine::CppOwnership);
    return s_theme;
}

bool Theme::systemIsDark()
{
    if (!qGuiApp)
        return false;
    const QPalette palette = QGuiApplication::palette();
    // Dark means the window background is less light than its text; a black window with white text
    // counts as dark.
    return palette.color(QPalette::Window).lightness()
        < palette.color(QPalette::WindowText).lightness();
}

bool Theme::eventFilter(QObject *watched, QEvent *event)
{
    // Only the application's own palette change counts, and the event passes on either way.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        const bool nowDark = systemIsDark();
        if (nowDark != m_systemDark) {
            m_systemDark = nowDark;
            // In a fixed light or dark mode, the new system darkness is recorded but nothing on
            // screen changes.
            if (mode() == ThemeMode::system)
                Q_EMIT changed();
        }
    }
    return QObject::eventFilter(watched, event);
}

void Theme::followSettings()
{
    const ThemeMode mode = themeModeNamed(m_settings->themeMode());
    // Settings change for many reasons; only a new theme mode emits.
    if (mode == m_mode)
        return;
    m_mode = mode;
    Q_EMIT changed();
}

QString Theme::modeName() const
{
    switch (m_mode) {
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::system:
        break;
    }
    // Reached for system, and also for any value outside the three enumerators.
    return QStringLiteral("system");
}

bool Theme::dark() const
{
    switch (mode()) {
    case ThemeMode::dark:
        return true;
    case ThemeMode::light:
        return false;
    case ThemeMode::system:
        break;
    }
    return m_systemDark;
}

QVariantList Theme::heroGradient() const
{
    QVariantList colors;
    // Each ARGB word of the current palette's gradient becomes a QColor in the list that QML
    // reads.
    for (const quint32 argb : palette().heroGradient)
        colors.append(c(argb));
    return colors;
}

} // namespace tessarine
