/*
 * Implements sources check: the settings and sources state are loaded, the library is scanned to
 * learn which puzzles it holds and how far each is solved, and checkSources then runs with
 * predicates built from that scan, printing each progress line as it arrives. A finished check
 * saves its start time as the last automatic check. A UserMessage from the scan or the check
 * prints to stderr and gives status 1. runSources only parses the arguments and confirms the
 * folder exists before starting the coroutine on the event loop.
 */
#include "tool/commands.h"

#include "core/common/errors.h"
#include "core/game/progress.h"
#include "core/library/scan.h"
#include "core/settings/settings.h"
#include "core/sources/fetcher.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFileInfo>

namespace tessarine::tool {

namespace {

const char *const Usage = R"(Usage: tessarine-tool sources check LIBRARY_FOLDER [--only ID]

Run one check of the puzzle sources, so that puzzles can be fetched on a schedule without opening
the app: the sources and switches of sources.json (beside the settings file), the catalog,
feeds, fixed and dated addresses, and each source's keep rule. New puzzles go
into the library's "Sources" folder. Prints "Checking NAME…" for each source, then one summary
line, then one line per source that failed ("NAME: message"). The run is recorded as the last
automatic check in sources.json.

Options:
  --only ID             check only the source with this id (if it is switched on)

Exit status: 0 done (even when some sources failed), 1 the run failed or no source has the
given id, 2 usage error.
)";

QCoro::Task<int> check(QString library, std::optional<QString> only)
{
    const Settings settings = Settings::load();
    SourcesState state = SourcesState::load();
    // Read before the scan, so the recorded check time is when this run began.
    const QDateTime started = QDateTime::currentDateTime();

    // Puzzles already in the library are duplicates, and their progress guards them from the
    // keep rules, as in the app.
    QList<Entry> entries;
    try {
        auto scanning = scanLibrary(library);
        entries = co_await scanning;
    } catch (const UserMessage &e) {
        err(e.message() + u'\n');
        co_return 1;
    }
    const QMap<QString, SolveSummary> summaries = Progress::summaries();
    auto known = std::make_shared<QSet<QString>>();
    QHash<QString, double> progress; // library name → fraction solved
    // Entries without a puzzle key are left out of both the known set and the progress map, so
    // they count as unstarted and are finished only by a completed mark.
    for (const Entry &e : std::as_const(entries)) {
        if (e.puzzleKey.isEmpty())
            continue;
        known->insert(e.puzzleKey);
        // The map is keyed by the entry's library key while the summary is looked up by puzzle
        // key; a missing summary gives a default SolveSummary.
        progress.insert(e.key, summaries.value(e.puzzleKey).progress);
    }
    // A name is finished when it is marked completed or its fraction reaches 1, and started when
    // its fraction is above 0; both lambdas hold their own copy of progress.
    const auto isFinished = [&settings, progress](const QString &name) {
        return settings.completed.contains(name) || progress.value(name) >= 1;
    };
    const auto isStarted = [progress](const QString &name) { return progress.value(name) > 0; };

    // Set by the progress callback, so with --only it stays false when no switched-on source had
    // that id.
    bool checkedAny = false;
    SourcesReport report;
    try {
        auto checking = checkSources(
            library, state, isFinished, isStarted, known,
            [&checkedAny](const QString &text) {
                checkedAny = true;
                out(text + u'\n');
            },
            only, FetchContext::fromSettings(settings));
        report = co_await checking;
        // Reached only when the check does not throw, so a failed run leaves the last check time
        // as it was.
        state.lastAutoCheck = started;
        state.save();
    } catch (const UserMessage &e) {
        err(e.message() + u'\n');
        co_return 1;
    }
    // Tested after the state is saved, so an unmatched --only still records the run before
    // returning 1.
    if (only && !checkedAny) {
        err(QStringLiteral("No source with the id %1 is switched on.\n").arg(*only));
        co_return 1;
    }
    QString text = reportSummary(report) + u'\n';
    for (const QString &line : std::as_const(report.errors))
        text += line + u'\n';
    out(text);
    co_return 0;
}

} // namespace

int runSources(const QStringList &args)
{
    if (wantsHelp(args, QString::fromUtf8(Usage)))
        return 0;
    QStringList rest = args;
    std::optional<QString> only;
    // --only may stand anywhere; it and its value are removed first, so "--only x check LIB"
    // leaves "check LIB".
    const qsizetype flag = rest.indexOf(QStringLiteral("--only"));
    if (flag >= 0) {
        if (flag + 1 >= rest.size()) {
            err(QString::fromUtf8(Usage));
            return 2;
        }
        only = rest.at(flag + 1);
        rest.remove(flag, 2);
    }
    // After the removal exactly "check FOLDER" must remain.
    if (rest.size() != 2 || rest.at(0) != u"check" || rest.at(1).startsWith(u'-')) {
        err(QString::fromUtf8(Usage));
        return 2;
    }
    const QString library = rest.at(1);
    // A path that is not a folder is a failure with status 1, not a usage error.
    if (!QFileInfo(library).isDir()) {
        err(QStringLiteral("%1 is not a folder.\n").arg(library));
        return 1;
    }
    return runOnEventLoop([library, only] { return check(library, only); });
}

} // namespace tessarine::tool
