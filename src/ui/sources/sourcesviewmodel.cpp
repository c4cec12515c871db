/*
 * Runs puzzle-source checks for the library screen and keeps the one sources state every screen
 * and run shares. sharedState hands out that state through a weak slot, loading it from disk only
 * when no holder is alive. check snapshots what a run needs into a CheckRun and passes it to the
 * static run coroutine, which reaches the view model only through a QPointer. A file-wide flag
 * allows one run at a time: start queues a manual full check behind a running one, while an
 * automatic start is simply refused by check. The library's first usable scan starts the automatic
 * check.
 */
#include "ui/sources/sourcesviewmodel.h"

#include "core/common/errors.h"
#include "ui/app/appsettings.h"

#include <QCoroTask>
#include <QTimer>
#include <utility>

namespace tessarine {

using namespace Qt::StringLiterals;

namespace {

// One run at a time in the whole application: a run goes on after the screen that started it
// is gone, and a new library screen must not start a second one beside it.
bool g_running = false;

std::weak_ptr<SourcesState> &sharedSlot()
{
    // A weak slot does not keep the state alive; once the last screen and run drop it, the next
    // caller reloads it.
    static std::weak_ptr<SourcesState> slot;
    return slot;
}

QCoro::Task<SourcesReport> emptyReport()
{
    // An already-finished task for the early returns of check, which must still hand back a task.
    co_return SourcesReport {};
}

} // namespace

QString newPuzzlesNotice(int added)
{
    // E.g. 1 gives "1 new puzzle from your sources."; 0 takes the plural.
    return QString::number(added) + (added == 1 ? u" new puzzle"_s : u" new puzzles"_s)
        + u" from your sources."_s;
}

SourcesViewModel::SourcesViewModel(QObject *parent) : QObject(parent), m_state(sharedState()) { }

SourcesViewModel::~SourcesViewModel() = default;

std::shared_ptr<SourcesState> SourcesViewModel::sharedState()
{
    std::shared_ptr<SourcesState> state = sharedSlot().lock();
    if (!state) {
        state = std::make_shared<SourcesState>(SourcesState::load());
        sharedSlot() = state;
    }
    return state;
}

void SourcesViewModel::setLibrary(LibraryViewModel *library)
{
    if (library == m_library)
        return;
    if (m_library)
        disconnect(m_library, nullptr, this, nullptr);
    m_library = library;
    if (library) {
        connect(library, &LibraryViewModel::entriesChanged, this,
                &SourcesViewModel::onLibraryLoaded);
    }
    Q_EMIT libraryChanged();
}

void SourcesViewModel::onLibraryLoaded()
{
    // Waits for a finished scan of an existing library without a scan error; m_scanned limits this
    // to once per view model.
    if (m_scanned || !m_library || m_library->loading() || !m_library->hasLibrary()
        || !m_library->scanError().isEmpty())
        return;
    m_scanned = true;
    checkAutomatically();
}

QString SourcesViewModel::libraryPath() const
{
    // Empty when there is no library, which makes check return an empty report.
    return m_library && m_library->hasLibrary() ? m_library->libraryPath() : QString();
}

FetchContext SourcesViewModel::context() const
{
    return m_context ? *m_context : FetchContext::fromSettings(AppSettings::current());
}

QList<PuzzleSource> SourcesViewModel::sources() const
{
    return m_state->all(context().builtIn);
}

void SourcesViewModel::setProgress(bool checking, const QString &text)
{
    // Emits only when the flag or text really changes.
    if (checking == m_checking && text == m_progress)
        return;
    m_checking = checking;
    m_progress = text;
    Q_EMIT checkingChanged();
}

// What one run needs, taken when it starts: the screen may be gone before it ends.
struct SourcesViewModel::CheckRun
{
    QPointer<SourcesViewModel> self;
    std::shared_ptr<SourcesState> state;
    QString library;
    QSet<QString> finished;
    QSet<QString> started;
    KnownKeys known;
    StatusCallback status;
    std::optional<QString> only;
    FetchContext fetch;
    bool automatic = false;
    QDateTime start;
};

QCoro::Task<SourcesReport> SourcesViewModel::check(bool automatic, std::optional<QString> only,
                                                   StatusCallback status)
{
    CheckRun job {.self = this,
                  .state = m_state,
                  .library = libraryPath(),
                  .known = std::make_shared<QSet<QString>>(),
                  .only = std::move(only),
                  .fetch = context(),
                  .automatic = automatic};
    // One clock reading serves both the three-hour gate and the stamp saved when the run ends.
    job.start = job.fetch.now();
    // Both early returns come before g_running is set, so an empty report never leaves the flag
    // raised.
    if (job.library.isEmpty() || g_running)
        return emptyReport();
    // A last run stamped in the future (a clock set wrong once) does not hold checks back.
    if (automatic && m_state->lastAutoCheck) {
        const qint64 since = m_state->lastAutoCheck->secsTo(job.start);
        // E.g. last run 2 hours ago gives 7200 < 10800 and is skipped; a negative gap runs.
        if (since >= 0 && since < AutoCheckHours * 3600)
            return emptyReport();
    }

    // The library as it is now, by entry name, for the keep rules.
    const Settings &settings = AppSettings::current();
    // Puzzles completed in the settings count as finished even when their entry is no longer in
    // the library.
    for (auto it = settings.completed.cbegin(); it != settings.completed.cend(); ++it)
        job.finished.insert(it.key());
    // m_library is set here because a non-empty library path needs it; e.g. progress 0.5 marks
    // started only, 1 marks both.
    for (const Entry &e : m_library->entries()) {
        const double progress = m_library->summaryOf(e).progress;
        if (progress >= 1)
            job.finished.insert(e.key);
        if (progress > 0)
            job.started.insert(e.key);
        if (!e.puzzleKey.isEmpty())
            job.known->insert(e.puzzleKey);
    }

    g_running = true;
    setProgress(true, QString());
    // Each progress line updates this view model and emits stateChanged so open screens repaint,
    // then goes on to the caller's callback.
    job.status = [self = job.self, status = std::move(status)](const QString &text) {
        if (self) {
            self->setProgress(true, text);
            Q_EMIT self->stateChanged();
        }
        if (status)
            status(text);
    };
    return run(std::move(job));
}

QCoro::Task<SourcesReport> SourcesViewModel::run(CheckRun job)
{
    // Cleared however the run ends.
    struct Done
    {
        QPointer<SourcesViewModel> self;
        ~Done()
        {
            // Done is destroyed with the coroutine frame, so the flag drops on success and when
            // checkSources throws alike.
            g_running = false;
            if (self) {
                self->setProgress(false, QString());
                Q_EMIT self->stateChanged();
                // exchange reads and resets the request together; the zero timer starts the queued
                // run once this frame is gone and the flag is already down.
                if (std::exchange(self->m_checkAgain, false))
                    QTimer::singleShot(0, self, &SourcesViewModel::checkAll);
            }
        }
    } done {job.self};

    auto checking = checkSources(
        job.library, *job.state,
        [finished = job.finished](const QString &name) { return finished.contains(name); },
        [started = job.started](const QString &name) { return started.contains(name); }, job.known,
        job.status, job.only, job.fetch);
    const SourcesReport report = co_await checking;
    // Stamped for manual and single-source runs too, so they also delay the next automatic run.
    job.state->lastAutoCheck = job.start;
    job.state->save();
    // The library rescans only when files were added or removed.
    if (job.self && (report.added > 0 || report.removed > 0))
        job.self->rescanLibrary();
    // Only the automatic run toasts; manual runs hand their report to the caller.
    if (job.self && job.automatic && report.added > 0)
        Q_EMIT job.self->notice(newPuzzlesNotice(report.added));
    co_return report;
}

void SourcesViewModel::checkAutomatically()
{
    start(true);
}

void SourcesViewModel::checkAll()
{
    start(false);
}

void SourcesViewModel::start(bool automatic)
{
    // Changes made while a run goes on are checked as soon as it ends.
    if (g_running && !automatic) {
        m_checkAgain = true;
        return;
    }
    QCoro::connect(
        [](QCoro::Task<SourcesReport> run) -> QCoro::Task<QString> {
            try {
                co_await run;
            } catch (const PlainError &e) {
                co_return e.message();
            } catch (const std::exception &) {
                co_return u"Something went wrong."_s;
            }
            co_return QString();
        }(check(automatic)),
        this,
        [this](const QString &failure) {
            if (!failure.isEmpty())
                Q_EMIT notice(saveFailure(failure));
        });
}

void SourcesViewModel::save()
{
    try {
        m_state->save();
    } catch (const PlainError &e) {
        Q_EMIT notice(saveFailure(e.message()));
    }
    // Emitted even after a failed save, so screens repaint from the state in memory.
    Q_EMIT stateChanged();
}

QString SourcesViewModel::saveFailure(const QString &why)
{
    return u"Your puzzle sources could not be saved. "_s + why;
}

void SourcesViewModel::saveAfterWork(const QPointer<SourcesViewModel> &owner, SourcesState &state,
                                     bool rescan)
{
    // With the view model alive, failures reach the user as notices; otherwise the save is quiet.
    if (owner) {
        owner->save();
        if (rescan)
            owner->rescanLibrary();
        return;
    }
    try {
        state.save();
    } catch (const PlainError &) {
        // Nobody is left to tell; the next save of the sources writes it.
    }
}

void SourcesViewModel::rescanLibrary()
{
    if (m_library)
        m_library->rescan();
}

} // namespace tessarine
