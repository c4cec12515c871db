/*
 * Holds the solving state of one puzzle: the fill, mark and pencil flag of each square, the cursor
 * and direction, the solved flag and the clock. Player edits pass through set(), which leaves
 * revealed squares alone, applies autocheck and pencil mode, and reports each change to the
 * local-edit callback; remote edits are written directly and not reported back. checkDone() after
 * a fill decides between solving and the wrong-fill notice, which fires once per full grid. Word
 * ids number across words first, then down words. Elapsed time is a stored base plus the time
 * since start, read from a replaceable time source.
 */
#include "core/game/game.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace tessarine {

namespace {

// The ticker only prompts repaints; elapsed time comes from the time source, never from counting
// ticks.
constexpr int TickMs = 1000;

qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Calls a copy, so a callback may detach itself (or the others) while it runs.
template<typename F, typename... Args>
void call(const F &callback, Args &&...args)
{
    // An empty callback is skipped.
    if (F copy = callback)
        copy(std::forward<Args>(args)...);
}

} // namespace

Game::Game(const PuzFile &puz, QObject *parent) : Game(puz, layOutWords(puz), parent) { }

Game::Game(const PuzFile &puz, WordLayout &&layout, QObject *parent)
    : QObject(parent),
      m_puz(puz),
      m_numbers(std::move(layout.numbers)),
      m_acrossWords(std::move(layout.acrossWords)),
      m_downWords(std::move(layout.downWords)),
      m_acrossOf(std::move(layout.acrossOf)),
      m_downOf(std::move(layout.downOf)),
      m_whiteCount(layout.whiteCount),
      m_fill(puz.size()),
      m_marks(puz.size(), Mark::none),
      m_pencil(puz.size(), false),
      m_timeSource(steadyMs)
{
    // A grid without numbers has only one-square runs; start on an open square rather than on
    // a block.
    const auto numbered =
        std::find_if(m_numbers.cbegin(), m_numbers.cend(), [](int number) { return number != 0; });
    if (numbered != m_numbers.cend()) {
        // Numbers hold 0 for unnumbered squares, so this is the first numbered square.
        m_cursor = int(numbered - m_numbers.cbegin());
    } else {
        // With every square a block, the cursor keeps its initial value.
        for (int i = 0; i < puz.size(); ++i) {
            if (!puz.isBlock(i)) {
                m_cursor = i;
                break;
            }
        }
    }

    m_ticker.setInterval(TickMs);
    connect(&m_ticker, &QTimer::timeout, this, &Game::onTick);
}

Game::~Game() = default;

// ---- Words and derived values ----

const Word *Game::acrossWordAt(int i) const
{
    // m_acrossOf maps a square to an index into m_acrossWords, or -1 when no across word runs
    // through it.
    return inGrid(i) && m_acrossOf.at(i) >= 0 ? &m_acrossWords.at(m_acrossOf.at(i)) : nullptr;
}

const Word *Game::downWordAt(int i) const
{
    return inGrid(i) && m_downOf.at(i) >= 0 ? &m_downWords.at(m_downOf.at(i)) : nullptr;
}

bool Game::isBlack(int i) const
{
    return inGrid(i) && m_puz.isBlock(i);
}

bool Game::isCorrect(int i) const
{
    if (!inGrid(i))
        return false;
    // A square counts as correct only when filled: answer "STAR" accepts "star" or "S", but not
    // "ST".
    const QString text = m_fill.at(i).toUpper();
    if (text.isEmpty())
        return false;
    const QString &answer = m_puz.answers.at(i);
    if (text == answer)
        return true;
    // A rebus square may be solved with the answer's first letter alone.
    return answer.size() > 1 && text == answer.left(1);
}

bool Game::hasWord(int i, bool across) const
{
    return inGrid(i) && (across ? m_acrossOf : m_downOf).at(i) >= 0;
}

