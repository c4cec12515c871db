/*
 * Drives the solver screen over one Game that it owns. openFile, open and openJoined all go
 * through start, which parses the bytes, closes and saves any previous game, builds the new Game,
 * restores saved progress, hooks up the clue models and session, and announces the opening. After
 * that, each Game::changed arrives in onGameChanged: it restarts the 800 ms save timer, refreshes
 * both clue lists, emits the property signals and passes a spoken description of the move to the
 * screen reader. Preferences from AppSettings and host choices from the session both feed
 * applyPrefs. close ends the session, stops the clock and saves, and the m_closed flag makes it
 * run once per game.
 */
#include "ui/game/solverviewmodel.h"

#include "core/common/dates.h"
#include "core/common/errors.h"
#include "core/game/formattime.h"
#include "core/game/game.h"
#include "core/game/progress.h"
#include "core/library/scan.h"
#include "core/puzzle/puzfile.h"
#include "ui/app/appsettings.h"

#include <QGuiApplication>

namespace tessarine {

namespace {
// Joins the pieces of the subtitle and the compact status line.
const QString Separator = QStringLiteral("  \u00B7  ");
} // namespace

SolverViewModel::SolverViewModel(QObject *parent) : QObject(parent)
{
    // The timer is single-shot and restarted on every game change, so a burst of typing gives one
    // save 800 ms after the last change.
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(800);
    connect(&m_saveTimer, &QTimer::timeout, this, &SolverViewModel::saveNow);
    // When the app is hidden or suspended, the clock pauses and progress is saved.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &SolverViewModel::onApplicationStateChanged);
    // Without an AppSettings instance there are no live updates, and applyPrefs falls back to its
    // defaults.
    if (AppSettings *settings = AppSettings::instance()) {
        connect(settings, &AppSettings::changed, this, &SolverViewModel::applyPrefs);
        connect(settings, &AppSettings::changed, &m_session, &SessionViewModel::settingsChanged);
    }
    // Session changes go through onSessionChanged so that a joined player's assists follow the
    // host.
    connect(&m_session, &SessionViewModel::changed, this, &SolverViewModel::onSessionChanged);
    connect(&m_session, &SessionViewModel::remoteChanged, this, &SolverViewModel::onRemoteChanged);
    connect(&m_session, &SessionViewModel::toast, this, &SolverViewModel::toast);
}

SolverViewModel::~SolverViewModel()
{
    // close does nothing when no game was opened or it was already closed, so an earlier explicit
    // close doesn't save twice.
    close();
}

QString SolverViewModel::openFile(const QString &path)
{
    // With no match, value(0) yields a default Entry whose empty puzzlePath becomes the refusal
    // message.
    Entry entry = groupPaths({path}).value(0);
    if (entry.puzzlePath.isEmpty())
        return QStringLiteral("Only .puz and .ipuz files can be opened");
    try {
        const QByteArray bytes = entry.readPuz();
        // describeEntry clears puzzlePath when it refuses the bytes; parsing again lets the
        // parser's PlainError carry the reason out through the catch.
        describeEntry(entry, bytes);
        if (entry.puzzlePath.isEmpty()) // describeEntry refused it; parse again for the message
            (void)PuzFile::parse(bytes);
        // The label is the long form of the entry's date, or empty when the entry has none.
        open(entry, bytes, entry.date ? longDate(*entry.date) : QString());
    } catch (const PlainError &e) {
        return e.message();
    }
    // An empty string means the puzzle opened.
    return QString();
}

void SolverViewModel::open(const Entry &entry, const QByteArray &puzBytes, const QString &dateLabel)
{
    start(entry, puzBytes, dateLabel);
}

void SolverViewModel::openJoined(JoinedGame *joined)
{
    // Does nothing unless there is a joined game that still holds its session.
    if (!joined || !joined->session)
        return;
    start(joined->entry, joined->puzBytes, joined->dateLabel);
    // Attached after start because start calls close, which ends the session in place. applyPrefs
    // runs again so the host's assist choices take effect.
    m_session.attachJoined(std::move(joined->session));
    applyPrefs();
}

void SolverViewModel::start(const Entry &entry, const QByteArray &puzBytes,
                            const QString &dateLabel)
{
    // Parsing comes before close, so a bad file throws while the current game keeps running
    // untouched.
    const PuzFile puz = PuzFile::parse(puzBytes);
    // close saves the old game under the old m_entry key, so m_entry may only be replaced
    // afterwards; m_closed is cleared so the new game can be closed later.
    close();
    m_closed = false;
    m_entry = entry;
    m_dateLabel = dateLabel;
    m_game = std::make_unique<Game>(puz);
    m_session.setGame(m_game.get(), puzBytes, puz.title);
    // Restores the saved fill before any signal is connected, so loading neither schedules a save
    // nor triggers an announcement.
    Progress::load(*m_game);
    // Saves first so the solved state is on disk, then asks for a rating, seeded with the stored
    // rating or 0.
    m_game->setOnSolved([this] {
        saveNow();
        const QString message = QStringLiteral("You finished \u201C%1\u201D in %2. How was it?")
                                    .arg(title(), formatTime(m_game->elapsedSeconds()));
        const AppSettings *settings = AppSettings::instance();
        Q_EMIT solvedDialogRequested(QStringLiteral("Solved!"), message,
                                     settings ? settings->ratingOf(m_entry.key) : 0);
    });
    m_game->setOnFilledWrong([this] {
        Q_EMIT toast(QStringLiteral("Every square is filled, but something isn't right yet."));
    });
    m_acrossModel.setGame(m_game.get());
    m_downModel.setGame(m_game.get());
    applyPrefs();
    const Word *word = m_game->currentWord();
    // The clue panel opens on the cursor word's direction, or on across when there is no word.
    m_showAcross = word ? word->across : true;
    // Seeds the last label so the first change emits currentWordChanged only when the word really
    // moves.
    m_lastWordLabel = word ? word->label() : QString();
    connect(m_game.get(), &Game::changed, this, &SolverViewModel::onGameChanged);
    connect(m_game.get(), &Game::ticksChanged, this, &SolverViewModel::timeChanged);
    m_game->startTimer();
    // Opening reads the title, then where the cursor stands.
    m_spokenPlace = SpokenPlace::of(*m_game);
    QStringList opening {title(), spokenWord(*m_game, word), m_spokenPlace.square};
    // Empty pieces are dropped; with no current word this gives "Title. square" with no doubled
    // separator.
    opening.removeAll(QString());
    say(opening.join(QStringLiteral(". ")));
    Q_EMIT loadedChanged();
    Q_EMIT showAcrossChanged();
    Q_EMIT stateChanged();
    Q_EMIT timeChanged();
    Q_EMIT currentWordChanged();
}

void SolverViewModel::close()
{
    if (!m_game || m_closed)
        return;
    m_closed = true;
    m_session.endSession();
    m_game->stopTimer();
    m_saveTimer.stop();
    // Saves after the clock stops, so the stored time is final.
    saveNow();
}

QObject *SolverViewModel::gameObject() const
{
    return m_game.get();
}

QString SolverViewModel::title() const
{
    // Both a missing game and an empty title give "Untitled".
    if (!m_game || m_game->puz().title.isEmpty())
        return QStringLiteral("Untitled");
    return m_game->puz().title;
}

QString SolverViewModel::subtitle() const
{
    QStringList parts;
    if (!m_dateLabel.isEmpty())
        parts.append(m_dateLabel);
    // Gives "date  ·  author", or either part alone with no separator.
    if (!author().isEmpty())
        parts.append(author());
    return parts.join(Separator);
}

QString SolverViewModel::author() const
{
    return m_game ? m_game->puz().author : QString();
}

QString SolverViewModel::copyright() const
{
    return m_game ? m_game->puz().copyright : QString();
}

QString SolverViewModel::notes() const
{
    return m_game ? m_game->puz().notes : QString();
}

QString SolverViewModel::sizeText() const
{
    if (!m_game)
        return QString();
    // For example "15 × 15, 38 across and 40 down".
    return QStringLiteral("%1 \u00D7 %2, %3 across and %4 down")
        .arg(m_game->puz().width)
        .arg(m_game->puz().height)
        .arg(m_game->acrossWords().size())
        .arg(m_game->downWords().size());
}

bool SolverViewModel::solved() const
{
    return m_game && m_game->solved();
}

QString SolverViewModel::progressText() const
{
    if (!m_game)
        return QString();
    if (m_game->solved())
        return QStringLiteral("Solved");
    // The progress is scaled by 100 and rounded, so 0.456 gives "46%".
    return QStringLiteral("%1%").arg(qRound(m_game->progress() * 100));
}

QString SolverViewModel::infoProgress() const
{
    if (!m_game)
        return QString();
    QString text = QStringLiteral("%1% filled \u00B7 %2")
                       .arg(qRound(m_game->progress() * 100))
                       .arg(formatTime(m_game->elapsedSeconds()));
    if (m_game->solved())
        text += QStringLiteral(" \u00B7 solved");
    return text;
}

QString SolverViewModel::timeText() const
{
    return m_game ? formatTime(m_game->elapsedSeconds()) : QString();
}

QString SolverViewModel::compactStatus() const
{
    if (!m_game)
        return QString();
    QStringList parts {progressText()};
    const AppSettings *settings = AppSettings::instance();
    // The time is shown when no settings exist, or when the timer setting is on.
    if (!settings || settings->showTimer())
        parts.append(timeText());
    // The session's part appears only while it reports something.
    if (const QString shared = m_session.compactStatus(); !shared.isEmpty())
        parts.append(shared);
    return parts.join(Separator);
}

bool SolverViewModel::pencilMode() const
{
    return m_game && m_game->pencilMode();
}

QString SolverViewModel::currentLabel() const
{
    const Word *w = m_game ? m_game->currentWord() : nullptr;
    return w ? w->label() : QString();
}

QString SolverViewModel::currentClue() const
{
    const Word *w = m_game ? m_game->currentWord() : nullptr;
    return w ? w->clue : QString();
}

bool SolverViewModel::currentAcross() const
{
    const Word *w = m_game ? m_game->currentWord() : nullptr;
    return w ? w->across : true;
}

int SolverViewModel::currentRow() const
{
    const Word *w = m_game ? m_game->currentWord() : nullptr;
    if (!w)
        return -1;
    // Finds the row by matching the word number in the word's own direction list; -1 when it isn't
    // there.
    const QList<Word> &list = w->across ? m_game->acrossWords() : m_game->downWords();
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).number == w->number)
            return i;
    }
    return -1;
}

