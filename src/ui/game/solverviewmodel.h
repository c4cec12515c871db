#pragma once

#include "core/game/spoken.h"
#include "core/library/entry.h"
#include "core/puzzle/puzfile.h"
#include "ui/game/cluelistmodel.h"
#include "ui/net/joinviewmodel.h"
#include "ui/net/sessionviewmodel.h"

#include <QColor>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace tessarine {

class Game;
class AppSettings;

/// The solver screen's state and actions over one Game: the header, clue bar and clue panel
/// texts, keys, check and reveal, saving progress and the solved flow.
class SolverViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(QObject *game READ gameObject NOTIFY loadedChanged)
    Q_PROPERTY(QString title READ title NOTIFY loadedChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY loadedChanged)
    Q_PROPERTY(QString author READ author NOTIFY loadedChanged)
    Q_PROPERTY(QString copyright READ copyright NOTIFY loadedChanged)
    Q_PROPERTY(QString notes READ notes NOTIFY loadedChanged)
    Q_PROPERTY(QString dateLabel READ dateLabel NOTIFY loadedChanged)
    Q_PROPERTY(QString filePath READ filePath NOTIFY loadedChanged)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY loadedChanged)
    Q_PROPERTY(ClueListModel *acrossModel READ acrossModel CONSTANT)
    Q_PROPERTY(ClueListModel *downModel READ downModel CONSTANT)

    Q_PROPERTY(bool solved READ solved NOTIFY stateChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY stateChanged)
    Q_PROPERTY(QString infoProgress READ infoProgress NOTIFY timeChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY timeChanged)
    Q_PROPERTY(QString compactStatus READ compactStatus NOTIFY timeChanged)
    Q_PROPERTY(bool pencilMode READ pencilMode NOTIFY stateChanged)
    Q_PROPERTY(QString currentLabel READ currentLabel NOTIFY stateChanged)
    Q_PROPERTY(QString currentClue READ currentClue NOTIFY stateChanged)
    Q_PROPERTY(bool currentAcross READ currentAcross NOTIFY stateChanged)
    Q_PROPERTY(int currentRow READ currentRow NOTIFY stateChanged)
    Q_PROPERTY(bool showCrossing READ showCrossing NOTIFY stateChanged)
    Q_PROPERTY(QString crossingLabel READ crossingLabel NOTIFY stateChanged)
    Q_PROPERTY(QString crossingClue READ crossingClue NOTIFY stateChanged)
    Q_PROPERTY(bool showAcross READ showAcross WRITE setShowAcross NOTIFY showAcrossChanged)
    Q_PROPERTY(bool assistsOn READ assistsOn NOTIFY prefsChanged)
    /// The shared game, when there is one.
    Q_PROPERTY(SessionViewModel *session READ session CONSTANT)
    /// What a screen reader says next about the grid: the latest move, letter or read-out. A text
    /// said twice running differs by a trailing space, so that it is announced again.
    Q_PROPERTY(QString spoken READ spoken NOTIFY spokenChanged)