int Game::currentWordId() const
{
    if (!inGrid(m_cursor))
        return -1;
    const int acrossId = m_acrossOf.at(m_cursor);
    const int downId = m_downOf.at(m_cursor);
    const int acrossAll = acrossId;
    // Down ids follow all across ids: with 30 across words, down word 4 has id 34.
    const int downAll = downId >= 0 ? int(m_acrossWords.size()) + downId : -1;
    // The word in the current direction wins; the other is the fallback.
    if (m_across)
        return acrossAll >= 0 ? acrossAll : downAll;
    return downAll >= 0 ? downAll : acrossAll;
}

const Word &Game::wordById(int id) const
{
    // Reverses the numbering of currentWordId().
    return id < m_acrossWords.size() ? m_acrossWords.at(id)
                                     : m_downWords.at(id - m_acrossWords.size());
}

const Word *Game::currentWord() const
{
    const int id = currentWordId();
    return id >= 0 ? &wordById(id) : nullptr;
}

const Word *Game::crossingWord() const
{
    return m_across ? downWordAt(m_cursor) : acrossWordAt(m_cursor);
}

QList<Word> Game::allWords() const
{
    // Across words first, so a word's position here equals its id.
    return m_acrossWords + m_downWords;
}

bool Game::wordFilled(const Word &word) const
{
    return std::all_of(word.cells.cbegin(), word.cells.cend(),
                       [this](int i) { return inGrid(i) && !m_fill.at(i).isEmpty(); });
}

int Game::filledCount() const
{
    int count = 0;
    for (int i = 0; i < m_puz.size(); ++i) {
        if (!m_puz.isBlock(i) && !m_fill.at(i).isEmpty())
            ++count;
    }
    return count;
}

double Game::progress() const
{
    // A grid of blocks only reports 0 rather than dividing by zero.
    return m_whiteCount == 0 ? 0.0 : double(filledCount()) / m_whiteCount;
}

// ---- Internal steps ----

void Game::set(int i, const QString &value, std::optional<Mark> mark, std::optional<bool> unsure)
{
    // Blocks never hold text, whatever the cursor is on.
    if (!isOpen(i) || m_marks.at(i) == Mark::revealed)
        return;
    m_fill[i] = value;
    // An explicit mark wins; otherwise autocheck marks a wrong letter at once, and without
    // autocheck any earlier mark is cleared.
    if (mark)
        m_marks[i] = *mark;
    else if (m_autocheck && !value.isEmpty())
        m_marks[i] = isCorrect(i) ? Mark::none : Mark::wrong;
    else
        m_marks[i] = Mark::none;
    // Only a filled square can be pencilled; without an explicit flag, pencil mode decides.
    m_pencil[i] = !value.isEmpty() && unsure.value_or(m_pencilMode);
    // Backspace and clear run no completion test, so an emptied square re-arms the wrong-fill
    // notice here; otherwise refilling that same square would never tell the player again.
    if (value.isEmpty())
        m_filledWrongNoticed = false;
    sendLocal(i);
}

void Game::sendLocal(int i)
{
    call(m_onLocalEdit, CellEdit {i, m_fill.at(i), m_marks.at(i), m_pencil.at(i)});
}

void Game::advance()
{
    const Word *word = currentWord();
    if (!word)
        return;
    const QList<int> &cells = word->cells;
    // The cursor lies in its own current word, so p is a valid position.
    const qsizetype p = cells.indexOf(m_cursor);
    // Looks for the first empty square after the cursor, then wraps to the word's start: cells a,
    // b, c, d with the cursor on b, c filled and d empty moves to d.
    if (m_skipFilled) {
        for (qsizetype k = p + 1; k < cells.size(); ++k) {
            if (m_fill.at(cells.at(k)).isEmpty()) {
                m_cursor = cells.at(k);
                return;
            }
        }
        for (qsizetype k = 0; k < p; ++k) {
            if (m_fill.at(cells.at(k)).isEmpty()) {
                m_cursor = cells.at(k);
                return;
            }
        }
    }
    // Otherwise one step on; on the last square the cursor stays.
    if (p + 1 < cells.size())
        m_cursor = cells.at(p + 1);
}