bool SolverViewModel::showCrossing() const
{
    const Word *w = m_game ? m_game->crossingWord() : nullptr;
    // The crossing clue is shown only when its direction differs from the one the panel shows.
    return w && w->across != m_showAcross;
}

QString SolverViewModel::crossingLabel() const
{
    const Word *w = m_game ? m_game->crossingWord() : nullptr;
    return w ? w->label() : QString();
}

QString SolverViewModel::crossingClue() const
{
    const Word *w = m_game ? m_game->crossingWord() : nullptr;
    return w ? w->clue : QString();
}

void SolverViewModel::setShowAcross(bool across)
{
    // No signals are emitted when the value is unchanged.
    if (across == m_showAcross)
        return;
    m_showAcross = across;
    Q_EMIT showAcrossChanged();
    Q_EMIT stateChanged();
}

bool SolverViewModel::assistsOn() const
{
    // When the session gives a host choice, it overrides the local setting.
    if (const std::optional<bool> allowed = m_session.hostAssists())
        return *allowed;
    const AppSettings *settings = AppSettings::instance();
    return settings && settings->assistsEnabled();
}

void SolverViewModel::applyPrefs()
{
    if (m_game) {
        const AppSettings *settings = AppSettings::instance();
        // Skipping filled squares defaults to on when there are no settings.
        m_game->setSkipFilled(!settings || settings->skipFilled());
        // The host's autocheck choice comes first, then the local setting; with assists off,
        // autocheck is always off.
        const bool autocheck =
            m_session.hostAutocheck().value_or(settings && settings->autocheck());
        m_game->setAutocheck(assistsOn() && autocheck);
    }
    Q_EMIT prefsChanged();
    Q_EMIT timeChanged();
}

