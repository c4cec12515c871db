#pragma once

#include "core/game/gametypes.h"
#include "core/puzzle/puzfile.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

namespace tessarine {

/// The solving state of one puzzle and every rule of play: letters, marks, pencil flags, the
/// cursor and its direction, the solved flag and the clock.
///
/// Words are fixed at construction, so pointers to them returned here stay valid for the life of
/// the game.
class Game : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int ticks READ ticks NOTIFY ticksChanged)

public:
    /// Milliseconds from a monotonic source; only differences between readings matter.
    using TimeSource = std::function<qint64()>;

    /// 10,000 hours: the clock stops there, so that no sum of seconds can overflow.
    static constexpr int MaxElapsedSeconds = 36'000'000;

    explicit Game(const PuzFile &puz, QObject *parent = nullptr);
    ~Game() override;

    // The puzzle and its words.
    [[nodiscard]] const PuzFile &puz() const { return m_puz; }
    [[nodiscard]] const QList<int> &numbers() const { return m_numbers; }
    [[nodiscard]] const QList<Word> &acrossWords() const { return m_acrossWords; }
    [[nodiscard]] const QList<Word> &downWords() const { return m_downWords; }
    /// Per square, the index into acrossWords() of the square's across word, or -1.
    [[nodiscard]] const QList<int> &acrossOf() const { return m_acrossOf; }
    /// Per square, the index into downWords() of the square's down word, or -1.
    [[nodiscard]] const QList<int> &downOf() const { return m_downOf; }
    [[nodiscard]] const Word *acrossWordAt(int i) const;
    [[nodiscard]] const Word *downWordAt(int i) const;

    // Solving state.
    [[nodiscard]] const QStringList &fill() const { return m_fill; }
    [[nodiscard]] const QList<Mark> &marks() const { return m_marks; }
    [[nodiscard]] const QList<bool> &pencil() const { return m_pencil; }
    [[nodiscard]] int cursor() const { return m_cursor; }
    [[nodiscard]] bool across() const { return m_across; }
    [[nodiscard]] bool solved() const { return m_solved; }
    [[nodiscard]] bool skipFilled() const { return m_skipFilled; }
    [[nodiscard]] bool autocheck() const { return m_autocheck; }
    [[nodiscard]] bool pencilMode() const { return m_pencilMode; }

    // Derived values.
    /// A square outside the grid is not black.
    [[nodiscard]] bool isBlack(int i) const;
    [[nodiscard]] bool isCorrect(int i) const;
    /// The word in the current direction at the cursor, falling back to the other direction.
    [[nodiscard]] const Word *currentWord() const;
    /// The word of the other direction at the cursor, without fallback.
    [[nodiscard]] const Word *crossingWord() const;
    /// Across words followed by down words.
    [[nodiscard]] QList<Word> allWords() const;
    [[nodiscard]] bool wordFilled(const Word &word) const;
    [[nodiscard]] int filledCount() const;
    [[nodiscard]] int whiteCount() const { return m_whiteCount; }
    /// filledCount() / whiteCount(), 0 for a grid without open squares.
    [[nodiscard]] double progress() const;

    // Play.
    /// Enters text in the cursor square; a text cellValue() refuses changes nothing.
    void type(const QString &text);
    void backspace();
    void clearSquare();
    /// One arrow key: one step is +1 or -1, the other 0.
    void move(int rowStep, int columnStep);
    void nextWord(bool backwards = false);
    void toggleDirection();
    void selectWord(const Word &word);
    void selectCell(int i);
    void togglePencilMode();
    void toggleUnsure(int i);
    /// Marks every wrong, filled, unrevealed square of the scope; returns how many.
    int check(Scope scope);
    void reveal(Scope scope);
    /// Applies another player's edit, already validated by the session; never echoed back. An
    /// edit whose value cellValue() refuses is ignored.
    void applyRemote(const CellEdit &edit);

    // The clock.
    void startTimer();
    void stopTimer();
    [[nodiscard]] bool clockRunning() const { return m_startedAt.has_value(); }
    [[nodiscard]] int elapsedSeconds() const;
    /// Counting goes on from `seconds` (kept within 0..MaxElapsedSeconds) if the clock runs.
    void setElapsedSeconds(int seconds);
    [[nodiscard]] int ticks() const { return m_ticks; }
    /// An empty source restores the steady clock. Time already counted is kept.
    void setTimeSource(TimeSource source);

    // Restoring saved or received state. These do not notify and do not call the callbacks; the
    // list setters ignore a list of the wrong length and return false. Blocks stay empty and
    // unmarked, a value cellValue() refuses leaves its square empty, and an empty square is never
    // pencilled, so restore fill before pencil.
    bool setFill(const QStringList &fill);
    bool setMarks(const QList<Mark> &marks);
    bool setPencil(const QList<bool> &pencil);
    /// Refuses a square outside the grid or a block.
    bool setCursor(int i);
    void setAcross(bool across);
    /// Setting it stops the clock for good.
    void setSolved(bool solved);

    // Settings copied in by the solver screen.
    void setSkipFilled(bool on) { m_skipFilled = on; }
    void setAutocheck(bool on) { m_autocheck = on; }
    /// Notifies when the mode changes.
    void setPencilMode(bool on);

    // Callbacks; an empty function detaches.
    void setOnLocalEdit(std::function<void(const CellEdit &)> callback);
    void setOnSolved(std::function<void()> callback);
    void setOnFilledWrong(std::function<void()> callback);

    /// Stops the clock for good and drops every listener and callback.
    void dispose();

Q_SIGNALS:
    /// Something a player can see has changed.
    void changed();
    /// The clock has run one more second.
    void ticksChanged();

private:
    Game(const PuzFile &puz, WordLayout &&layout, QObject *parent);

    [[nodiscard]] bool inGrid(int i) const { return i >= 0 && i < m_puz.size(); }
    [[nodiscard]] bool isOpen(int i) const { return inGrid(i) && !m_puz.isBlock(i); }
    /// Position in allWords() of the current word, or -1.
    [[nodiscard]] int currentWordId() const;
    [[nodiscard]] const Word &wordById(int id) const;
    [[nodiscard]] bool hasWord(int i, bool across) const;
    [[nodiscard]] qint64 now() const;

    void set(int i, const QString &value, std::optional<Mark> mark = std::nullopt,
             std::optional<bool> unsure = std::nullopt);
    void sendLocal(int i);
    void advance();
    void checkDone();
    [[nodiscard]] QList<int> cells(Scope scope) const;
    void selectWordCells(bool across, const QList<int> &cells);
    void fixDirection();
    void onTick();

    // Never changed after construction, so pointers to words stay valid.
    const PuzFile m_puz;
    const QList<int> m_numbers;
    const QList<Word> m_acrossWords;
    const QList<Word> m_downWords;
    const QList<int> m_acrossOf;
    const QList<int> m_downOf;
    const int m_whiteCount;

    QStringList m_fill;
    QList<Mark> m_marks;
    QList<bool> m_pencil;
    int m_cursor = 0;
    bool m_across = true;
    bool m_solved = false;
    bool m_skipFilled = true;
    bool m_autocheck = false;
    bool m_pencilMode = false;
    bool m_filledWrongNoticed = false;
    bool m_disposed = false;

    std::function<void(const CellEdit &)> m_onLocalEdit;
    std::function<void()> m_onSolved;
    std::function<void()> m_onFilledWrong;

    TimeSource m_timeSource;
    int m_elapsedBase = 0;
    std::optional<qint64> m_startedAt;
    QTimer m_ticker;
    int m_ticks = 0;
};

} // namespace tessarine
