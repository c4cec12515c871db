/*
 * Implements the import command. It sorts the arguments into http(s) links and file paths, then
 * scans the library once to collect the keys of the puzzles already in it. It then runs importAll,
 * which imports all files in one call, fetches each link after them and sums the results. An
 * encrypted archive surfaces as ZipPasswordNeeded or ZipPasswordWrong; run then asks for a
 * passphrase with askPassphrase and repeats the whole import with it. runImport checks the
 * arguments and drives run on the event loop, and run's result becomes the exit status.
 */
#include "tool/commands.h"

#include "core/common/errors.h"
#include "core/import/importer.h"
#include "core/import/zip.h"
#include "core/library/scan.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QUrl>
#include <cstdio>
#include <iostream>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace tessarine::tool {

namespace {

const char *const Usage = R"(Usage: tessarine-tool import LIBRARY_FOLDER FILE_OR_LINK...

Add puzzles to a library the way the app's "add puzzles" does: .puz, .ipuz, .pdf and .zip files
(encrypted archives included) and http or https links. Everything goes into the library's
"Added" folder; a puzzle already in the library is not added again. Prints one summary line,
then one line per file or archive entry that was skipped.

For an encrypted archive the passphrase is asked on the terminal without echo, or read as one
line from standard input when that is not a terminal. It is never taken from the command line.

Exit status: 0 done (even when some files were skipped), 1 the run failed, 2 usage error.
)";

bool isLink(const QString &arg)
{
    const QString lower = arg.trimmed().toLower();
    return lower.startsWith(u"http://") || lower.startsWith(u"https://");
}

bool stdinIsTerminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stdin));
#else
    return ::isatty(STDIN_FILENO);
#endif
}

// One line from standard input; with a terminal, typed without echo.
std::optional<QString> askPassphrase(const QString &prompt)
{
    // Everything below depends on this check: the prompt, the echo switching and the closing
    // newline happen only with a terminal, so piped input is read as one bare line.
    const bool terminal = stdinIsTerminal();
    if (terminal) {
        err(prompt);
        std::fflush(stderr);
    }
#ifdef _WIN32
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (terminal) {
        GetConsoleMode(in, &mode);
        SetConsoleMode(in, mode & ~DWORD(ENABLE_ECHO_INPUT));
    }
#else
    termios saved {};
    if (terminal) {
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH applies the change once pending output is written and discards input not yet
        // read, so nothing typed before the prompt becomes part of the passphrase.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
#endif
    std::string line;
    const bool got = bool(std::getline(std::cin, line));
#ifdef _WIN32
    if (terminal)
        SetConsoleMode(in, mode);
#else
    if (terminal)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
#endif
    // Echo was off, so the Enter key printed nothing; this ends the prompt's line.
    if (terminal)
        err(QStringLiteral("\n"));
    // End of input before any line gives no passphrase, which run reports as "no passphrase was
    // given".
    if (!got)
        return std::nullopt;
    // A line ending in CR LF, as from a Windows text file, would otherwise keep the CR in the
    // passphrase.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    QString passphrase = QString::fromStdString(line);
    // Overwrites the std::string's characters once they have been copied into the returned
    // QString.
    std::fill(line.begin(), line.end(), '\0');
    return passphrase;
}

// One run over every file and link; links are fetched one after another after the files.
QCoro::Task<ImportResult> importAll(QString library, QStringList files, QStringList links,
                                    KnownKeys known, std::optional<QString> password)
{
    // The files' result starts the total that each link's result is added to: added and duplicates
    // are counts, and skipped lines are appended in order.
    auto importing = importPaths(library, files, known, password);
    ImportResult total = co_await importing;
    for (const QString &link : std::as_const(links)) {
        auto fetching = importUrl(library, link, known, password);
        const ImportResult one = co_await fetching;
        total.added += one.added;
        total.duplicates += one.duplicates;
        total.skipped += one.skipped;
    }
    co_return total;
}

QCoro::Task<int> run(QString library, QStringList inputs)
{
    QStringList files;
    QStringList links;
    // Each group keeps argument order, but importAll runs every file before any link, whatever
    // order they were given in.
    for (const QString &input : std::as_const(inputs))
        (isLink(input) ? links : files).append(input);

    // Puzzles already in the library are duplicates, as in the app.
    auto known = std::make_shared<QSet<QString>>();
    try {
        auto scanning = scanLibrary(library);
        // A library that cannot be scanned ends the run with status 1 before any file is read or
        // passphrase asked.
        const QList<Entry> entries = co_await scanning;
        for (const Entry &e : entries) {
            // Entries without a puzzle key add nothing, so they never make an import count as a
            // duplicate.
            if (!e.puzzleKey.isEmpty())
                known->insert(e.puzzleKey);
        }
    } catch (const UserMessage &e) {
        err(e.message() + u'\n');
        co_return 1;
    }

    std::optional<QString> password;
    // A terminal may try again after a wrong passphrase; piped input gives one line only.
    const int attempts = stdinIsTerminal() ? 3 : 1;
    // Trace with a terminal: run 0 throws ZipPasswordNeeded and asks; runs 1 and 2 throw
    // ZipPasswordWrong and ask again; run 3 fails. Three passphrases are tried. With piped input,
    // the wrong passphrase in run 1 already fails.
    for (int attempt = 0;; ++attempt) {
        try {
            // The same key set every time: a puzzle written before a stop is not written again.
            auto importing = importAll(library, files, links, known, password);
            const ImportResult result = co_await importing;
            // The passphrase is dropped as soon as the import has finished.
            password.reset();
            QString text = importSummary(result) + u'\n';
            for (const QString &line : result.skipped)
                text += line + u'\n';
            out(text);
            co_return 0;
        } catch (const ZipPasswordNeeded &) {
            password = askPassphrase(QStringLiteral("Passphrase for the encrypted archive: "));
        } catch (const ZipPasswordWrong &) {
            password.reset();
            if (attempt >= attempts) {
                err(QStringLiteral("That passphrase is not right.\n"));
                co_return 1;
            }
            password = askPassphrase(QStringLiteral("That passphrase is not right. Try again: "));
        } catch (const UserMessage &e) {
            err(e.message() + u'\n');
            co_return 1;
        } catch (const std::exception &) {
            // Any other standard exception gives a general message and status 1; no partial
            // summary is printed.
            err(QStringLiteral("Something went wrong while adding puzzles.\n"));
            co_return 1;
        }
        // Reached only after a passphrase was asked, since every other path returns; an empty
        // optional means the input ended before a line.
        if (!password) {
            err(QStringLiteral("An archive is encrypted and no passphrase was given.\n"));
            co_return 1;
        }
    }
}

} // namespace

int runImport(const QStringList &args)
{
    if (wantsHelp(args, QString::fromUtf8(Usage)))
        return 0;
    // Needs the library folder and at least one file or link; a first argument starting with '-'
    // is treated as an unknown option, not a folder.
    if (args.size() < 2 || args.at(0).startsWith(u'-')) {
        err(QString::fromUtf8(Usage));
        return 2;
    }
    // args is copied into the lambda, so run gets its own library path and inputs.
    return runOnEventLoop([args] { return run(args.at(0), args.mid(1)); });
}

} // namespace tessarine::tool