void Game::checkDone()
{
    // An incomplete grid re-arms the wrong-fill notice.
    if (m_solved || filledCount() < m_whiteCount) {
        m_filledWrongNoticed = false;
        return;
    }
    for (int i = 0; i < m_puz.size(); ++i) {
        if (!m_puz.isBlock(i) && !isCorrect(i)) {
            // Once per full grid; emptying any square re-arms the notice.
            if (!m_filledWrongNoticed) {
                m_filledWrongNoticed = true;
                call(m_onFilledWrong);
            }
            return;
        }
    }
    // The clock stops before onSolved runs, so the callback sees the final time.
    m_solved = true;
    stopTimer();
    call(m_onSolved);
}

QList<int> Game::cells(Scope scope) const
{
    QList<int> result;
    switch (scope) {
    case Scope::puzzle:
        for (int i = 0; i < m_puz.size(); ++i) {
            if (!m_puz.isBlock(i))
                result.append(i);
        }
        return result;
    case Scope::word:
        // Word scope falls back to the single square when no word covers the cursor.
        if (const Word *word = currentWord())
            return word->cells;
        break;
    case Scope::square:
        break;
    }
    if (isOpen(m_cursor))
        result.append(m_cursor);
    return result;
}

void Game::fixDirection()
{
    // Leaves the direction on one that has a word at the cursor, or across when neither has.
    if (m_across && !hasWord(m_cursor, true))
        m_across = false;
    if (!m_across && !hasWord(m_cursor, false))
        m_across = true;
}

void Game::selectWordCells(bool across, const QList<int> &cells)
{
    m_across = across;
    const auto empty = std::find_if(cells.cbegin(), cells.cend(),
                                    [this](int i) { return m_fill.at(i).isEmpty(); });
    // Lands on the word's first empty square, else its first square.
    m_cursor = empty != cells.cend() ? *empty : cells.first();
    Q_EMIT changed();
}

// ---- Play ----

void Game::type(const QString &text)
{
    // Whatever the screen passes, a square only takes what a progress file and the other players
    // accept.
    const std::optional<QString> value = cellValue(text);
    // A solved grid is frozen, and text that cellValue() rejects is dropped.
    if (m_solved || !value)
        return;
    // Typing over a revealed square only moves on.
    if (m_marks.at(m_cursor) == Mark::revealed) {
        advance();
    } else {
        set(m_cursor, *value);
        advance();
        checkDone();
    }
    Q_EMIT changed();
}

void Game::backspace()
{
    if (m_solved)
        return;
    int target = m_cursor;
    // On an empty or revealed square, backspace steps back one square in the word and clears that
    // one; at the word's start nothing changes.
    if (m_fill.at(m_cursor).isEmpty() || m_marks.at(m_cursor) == Mark::revealed) {
        const Word *word = currentWord();
        const qsizetype p = word ? word->cells.indexOf(m_cursor) : 0;
        if (p <= 0) {
            Q_EMIT changed();
            return;
        }
        m_cursor = word->cells.at(p - 1);
        target = m_cursor;
    }
    set(target, QString());
    Q_EMIT changed();
}

void Game::clearSquare()
{
    if (m_solved)
        return;
    set(m_cursor, QString());
    Q_EMIT changed();
}

void Game::move(int rowStep, int columnStep)
{
    if (rowStep == 0 && columnStep == 0)
        return;
    // A horizontal step means across; a vertical one, down.
    const bool moveAcross = columnStep != 0;
    // The first press across the current direction only turns.
    if (moveAcross != m_across && hasWord(m_cursor, moveAcross)) {
        // The first press across the current direction only turns.
        m_across = moveAcross;
        Q_EMIT changed();
        return;
    }
    int row = m_cursor / m_puz.width;
    int column = m_cursor % m_puz.width;
    // Skips blocks in the step's direction; reaching the edge leaves the cursor where it was.
    do {
        row += rowStep;
        column += columnStep;
        if (row < 0 || row >= m_puz.height || column < 0 || column >= m_puz.width)
            return;
    } while (m_puz.isBlock(row * m_puz.width + column));
    m_cursor = row * m_puz.width + column;
    fixDirection();
    Q_EMIT changed();
}