// For a host of an active session, only timeChanged is emitted, which refreshes compactStatus and
// its session part.
void SolverViewModel::onSessionChanged()
{
    // A joined player's assists follow the host's.
    if (m_session.isClient() || !m_session.active())
        applyPrefs();
    else
        Q_EMIT timeChanged();
}

void SolverViewModel::onRemoteChanged()
{
    // Both lists get the same map of players by word.
    m_acrossModel.setPresence(m_session.playersByWord());
    m_downModel.setPresence(m_session.playersByWord());
}

void SolverViewModel::onGameChanged()
{
    m_saveTimer.start();
    m_acrossModel.refresh();
    m_downModel.refresh();
    Q_EMIT stateChanged();
    Q_EMIT timeChanged();
    // The change is described against the place from before this update, and nothing is said while
    // a reveal is in progress.
    if (const QString change = spokenChange(*m_game, m_spokenPlace);
        m_announcing && !change.isEmpty())
        say(change);
    m_spokenPlace = SpokenPlace::of(*m_game);
    const Word *word = m_game->currentWord();
    const QString label = word ? word->label() : QString();
    // Returns early when the label is unchanged, so the panel only follows real word moves.
    if (label == m_lastWordLabel)
        return;
    m_lastWordLabel = label;
    // The panel switches to the new word's direction.
    if (word && word->across != m_showAcross)
        setShowAcross(word->across);
    Q_EMIT currentWordChanged();
}