public:
    enum ScopeChoice { SquareScope, WordScope, PuzzleScope };
    Q_ENUM(ScopeChoice)
    /// What the reading keys read out.
    enum Reading { ReadClue, ReadCrossing, ReadLetters, ReadProgress };
    Q_ENUM(Reading)

    explicit SolverViewModel(QObject *parent = nullptr);
    ~SolverViewModel() override;

    /// Reads a .puz or .ipuz file and starts solving it; on failure returns the reader's message.
    Q_INVOKABLE QString openFile(const QString &path);
    /// Starts solving a library entry's puzzle (already read) with the entry's date label.
    void open(const Entry &entry, const QByteArray &puzBytes, const QString &dateLabel);
    /// Starts solving a joined game's puzzle with its session, taken from `joined`.
    Q_INVOKABLE void openJoined(tessarine::JoinedGame *joined);

    [[nodiscard]] bool loaded() const { return m_game != nullptr; }
    [[nodiscard]] Game *game() const { return m_game.get(); }
    [[nodiscard]] QObject *gameObject() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QString author() const;
    [[nodiscard]] QString copyright() const;
    [[nodiscard]] QString notes() const;
    [[nodiscard]] QString dateLabel() const { return m_dateLabel; }
    [[nodiscard]] QString filePath() const { return m_entry.puzzlePath; }
    [[nodiscard]] QString sizeText() const;
    [[nodiscard]] ClueListModel *acrossModel() { return &m_acrossModel; }
    [[nodiscard]] ClueListModel *downModel() { return &m_downModel; }
    [[nodiscard]] SessionViewModel *session() { return &m_session; }

    [[nodiscard]] bool solved() const;
    [[nodiscard]] QString progressText() const;
    [[nodiscard]] QString infoProgress() const;
    [[nodiscard]] QString timeText() const;
    [[nodiscard]] QString compactStatus() const;
    [[nodiscard]] bool pencilMode() const;
    [[nodiscard]] QString currentLabel() const;
    [[nodiscard]] QString currentClue() const;
    [[nodiscard]] bool currentAcross() const;
    /// The current word's row in its direction's list, or -1.
    [[nodiscard]] int currentRow() const;
    [[nodiscard]] bool showCrossing() const;
    [[nodiscard]] QString crossingLabel() const;
    [[nodiscard]] QString crossingClue() const;
    [[nodiscard]] bool showAcross() const { return m_showAcross; }
    void setShowAcross(bool across);
    /// Check and reveal are offered: solving alone or hosting with the setting on, or for a
    /// joined player when the host allows them.
    [[nodiscard]] bool assistsOn() const;

    [[nodiscard]] QString spoken() const { return m_spoken; }
    /// Reads the clue, the crossing clue, the word's letters, or the progress and time out loud.
    Q_INVOKABLE void readAloud(int reading);

    /// One key press or repeat from the physical keyboard; true when it was used. Alt+C, Alt+X,
    /// Alt+L and Alt+T are the reading keys; other keys with Ctrl, Alt or the system key are left
    /// alone.
    Q_INVOKABLE bool handleKey(int key, const QString &text, int modifiers, bool autoRepeat);
    Q_INVOKABLE void typeText(const QString &text);
    Q_INVOKABLE void backspace();
    Q_INVOKABLE void toggleDirection();
    Q_INVOKABLE void nextWord(bool backwards = false);
    Q_INVOKABLE void togglePencil();
    Q_INVOKABLE void selectClue(bool across, int row);
    Q_INVOKABLE void selectCrossing();
    /// The cursor square's text, to pre-fill the rebus dialog.
    Q_INVOKABLE QString cursorText() const;
    /// The rebus field's filter: only A–Z, a–z and 0–9 are kept, at most 10 of them.
    Q_INVOKABLE [[nodiscard]] static QString rebusFilter(const QString &text);
    /// What the rebus dialog returned: a non-empty text is typed into the cursor square.
    Q_INVOKABLE void enterRebus(const QString &text);
    /// Checks the scope and announces the result; revealing the puzzle is confirmed by the screen.
    Q_INVOKABLE void check(int scope);
    Q_INVOKABLE void reveal(int scope);
    /// The solved dialog's answer.
    Q_INVOKABLE void rate(int stars);
    /// Re-reads the settings the game depends on.
    Q_INVOKABLE void applyPrefs();
    Q_INVOKABLE void saveNow();
    /// The screen goes away: stop the clock and save.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void loadedChanged();
    void stateChanged();
    void timeChanged();
    void showAcrossChanged();
    void prefsChanged();
    /// The current word changed: the clue panel scrolls its tile into view.
    void currentWordChanged();
    void toast(const QString &text);
    /// Progress was written to disk.
    void saved();
    void rebusRequested();
    void solvedDialogRequested(const QString &title, const QString &message, int rating);
    void spokenChanged();

private:
    void start(const Entry &entry, const QByteArray &puzBytes, const QString &dateLabel);
    void onSessionChanged();
    void onRemoteChanged();
    void onGameChanged();
    void onApplicationStateChanged(Qt::ApplicationState state);
    void say(const QString &text);

    Entry m_entry;
    QString m_dateLabel;
    std::unique_ptr<Game> m_game;
    ClueListModel m_acrossModel {true};
    ClueListModel m_downModel {false};
    SessionViewModel m_session;
    QTimer m_saveTimer;
    bool m_showAcross = true;
    QString m_lastWordLabel;
    bool m_closed = false;
    QString m_spoken;
    SpokenPlace m_spokenPlace;
    bool m_announcing = true;
};

} // namespace tessarine