void Game::nextWord(bool backwards)
{
    const int count = int(m_acrossWords.size() + m_downWords.size());
    if (count == 0)
        return;
    // With no current word the search starts from id 0.
    const int start = std::max(currentWordId(), 0);
    const int step = backwards ? -1 : 1;
    for (int k = 1; k <= count; ++k) {
        // Wraps both ways: 10 words, start 0, backwards, k 1 gives ((-1 % 10) + 10) % 10 = 9.
        const int id = ((start + step * k) % count + count) % count;
        const Word &word = wordById(id);
        // After trying every word the last one reached is taken whatever its state.
        if (!m_skipFilled || !wordFilled(word) || k == count) {
            selectWordCells(word.across, word.cells);
            return;
        }
    }
}

void Game::toggleDirection()
{
    // Turns only when the other direction has a word at the cursor.
    if (!hasWord(m_cursor, !m_across))
        return;
    m_across = !m_across;
    Q_EMIT changed();
}

void Game::selectWord(const Word &word)
{
    // Only squares of this grid can take the cursor.
    if (word.cells.isEmpty() || !std::all_of(word.cells.cbegin(), word.cells.cend(), [this](int i) {
            return isOpen(i);
        }))
        return;
    selectWordCells(word.across, word.cells);
}

void Game::selectCell(int i)
{
    if (!isOpen(i))
        return;
    // Picking the square the cursor is on turns the direction instead.
    if (i == m_cursor) {
        toggleDirection();
        return;
    }
    m_cursor = i;
    fixDirection();
    Q_EMIT changed();
}

void Game::togglePencilMode()
{
    m_pencilMode = !m_pencilMode;
    Q_EMIT changed();
}

void Game::toggleUnsure(int i)
{
    // Only a filled square that is neither revealed nor in a solved grid can change its flag.
    if (!isOpen(i) || m_fill.at(i).isEmpty() || m_marks.at(i) == Mark::revealed || m_solved)
        return;
    m_pencil[i] = !m_pencil.at(i);
    sendLocal(i);
    Q_EMIT changed();
}

int Game::check(Scope scope)
{
    int count = 0;
    for (const int i : cells(scope)) {
        // Empty, revealed and correct squares are skipped; the count is of squares newly marked
        // wrong.
        if (m_fill.at(i).isEmpty() || m_marks.at(i) == Mark::revealed || isCorrect(i))
            continue;
        set(i, m_fill.at(i), Mark::wrong, m_pencil.at(i));
        ++count;
    }
    Q_EMIT changed();
    return count;
}

void Game::reveal(Scope scope)
{
    for (const int i : cells(scope)) {
        // Squares already correct keep their fill and mark.
        if (isCorrect(i))
            continue;
        // Written directly: a reveal also overrides a square marked wrong.
        m_fill[i] = m_puz.answers.at(i);
        m_marks[i] = Mark::revealed;
        m_pencil[i] = false;
        sendLocal(i);
    }
    // A reveal can complete the grid, so the solve test runs.
    checkDone();
    Q_EMIT changed();
}

void Game::applyRemote(const CellEdit &edit)
{
    // The session validates edits; one that slips through must still not reach the grid.
    const std::optional<QString> value = cellValue(edit.value);
    if (!isOpen(edit.index) || !value)
        return;
    // Written without set(): a remote edit may overwrite a revealed square, and the local-edit
    // callback does not hear it.
    m_fill[edit.index] = *value;
    m_marks[edit.index] = edit.mark;
    m_pencil[edit.index] = !edit.value.isEmpty() && edit.pencil;
    checkDone();
    Q_EMIT changed();
}

// ---- The clock ----

qint64 Game::now() const
{
    return m_timeSource();
}