void SolverViewModel::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (!m_game || m_closed)
        return;
    // Only active, suspended and hidden states are acted on; any other state leaves the clock as
    // it is.
    if (state == Qt::ApplicationActive) {
        m_game->startTimer();
    } else if (state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden) {
        m_game->stopTimer();
        saveNow();
    }
}

void SolverViewModel::saveNow()
{
    if (!m_game)
        return;
    // Stops any pending save so a queued one doesn't repeat this one.
    m_saveTimer.stop();
    // A UserMessage failure becomes a toast instead of propagating, and saved is emitted only
    // after success.
    try {
        Progress::save(*m_game, m_entry.key);
        Q_EMIT saved();
    } catch (const UserMessage &e) {
        Q_EMIT toast(e.message());
    }
}

// Saying "A" three times gives "A", "A ", then "A" again, since each text is compared with the
// last one set.
void SolverViewModel::say(const QString &text)
{
    // The same words twice running still have to reach the screen reader as a change.
    m_spoken = text == m_spoken ? text + u' ' : text;
    Q_EMIT spokenChanged();
}

void SolverViewModel::readAloud(int reading)
{
    if (!m_game)
        return;
    const Game &g = *m_game;
    // Unknown reading values say nothing.
    switch (reading) {
    case ReadClue:
        say(spokenClue(g, g.currentWord()));
        break;
    case ReadCrossing: {
        const QString crossing = spokenWord(g, g.crossingWord());
        say(crossing.isEmpty() ? QStringLiteral("No crossing word") : crossing);
        break;
    }
    case ReadLetters:
        say(spokenLetters(g, g.currentWord()));
        break;
    case ReadProgress:
        say(spokenProgress(g));
        break;
    default:
        break;
    }
}

