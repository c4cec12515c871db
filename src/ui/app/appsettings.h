#pragma once

#include "core/library/libraryrules.h"
#include "core/settings/settings.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QQmlEngine;
class QJSEngine;

namespace tessarine {

/// The one Settings object of the running application, as screens see it, and its one writer:
/// every change is saved at once and announced. A save that fails keeps the change in memory,
/// is announced once per run of failures, and is tried again with the next change.
class AppSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString playerName READ playerName WRITE setPlayerName NOTIFY changed)
    Q_PROPERTY(int playerColor READ playerColor WRITE setPlayerColor NOTIFY changed)
    Q_PROPERTY(QColor playerColorValue READ playerColorValue NOTIFY changed)
    Q_PROPERTY(QString themeMode READ themeMode WRITE setThemeMode NOTIFY changed)
    Q_PROPERTY(bool skipFilled READ skipFilled WRITE setSkipFilled NOTIFY changed)
    Q_PROPERTY(bool showTimer READ showTimer WRITE setShowTimer NOTIFY changed)
    Q_PROPERTY(bool onScreenKeyboard READ onScreenKeyboard WRITE setOnScreenKeyboard NOTIFY changed)
    Q_PROPERTY(bool cluePanel READ cluePanel WRITE setCluePanel NOTIFY changed)
    Q_PROPERTY(bool showOtherNames READ showOtherNames WRITE setShowOtherNames NOTIFY changed)
    Q_PROPERTY(bool streamerMode READ streamerMode WRITE setStreamerMode NOTIFY changed)
    Q_PROPERTY(bool assistsEnabled READ assistsEnabled WRITE setAssistsEnabled NOTIFY changed)
    Q_PROPERTY(bool autocheck READ autocheck WRITE setAutocheck NOTIFY changed)
    /// The system asks applications to keep animation to a minimum.
    Q_PROPERTY(bool reducedMotion READ reducedMotion CONSTANT)

public:
    explicit AppSettings(Settings settings, QObject *parent = nullptr);
    ~AppSettings() override;

    /// The instance the application created; QML's singleton is this same object.
    [[nodiscard]] static AppSettings *instance();
    /// The running application's settings, or the defaults where none was made (a model used on
    /// its own).
    [[nodiscard]] static const Settings &current();
    static AppSettings *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] const Settings &settings() const { return m_settings; }

    /// Applies `edit` to the settings, then saves and announces the change.
    void update(const std::function<void(Settings &)> &edit);

    [[nodiscard]] QString playerName() const { return m_settings.playerName; }
    [[nodiscard]] int playerColor() const { return m_settings.colorIndex(); }
    [[nodiscard]] QColor playerColorValue() const;
    [[nodiscard]] QString themeMode() const { return m_settings.themeMode; }
    [[nodiscard]] bool skipFilled() const { return m_settings.skipFilled; }
    [[nodiscard]] bool showTimer() const { return m_settings.showTimer; }
    [[nodiscard]] bool onScreenKeyboard() const { return m_settings.onScreenKeyboard(); }
    [[nodiscard]] bool cluePanel() const { return m_settings.cluePanel; }
    [[nodiscard]] bool showOtherNames() const { return m_settings.showOtherNames; }
    [[nodiscard]] bool streamerMode() const { return m_settings.streamerMode; }
    [[nodiscard]] bool assistsEnabled() const { return m_settings.assistsEnabled; }
    [[nodiscard]] bool autocheck() const { return m_settings.autocheck; }
    [[nodiscard]] static bool reducedMotion();

    /// The name field's rule: the trimmed text made safe, or a fresh random name when blank.
    Q_INVOKABLE void setPlayerNameFromField(const QString &text);
    /// The splash screen's Play rule: the trimmed text cleaned, or a fresh random name when blank;
    /// stores it and returns what was stored.
    Q_INVOKABLE QString playAs(const QString &text);
    Q_INVOKABLE [[nodiscard]] static QString randomName();
    void setPlayerName(const QString &name);
    void setPlayerColor(int index);
    void setThemeMode(const QString &mode);
    void setSkipFilled(bool on);
    void setShowTimer(bool on);
    void setOnScreenKeyboard(bool on);
    void setCluePanel(bool on);
    void setShowOtherNames(bool on);
    void setStreamerMode(bool on);
    /// Turning assists off turns autocheck off too.
    void setAssistsEnabled(bool on);
    void setAutocheck(bool on);

    Q_INVOKABLE [[nodiscard]] int ratingOf(const QString &entryKey) const;
    /// Stores the rating (0 clears it) and marks the entry done today.
    Q_INVOKABLE void recordSolve(const QString &entryKey, int stars);

    // The library's entries: done marks, stars, the suggestion, the folder and its filter.
    void setDone(const QString &entryKey, bool done);
    void setStars(const QString &entryKey, int stars);
    [[nodiscard]] MarkDoneUndo markDone(const QString &entryKey, int stars);
    void undoMarkDone(const MarkDoneUndo &undo);
    void setSuggestion(const std::optional<QString> &entryKey);
    /// A new library folder; the old folder's suggestion goes with it.
    void setLibraryPath(const QString &path);
    void setHideCompleted(bool on);

    /// The eight player colours, in order.
    Q_INVOKABLE [[nodiscard]] static QColor playerColorAt(int index);

Q_SIGNALS:
    void changed();
    /// The settings could not be written; sent once until a save succeeds again.
    void saveFailed(const QString &message);

private:
    void save();

    template<typename T>
    void change(T &field, const T &value);

    Settings m_settings;
    bool m_saveFailing = false;
};

} // namespace tessarine