void Game::startTimer()
{
    // Starting is a no-op once solved, disposed or already running.
    if (m_solved || m_disposed || clockRunning())
        return;
    m_startedAt = now();
    m_ticker.start();
}

void Game::stopTimer()
{
    if (!clockRunning())
        return;
    // The running time is folded into the base before the start is cleared.
    m_elapsedBase = elapsedSeconds();
    m_startedAt.reset();
    m_ticker.stop();
}

int Game::elapsedSeconds() const
{
    if (!m_startedAt)
        return m_elapsedBase;
    // A source that goes backwards must not take time away.
    const qint64 ms = std::max<qint64>(now() - *m_startedAt, 0);
    // Whole seconds, capped: base 120 with 2500 ms running gives 122.
    return int(std::min<qint64>(m_elapsedBase + ms / 1000, MaxElapsedSeconds));
}

void Game::setElapsedSeconds(int seconds)
{
    m_elapsedBase = std::clamp(seconds, 0, MaxElapsedSeconds);
    // A running clock measures again from now, so the new base is not added to earlier running
    // time.
    if (m_startedAt)
        m_startedAt = now();
}

void Game::setTimeSource(TimeSource source)
{
    // Elapsed time is frozen under the old source, and measuring restarts from the new source's
    // now, since two sources need not share an origin; no source means the steady clock.
    if (m_startedAt)
        m_elapsedBase = elapsedSeconds();
    m_timeSource = source ? std::move(source) : TimeSource(steadyMs);
    if (m_startedAt)
        m_startedAt = now();
}

void Game::onTick()
{
    ++m_ticks;
    Q_EMIT ticksChanged();
}

// ---- Restoring ----

bool Game::setFill(const QStringList &fill)
{
    // A list of the wrong length is refused, and nothing changes.
    if (fill.size() != m_puz.size())
        return false;
    for (int i = 0; i < m_puz.size(); ++i) {
        // Blocks are emptied, and a value cellValue() rejects becomes empty.
        m_fill[i] = m_puz.isBlock(i) ? QString() : cellValue(fill.at(i)).value_or(QString());
        if (m_fill.at(i).isEmpty())
            m_pencil[i] = false;
    }
    m_filledWrongNoticed = false;
    return true;
}

bool Game::setMarks(const QList<Mark> &marks)
{
    if (marks.size() != m_puz.size())
        return false;
    for (int i = 0; i < m_puz.size(); ++i)
        m_marks[i] = m_puz.isBlock(i) ? Mark::none : marks.at(i);
    return true;
}

bool Game::setPencil(const QList<bool> &pencil)
{
    if (pencil.size() != m_puz.size())
        return false;
    for (int i = 0; i < m_puz.size(); ++i)
        m_pencil[i] = pencil.at(i) && !m_fill.at(i).isEmpty();
    return true;
}

bool Game::setCursor(int i)
{
    if (!isOpen(i))
        return false;
    m_cursor = i;
    return true;
}

void Game::setAcross(bool across)
{
    m_across = across;
}

void Game::setSolved(bool solved)
{
    // Clearing the flag does not restart the clock.
    m_solved = solved;
    if (solved)
        stopTimer();
}

void Game::setPencilMode(bool on)
{
    if (m_pencilMode == on)
        return;
    m_pencilMode = on;
    Q_EMIT changed();
}

void Game::setOnLocalEdit(std::function<void(const CellEdit &)> callback)
{
    m_onLocalEdit = std::move(callback);
}

void Game::setOnSolved(std::function<void()> callback)
{
    m_onSolved = std::move(callback);
}

void Game::setOnFilledWrong(std::function<void()> callback)
{
    m_onFilledWrong = std::move(callback);
}

void Game::dispose()
{
    stopTimer();
    m_disposed = true;
    m_onLocalEdit = nullptr;
    m_onSolved = nullptr;
    m_onFilledWrong = nullptr;
    // After this nothing connected to the game's signals hears from it again.
    disconnect(this, nullptr, nullptr, nullptr);
}

} // namespace tessarine