bool SolverViewModel::handleKey(int key, const QString &text, int modifiers, bool autoRepeat)
{
    // Only Alt counts here, with the keypad bit ignored. A held reading key reads once but every
    // repeat is still consumed.
    if (m_game && (modifiers & ~Qt::KeypadModifier) == Qt::AltModifier) {
        static const QHash<int, Reading> readingKeys {{Qt::Key_C, ReadClue},
                                                      {Qt::Key_X, ReadCrossing},
                                                      {Qt::Key_L, ReadLetters},
                                                      {Qt::Key_T, ReadProgress}};
        if (const auto it = readingKeys.find(key); it != readingKeys.end()) {
            if (!autoRepeat)
                readAloud(*it);
            return true;
        }
    }
    // Keys with Ctrl, Alt or Meta are left to the screen; Shift alone passes through.
    if (!m_game || (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    Game &g = *m_game;
    switch (key) {
    case Qt::Key_Left:
        // The steps are passed as row then column: left is (0, -1) and up is (-1, 0).
        g.move(0, -1);
        return true;
    case Qt::Key_Right:
        g.move(0, 1);
        return true;
    case Qt::Key_Up:
        g.move(-1, 0);
        return true;
    case Qt::Key_Down:
        g.move(1, 0);
        return true;
    case Qt::Key_Backspace:
        g.backspace();
        return true;
    case Qt::Key_Delete:
        g.clearSquare();
        return true;
    // Backtab always goes backwards; Tab goes backwards only when Shift is held.
    case Qt::Key_Backtab:
        g.nextWord(true);
        return true;
    case Qt::Key_Tab:
        g.nextWord(modifiers & Qt::ShiftModifier);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        g.nextWord();
        return true;
    case Qt::Key_Space:
        g.toggleDirection();
        return true;
    case Qt::Key_Escape:
    case Qt::Key_Insert:
        Q_EMIT rebusRequested();
        return true;
    case Qt::Key_Period:
        // A held key toggles once.
        if (!autoRepeat)
            g.togglePencilMode();
        return true;
    case Qt::Key_Comma:
        // Some keypads have a decimal comma.
        if (!(modifiers & Qt::KeypadModifier))
            break;
        if (!autoRepeat)
            g.togglePencilMode();
        return true;
    default:
        break;
    }
    // Only a single ASCII letter or digit is typed; anything else is reported as unused.
    if (text.size() == 1) {
        const char16_t c = text.at(0).unicode();
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
            g.type(text);
            return true;
        }
    }
    return false;
}

void SolverViewModel::typeText(const QString &text)
{
    if (m_game)
        m_game->type(text);
}

void SolverViewModel::backspace()
{
    if (m_game)
        m_game->backspace();
}

void SolverViewModel::toggleDirection()
{
    if (m_game)
        m_game->toggleDirection();
}

void SolverViewModel::nextWord(bool backwards)
{
    if (m_game)
        m_game->nextWord(backwards);
}

void SolverViewModel::togglePencil()
{
    if (m_game)
        m_game->togglePencilMode();
}

void SolverViewModel::selectClue(bool across, int row)
{
    if (!m_game)
        return;
    const QList<Word> &list = across ? m_game->acrossWords() : m_game->downWords();
    if (row >= 0 && row < list.size())
        m_game->selectWord(list.at(row));
}

void SolverViewModel::selectCrossing()
{
    if (const Word *w = m_game ? m_game->crossingWord() : nullptr)
        m_game->selectWord(*w);
}

QString SolverViewModel::cursorText() const
{
    // Indexes the fill by the cursor square.
    return m_game ? m_game->fill().at(m_game->cursor()) : QString();
}

QString SolverViewModel::rebusFilter(const QString &text)
{
    QString kept;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        // The cap is tested after each kept character, so "a-b c" gives "abc" and longer input
        // stops at the tenth kept character.
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            kept.append(ch);
        if (kept.size() == 10)
            break;
    }
    return kept;
}

void SolverViewModel::enterRebus(const QString &text)
{
    if (m_game && !text.isEmpty())
        m_game->type(text);
}

void SolverViewModel::check(int scope)
{
    if (!m_game)
        return;
    // The result is the number of wrong letters found in the scope.
    const int wrong = m_game->check(Scope(scope));
    // One wrong letter reads "1 wrong letter marked."; more use "letters".
    if (wrong > 0)
        Q_EMIT toast(QStringLiteral("%1 wrong %2 marked.")
                         .arg(wrong)
                         .arg(wrong == 1 ? QStringLiteral("letter") : QStringLiteral("letters")));
    else
        Q_EMIT toast(QStringLiteral("Everything checked is correct."));
}

void SolverViewModel::reveal(int scope)
{
    if (!m_game)
        return;
    // A revealed word is read whole; the usual announcement only covers the cursor's square.
    m_announcing = false;
    m_game->reveal(Scope(scope));
    m_announcing = true;
    // The place is refreshed so the next change isn't described against the state from before the
    // reveal; a puzzle reveal says nothing here.
    m_spokenPlace = SpokenPlace::of(*m_game);
    if (scope == WordScope)
        say(spokenWord(*m_game, m_game->currentWord()));
    else if (scope == SquareScope)
        say(m_spokenPlace.square);
}

void SolverViewModel::rate(int stars)
{
    // Stars are clamped to 0–5; with no settings, nothing is recorded.
    if (AppSettings *settings = AppSettings::instance())
        settings->recordSolve(m_entry.key, std::clamp(stars, 0, 5));
}

} // namespace tessarine
