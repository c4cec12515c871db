/*
 * Holds the application's Settings and routes every write through update, which edits, saves and
 * emits changed. Most setters go through change, which skips the whole update when the new value
 * is equal. The constructor registers the object as the process-wide instance returned by
 * instance, current and the QML factory; the destructor clears it only while it still points here.
 * Saving catches UserMessage and emits saveFailed only on the first failure of a run.
 */
#include "ui/app/appsettings.h"

#include "core/app/playercolors.h"
#include "core/common/dates.h"
#include "core/common/errors.h"
#include "core/net/playernames.h"

#include <QJSEngine>
#include <QQmlEngine>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace tessarine {

namespace {
AppSettings *s_instance = nullptr;
} // namespace

AppSettings::AppSettings(Settings settings, QObject *parent)
    : QObject(parent), m_settings(std::move(settings))
{
    // A later AppSettings replaces an earlier one as the instance.
    s_instance = this;
}

AppSettings::~AppSettings()
{
    // Destroying an older object must not clear a newer instance.
    if (s_instance == this)
        s_instance = nullptr;
}

AppSettings *AppSettings::instance()
{
    return s_instance;
}

const Settings &AppSettings::current()
{
    // Built on first use and returned by reference whenever no instance exists.
    static const Settings defaults;
    const AppSettings *app = instance();
    return app ? app->settings() : defaults;
}

AppSettings *AppSettings::create(QQmlEngine *, QJSEngine *)
{
    // The application owns it; QML must not delete it.
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    // QML gets the object made in C++, or null if none was constructed yet.
    return s_instance;
}

QColor AppSettings::playerColorAt(int index)
{
    return QColor::fromRgba(tessarine::playerColor(index));
}

QColor AppSettings::playerColorValue() const
{
    return playerColorAt(m_settings.colorIndex());
}

void AppSettings::save()
{
    try {
        m_settings.save();
        // A success resets the flag, so the next failure is announced again.
        m_saveFailing = false;
    } catch (const UserMessage &e) {
        if (!m_saveFailing)
            Q_EMIT saveFailed(e.message());
        m_saveFailing = true;
    }
}

void AppSettings::update(const std::function<void(Settings &)> &edit)
{
    edit(m_settings);
    // changed is emitted even when the save failed, since the edited values stay in memory.
    save();
    Q_EMIT changed();
}

template<typename T>
void AppSettings::change(T &field, const T &value)
{
    // Equal values skip update entirely: no save and no changed signal.
    if (field == value)
        return;
    update([&](Settings &) { field = value; });
}

void AppSettings::setPlayerNameFromField(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Goes through setPlayerName, so a name equal to the stored one causes no save.
    setPlayerName(trimmed.isEmpty() ? randomPlayerName() : safeName(trimmed));
}

QString AppSettings::playAs(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Cleaning runs only on non-empty text; "   " trims to empty and gets a random name.
    QString name = trimmed.isEmpty() ? QString() : cleanName(trimmed);
    if (name.isEmpty()) // blank, or nothing left once cleaned
        name = randomPlayerName();
    // Calls update directly, so it saves and signals even when the name is unchanged.
    update([&](Settings &s) { s.playerName = name; });
    return name;
}

bool AppSettings::reducedMotion()
{
#ifdef Q_OS_WIN
    // "Show animations in Windows" off turns client-area animations off.
    BOOL animations = TRUE;
    if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animations, 0))
        return !animations;
#endif
    // Qt 6.4 reports no such preference on other desktops.
    return false;
}

QString AppSettings::randomName()
{
    return randomPlayerName();
}

void AppSettings::setPlayerName(const QString &name)
{
    change(m_settings.playerName, name);
}
void AppSettings::setPlayerColor(int index)
{
    change(m_settings.playerColor, index);
}
void AppSettings::setThemeMode(const QString &mode)
{
    change(m_settings.themeMode, mode);
}
void AppSettings::setSkipFilled(bool on)
{
    change(m_settings.skipFilled, on);
}
void AppSettings::setShowTimer(bool on)
{
    change(m_settings.showTimer, on);
}
void AppSettings::setOnScreenKeyboard(bool on)
{
    // The field is an optional, so while it is empty any call stores a value.
    change(m_settings.onScreenKeyboardChoice, std::optional<bool>(on));
}
void AppSettings::setCluePanel(bool on)
{
    change(m_settings.cluePanel, on);
}
void AppSettings::setShowOtherNames(bool on)
{
    change(m_settings.showOtherNames, on);
}
void AppSettings::setStreamerMode(bool on)
{
    change(m_settings.streamerMode, on);
}

void AppSettings::setAssistsEnabled(bool on)
{
    if (on == m_settings.assistsEnabled)
        return;
    // Both fields change in one edit, so only one save and one changed signal follow.
    update([on](Settings &s) {
        s.assistsEnabled = on;
        if (!on)
            s.autocheck = false;
    });
}

void AppSettings::setAutocheck(bool on)
{
    // With assists off, any request stores false.
    change(m_settings.autocheck, on && m_settings.assistsEnabled);
}

int AppSettings::ratingOf(const QString &entryKey) const
{
    // An entry without a rating reads as 0.
    return m_settings.ratings.value(entryKey, 0);
}

void AppSettings::recordSolve(const QString &entryKey, int stars)
{
    // An empty key is ignored rather than marked done; otherwise the undo record is thrown away.
    if (entryKey.isEmpty())
        return;
    (void)markDone(entryKey, stars);
}

void AppSettings::setDone(const QString &entryKey, bool done)
{
    update([&](Settings &s) { tessarine::setDone(s, entryKey, done, QDate::currentDate()); });
}

void AppSettings::setStars(const QString &entryKey, int stars)
{
    update([&](Settings &s) { tessarine::setStars(s, entryKey, stars); });
}

MarkDoneUndo AppSettings::markDone(const QString &entryKey, int stars)
{
    MarkDoneUndo undo;
    update(
        [&](Settings &s) { undo = tessarine::markDone(s, entryKey, stars, QDate::currentDate()); });
    return undo;
}

void AppSettings::undoMarkDone(const MarkDoneUndo &undo)
{
    update([&](Settings &s) { tessarine::undoMarkDone(s, undo, QDate::currentDate()); });
}

void AppSettings::setSuggestion(const std::optional<QString> &entryKey)
{
    change(m_settings.suggestion, entryKey);
}

void AppSettings::setLibraryPath(const QString &path)
{
    update([&](Settings &s) {
        s.libraryPath = path;
        // This setter has no equality check, so setting the same path still saves, signals and
        // clears the suggestion.
        s.suggestion.reset();
    });
}

void AppSettings::setHideCompleted(bool on)
{
    change(m_settings.hideCompleted, on);
}

} // namespace tessarine
