/*
 * Runs imports into the library one at a time. addFiles, addUrls and addLink all lead to start,
 * which stores the kind, the payload and the busy message and then calls runOnce. runOnce marks
 * the model busy and schedules launch, which runs importPaths or importUrl as a coroutine and
 * sorts each outcome into an Outcome status. finish then asks for a passphrase, reports a message
 * or a failure through notice, or stores the skipped lines, rescans the library and emits summary.
 * A passphrase answer runs the stored kind and payload again.
 */
#include "ui/library/importviewmodel.h"

#include "core/common/errors.h"
#include "core/import/zip.h"
#include "core/puzzle/cleantext.h"
#include "core/web/download.h"

#include <QCoroTask>
#include <QDirIterator>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

namespace tessarine {

using namespace Qt::StringLiterals;

namespace {

// The cap on listed skipped files; the rest are folded into one "and N more" line.
constexpr int MaxSkippedLines = 200;

/// The files a drop or a pick stands for: files as they are, folders by the puzzle files in
/// them and their subfolders, in a stable order.
QStringList expandFolders(const QStringList &paths)
{
    QStringList files;
    for (const QString &path : paths) {
        // Anything that is not a folder, including a path that does not exist, is passed on
        // unchanged for the importer to judge.
        if (!QFileInfo(path).isDir()) {
            files.append(path);
            continue;
        }
        QStringList inside;
        // Only these four patterns are collected from inside folders, through all subfolders.
        QDirIterator it(path, {u"*.puz"_s, u"*.ipuz"_s, u"*.pdf"_s, u"*.zip"_s}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            inside.append(it.next());
        // Each folder's files are sorted, so importing the same folder again gives the same order;
        // the order of the given paths is kept.
        inside.sort();
        files.append(inside);
    }
    return files;
}

} // namespace

// What launch's coroutine hands to finish: the status, the importer's result when the run is done,
// and the error text for a message.
struct ImportViewModel::Outcome
{
    enum class Status { done, passphraseNeeded, passphraseWrong, message, failed };
    Status status = Status::failed;
    ImportResult result;
    QString text;
};

ImportViewModel::ImportViewModel(QObject *parent) : QObject(parent) { }

ImportViewModel::~ImportViewModel() = default;

void ImportViewModel::setLibrary(LibraryViewModel *library)
{
    if (library == m_library)
        return;
    m_library = library;
    Q_EMIT libraryChanged();
}

QString ImportViewModel::libraryPath() const
{
    return m_library && m_library->hasLibrary() ? m_library->libraryPath() : QString();
}

KnownKeys ImportViewModel::knownKeys() const
{
    // The puzzle keys of the current entries, shared with the run so it can mark duplicates;
    // entries without a puzzle key are left out, and the set is empty with no library.
    auto keys = std::make_shared<QSet<QString>>();
    if (m_library) {
        for (const Entry &e : m_library->entries()) {
            if (!e.puzzleKey.isEmpty())
                keys->insert(e.puzzleKey);
        }
    }
    return keys;
}

void ImportViewModel::addFiles(const QStringList &paths)
{
    const QStringList files = expandFolders(paths);
    if (!files.isEmpty())
        start(Kind::files, files, u"Adding puzzles\u2026"_s);
}

void ImportViewModel::addUrls(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        // URLs that are not local files are dropped silently; if none remain, addFiles gets an
        // empty list and nothing starts.
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    addFiles(paths);
}

QString ImportViewModel::addLink(const QString &text)
{
    try {
        // webLink throws a UserMessage for text it does not take as a web link, and its message is
        // replaced with this fixed hint.
        const QUrl url = webLink(text);
        start(Kind::link, {url.toString()}, u"Downloading\u2026"_s);
    } catch (const UserMessage &) {
        return u"Paste a full web link, starting with https://"_s;
    }
    return QString();
}

void ImportViewModel::start(Kind kind, QStringList payload, const QString &message)
{
    // A request made while a run or a passphrase question is pending, or with no library set, is
    // dropped without notice.
    if (m_busy || m_asking || libraryPath().isEmpty())
        return;
    m_kind = kind;
    m_payload = std::move(payload);
    m_message = message;
    // A new run never carries a passphrase from an earlier one.
    m_passphrase.reset();
    m_passphraseError.clear();
    runOnce();
}

void ImportViewModel::runOnce()
{
    m_busy = true;
    Q_EMIT changed();
    // The run starts on the next turn of the event loop, so that even a run that needs no wait
    // never reports back inside the call that started it.
    QTimer::singleShot(0, this, &ImportViewModel::launch);
}

void ImportViewModel::launch()
{
    // The completion callback checks this guard, so a result that arrives after the model is
    // destroyed is discarded.
    QPointer<ImportViewModel> self(this);
    // The coroutine takes its arguments by value when it is launched, so later changes to the
    // members do not reach a running import.
    QCoro::connect(
        [](Kind kind, QStringList payload, QString library, KnownKeys known,
           std::optional<QString> passphrase) -> QCoro::Task<Outcome> {
            Outcome outcome;
            try {
                if (kind == Kind::link) {
                    auto importing = importUrl(std::move(library), payload.value(0),
                                               std::move(known), std::move(passphrase));
                    outcome.result = co_await importing;
                } else {
                    auto importing = importPaths(std::move(library), std::move(payload),
                                                 std::move(known), std::move(passphrase));
                    outcome.result = co_await importing;
                }
                outcome.status = Outcome::Status::done;
            } catch (const ZipPasswordNeeded &) {
                outcome.status = Outcome::Status::passphraseNeeded;
            } catch (const ZipPasswordWrong &) {
                outcome.status = Outcome::Status::passphraseWrong;
            } catch (const PlainError &e) {
                outcome.status = Outcome::Status::message;
                outcome.text = e.message();
            } catch (const std::exception &) {
                outcome.status = Outcome::Status::failed;
            }
            co_return outcome;
        }(m_kind, m_payload, libraryPath(), knownKeys(), m_passphrase),
        this,
        [self](const Outcome &outcome) {
            if (self)
                self->finish(outcome);
        });
}

void ImportViewModel::finish(const Outcome &outcome)
{
    m_busy = false;
    switch (outcome.status) {
    case Outcome::Status::passphraseNeeded:
    case Outcome::Status::passphraseWrong:
        // m_busy is already false, so from here on only m_asking makes start refuse new runs,
        // until answerPassphrase or cancelPassphrase clears it.
        m_asking = true;
        // The first request has no error text; the sentence appears only after a passphrase was
        // refused.
        m_passphraseError = outcome.status == Outcome::Status::passphraseWrong
            ? u"That passphrase didn't open it. Check it and try again."_s
            : QString();
        Q_EMIT changed();
        return;
    case Outcome::Status::message:
        m_passphrase.reset();
        Q_EMIT changed();
        Q_EMIT notice(outcome.text);
        return;
    case Outcome::Status::failed:
        m_passphrase.reset();
        Q_EMIT changed();
        Q_EMIT notice(u"Something went wrong while adding puzzles."_s);
        return;
    case Outcome::Status::done:
        break;
    }
    m_passphrase.reset();
    // The list is replaced only when a run completes, so failures keep the previous run's list.
    m_skippedLines = skippedList(outcome.result.skipped);
    Q_EMIT changed();
    // The library is rescanned only when something was added and the library is still set.
    if (outcome.result.added > 0 && m_library)
        m_library->rescan();
    Q_EMIT summary(importSummary(outcome.result), !outcome.result.skipped.isEmpty());
}

void ImportViewModel::answerPassphrase(const QString &passphrase)
{
    // An empty answer is ignored and the question stays open.
    if (!m_asking || passphrase.isEmpty())
        return;
    m_asking = false;
    m_passphrase = passphrase;
    // The whole run starts again from its first file, now with the passphrase.
    runOnce();
}

void ImportViewModel::cancelPassphrase()
{
    if (!m_asking)
        return;
    m_asking = false;
    m_passphrase.reset();
    m_passphraseError.clear();
    Q_EMIT changed();
}

QStringList ImportViewModel::skippedList(const QStringList &skipped)
{
    QStringList lines;
    // Example: 250 skipped names give 200 lines, each passed through cleanText with 240, followed
    // by "…and 50 more".
    for (const QString &line : skipped.mid(0, MaxSkippedLines))
        lines.append(cleanText(line, 240));
    if (skipped.size() > MaxSkippedLines)
        lines.append(u"\u2026and %1 more"_s.arg(skipped.size() - MaxSkippedLines));
    return lines;
}

} // namespace tessarine
