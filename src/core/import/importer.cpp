/*
 * Imports crossword puzzles into the library from disk paths, caller-supplied sources or a
 * downloaded link. A source is matched to a kind and size cap by its name ending, read up to one
 * byte past that cap, then routed. Puz bytes go to savePuz, which drops duplicates by puzzle key
 * against the shared known set before writing; ipuz bytes are converted to puz first, archives are
 * walked by importZip, and PDFs are written unchanged. A Run carries the store, the result being
 * filled and the passphrase through every step of one call. A failure in one file becomes a "name:
 * reason" entry in result.skipped, while the two passphrase exceptions escape and end the run.
 */
#include "core/import/importer.h"

#include "core/common/errors.h"
#include "core/common/filenames.h"
#include "core/import/zip.h"
#include "core/library/crosswordfile.h"
#include "core/puzzle/cleantext.h"
#include "core/puzzle/ipuz.h"
#include "core/puzzle/puzfile.h"
#include "core/web/download.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <array>

namespace tessarine {

namespace {

// Size caps per kind: 1 MiB for .puz, 2 MiB for ipuz and 50 MiB for PDF; archives use
// MaxArchiveBytes (25 MiB) from zip.h.
constexpr qsizetype PuzCap = 1'048'576;
constexpr qsizetype IpuzCap = 2'097'152;
constexpr qsizetype PdfCap = 52'428'800;
const QString Added = QStringLiteral("Added");

// Every run-local helper works on the one result and store of the running import.
struct Run
{
    // Held by value and copied into each save call; the result is a reference to the caller's
    // local, so the Run must not outlive it.
    LibraryStore store;
    ImportResult &result;
    std::optional<QString> password;
};

void skip(ImportResult &result, const QString &name, const QString &reason)
{
    result.skipped.append(name + QStringLiteral(": ") + reason);
}

// The name without its last extension, for example "a.b.puz" gives "a.b"; a dot at index 0 or no
// dot keeps the whole name, so ".puz" stays ".puz".
QString stemOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot <= 0 ? name : name.left(dot);
}

QString baseName(const QString &stored)
{
    // Accepts either separator because archive entry names may use either; with neither,
    // lastIndexOf gives -1 and mid(0) returns the whole name.
    const qsizetype cut = std::max(stored.lastIndexOf(u'/'), stored.lastIndexOf(u'\\'));
    return stored.mid(cut + 1);
}

bool isPuz(const QByteArray &bytes)
{
    // Recognises puz bytes by the 11-byte marker at offset 2 and needs at least 14 bytes;
    // importUrl and savePuzzleBytes use this because they have no trustworthy file name.
    return bytes.size() >= 14 && QByteArrayView(bytes).sliced(2, 11) == "ACROSS&DOWN";
}

bool isZip(const QByteArray &bytes)
{
    // Tests the first 4 bytes against the signature of a local file header.
    return bytes.size() > 4 && bytes.startsWith("PK\x03\x04");
}

QCoro::Task<std::optional<QString>> savePuz(LibraryStore store, QByteArray bytes, QString stem,
                                            ImportResult &result, QString name, QString folder)
{
    // Parses only to learn the key and title; a parse failure becomes a skip, not an error for the
    // whole run.
    PuzFile puzzle;
    try {
        // Only the key and the title matter here, not a locked puzzle's letters.
        puzzle = PuzFile::parse(bytes, PuzFile::LockedSolution::keepScrambled);
    } catch (const FormatError &) {
        skip(result, name, QStringLiteral("not a readable crossword"));
        co_return std::nullopt;
    }
    const QString key = puzzle.key();
    // Counted as a duplicate, not a skip, so importSummary reports it as already in the library.
    if (result.known->contains(key)) {
        ++result.duplicates;
        co_return std::nullopt;
    }
    // The key is claimed before the write is awaited, so a second copy of the same puzzle met
    // later in the run is seen as a duplicate.
    result.known->insert(key);
    QString fileStem = safeFileStem(stem);
    // safeFileStem falls back to "Puzzle" when the name cleans to nothing, so the puzzle's own
    // title is tried as the stem instead.
    if (fileStem == u"Puzzle" && !puzzle.title.isEmpty())
        fileStem = safeFileStem(puzzle.title);
    QString path;
    try {
        auto writing = store.writeNew(folder, fileStem, QStringLiteral(".puz"), bytes);
        path = co_await writing;
    } catch (...) {
        // Not in the library after all: a later copy of the puzzle must still be saved.
        result.known->remove(key);
        throw;
    }
    ++result.added;
    co_return path;
}

QCoro::Task<std::optional<QString>> saveIpuz(LibraryStore store, QByteArray bytes, QString stem,
                                             ImportResult &result, QString name, QString folder)
{
    QByteArray puz;
    try {
        // The converted puz bytes then go through the same duplicate check and write as a native
        // file; a conversion error's message becomes the skip reason.
        puz = ipuzToPuz(bytes);
    } catch (const FormatError &e) {
        skip(result, name, e.message());
        co_return std::nullopt;
    }
    auto saving = savePuz(std::move(store), std::move(puz), std::move(stem), result,
                          std::move(name), std::move(folder));
    co_return co_await saving;
}

// depth is 0 for an archive given directly and 1 for one found inside it; entries from both are
// saved to "Added".
QCoro::Task<> importZip(Run &run, QByteArray bytes, QString archiveName, int depth)
{
    QList<ZipEntry> entries;
    try {
        entries = readZipDirectory(bytes);
    } catch (const FormatError &e) {
        skip(run.result, archiveName, e.message());
        co_return;
    }
    bool tookAny = false;
    for (const ZipEntry &entry : std::as_const(entries)) {
        const QString base = baseName(entry.name);
        const QString lower = base.toLower();
        // Entries are chosen by the ending of their base name, so folders inside the archive are
        // flattened.
        if (lower.endsWith(u".zip")) {
            if (depth > 0)
                continue; // deeper archives are not opened
            tookAny = true;
            // entry.size is the uncompressed size from the directory, so the entry is refused
            // before any inflating; read also enforces the cap on the real output.
            if (entry.size > MaxArchiveBytes) {
                skip(run.result, base, QStringLiteral("archive is too large"));
                continue;
            }
            QByteArray inner;
            try {
                // ZipPasswordNeeded and ZipPasswordWrong are not FormatError, so they pass through
                // this catch and end the whole run.
                inner = entry.read(bytes, MaxArchiveBytes, run.password);
            } catch (const FormatError &e) {
                skip(run.result, base, e.message());
                continue;
            }
            auto nested = importZip(run, std::move(inner), base, depth + 1);
            co_await nested;
            continue;
        }
        const bool ipuz = lower.endsWith(u".ipuz");
        // Any other entry is ignored silently and does not count towards tookAny.
        if (!ipuz && !lower.endsWith(u".puz"))
            continue;
        const qsizetype cap = ipuz ? IpuzCap : PuzCap;
        if (entry.size > cap) {
            skip(run.result, base, QStringLiteral("too large to be a crossword"));
            continue;
        }
        QByteArray data;
        try {
            data = entry.read(bytes, cap, run.password);
        } catch (const FormatError &e) {
            skip(run.result, base, e.message());
            continue;
        }
        // Set only after the bytes were read, so an entry that was too large or unreadable leaves
        // the archive counted as empty.
        tookAny = true;
        auto saving = ipuz
            ? saveIpuz(run.store, std::move(data), stemOf(base), run.result, base, Added)
            : savePuz(run.store, std::move(data), stemOf(base), run.result, base, Added);
        co_await saving;
    }
    // Checks the run's whole skipped list, so an earlier skip anywhere in the run also suppresses
    // the "no crossword files inside" entry.
    if (!tookAny && run.result.skipped.isEmpty())
        skip(run.result, archiveName, QStringLiteral("no crossword files inside"));
}

// What an import accepts, by file name ending: its size cap and the skip reason beyond it.
enum class FileKind { Puz, Ipuz, Zip, Pdf };
// Looked up in order by case-insensitive name ending; the first match decides the kind.
struct KindRule
{
    QStringView ending;
    FileKind kind;
    qsizetype cap;
    QStringView tooLarge;
};
constexpr std::array<KindRule, 4> KindRules {{
    {u".puz", FileKind::Puz, PuzCap, u"too large to be a crossword"},
    {u".ipuz", FileKind::Ipuz, IpuzCap, u"too large to be a crossword"},
    {u".zip", FileKind::Zip, MaxArchiveBytes, u"archive is too large"},
    {u".pdf", FileKind::Pdf, PdfCap, u"too large"},
}};

QCoro::Task<> importOne(Run &run, const ImportSource &source)
{
    const QString &name = source.name;
    const auto rule = std::find_if(KindRules.begin(), KindRules.end(), [&name](const KindRule &r) {
        return name.endsWith(r.ending, Qt::CaseInsensitive);
    });
    if (rule == KindRules.end()) {
        skip(run.result, name, QStringLiteral("not a .puz, .ipuz, .pdf or .zip file"));
        co_return;
    }
    // The reported length is checked first so an oversized file is refused without reading it.
    if (source.length() > rule->cap) {
        skip(run.result, name, rule->tooLarge.toString());
        co_return;
    }
    // Reads one byte past the cap: a file that grew after length() was asked returns cap + 1 bytes
    // and is refused here; with a 1,048,576 cap, 1,048,577 bytes read means too large.
    auto reading = source.read(rule->cap + 1);
    QByteArray bytes = co_await reading;
    if (bytes.size() > rule->cap) {
        skip(run.result, name, rule->tooLarge.toString());
        co_return;
    }
    switch (rule->kind) {
    case FileKind::Puz: {
        auto saving = savePuz(run.store, std::move(bytes), stemOf(name), run.result, name, Added);
        co_await saving;
        break;
    }
    case FileKind::Ipuz: {
        auto saving = saveIpuz(run.store, std::move(bytes), stemOf(name), run.result, name, Added);
        co_await saving;
        break;
    }
    case FileKind::Zip: {
        auto importing = importZip(run, std::move(bytes), name, 0);
        co_await importing;
        break;
    }
    case FileKind::Pdf: {
        // PDFs are not parsed, so they have no key, are never counted as duplicates and are always
        // added.
        auto writing = run.store.writeNew(Added, safeFileStem(stemOf(name)), QStringLiteral(".pdf"),
                                          std::move(bytes));
        co_await writing;
        ++run.result.added;
        break;
    }
    }
}

// A pipe or a device reports no size, so the size check lets it through: a pipe would hold the
// worker in its first read and a device could be read for ever. Only regular files are imported.
QByteArray readRegularFile(const QString &path, qint64 maxBytes)
{
    // Throws before any reading; the catch-all in importSources turns this into a "could not be
    // read" skip.
    if (!QFileInfo(path).isFile())
        throw UserMessage(QStringLiteral("Not a regular file: ") + path);
    return readFileUpTo(path, maxBytes);
}

QCoro::Task<QByteArray> readPath(QString path, qint64 maxBytes)
{
    // Runs the blocking file read on the thread pool so the calling event loop keeps running while
    // it waits.
    QFuture<QByteArray> reading = QtConcurrent::run(readRegularFile, path, maxBytes);
    co_return co_await reading;
}

QString nameFromUrl(const QUrl &url)
{
    const QStringList segments = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    // The last decoded path segment, or the host when the path has none; a path of
    // /puzzles/mon.puz gives "mon.puz".
    return segments.isEmpty() ? url.host() : segments.last();
}

} // namespace

QCoro::Task<ImportResult> importSources(QString libraryPath, QList<ImportSource> sources,
                                        KnownKeys known, std::optional<QString> password)
{
    ImportResult result;
    // A given set replaces the fresh one, so keys saved in this run are added to the caller's set
    // as well.
    if (known)
        result.known = std::move(known);
    Run run {.store = LibraryStore(std::move(libraryPath)),
             .result = result,
             .password = std::move(password)};
    for (const ImportSource &source : std::as_const(sources)) {
        try {
            auto importing = importOne(run, source);
            co_await importing;
        } catch (const ZipPasswordNeeded &) {
            throw;
        } catch (const ZipPasswordWrong &) {
            throw;
        } catch (...) {
            skip(result, source.name, QStringLiteral("could not be read"));
        }
    }
    co_return result;
}

QCoro::Task<ImportResult> importPaths(QString libraryPath, QStringList paths, KnownKeys known,
                                      std::optional<QString> password)
{
    QList<ImportSource> sources;
    for (const QString &path : std::as_const(paths)) {
        QString name = QFileInfo(path).fileName();
        // A path that ends in a separator has no file name, so the whole path is shown instead.
        if (name.isEmpty())
            name = path;
        sources.append(ImportSource {
            .name = name,
            .length = [path] { return QFileInfo(path).size(); },
            .read = [path](qint64 maxBytes) { return readPath(path, maxBytes); },
        });
    }
    auto importing = importSources(std::move(libraryPath), std::move(sources), std::move(known),
                                   std::move(password));
    co_return co_await importing;
}

QCoro::Task<ImportResult> importUrl(QString libraryPath, QString text, KnownKeys known,
                                    std::optional<QString> password)
{
    // The download is capped at the archive limit; the kind is then chosen from the content, not
    // the name, testing zip, puz and ipuz in that order.
    const QUrl url = webLink(text);
    auto fetching = download(url, MaxArchiveBytes);
    Download fetched = co_await fetching;
    // Uses the final URL, so a redirect to a file names the saved puzzle after that file.
    const QString name = nameFromUrl(fetched.finalUrl);

    ImportResult result;
    if (known)
        result.known = std::move(known);
    Run run {.store = LibraryStore(std::move(libraryPath)),
             .result = result,
             .password = std::move(password)};
    if (isZip(fetched.bytes)) {
        auto importing = importZip(run, std::move(fetched.bytes), name, 0);
        co_await importing;
    } else if (isPuz(fetched.bytes)) {
        auto saving =
            savePuz(run.store, std::move(fetched.bytes), stemOf(name), result, name, Added);
        co_await saving;
    } else if (looksLikeIpuz(fetched.bytes)) {
        auto saving =
            saveIpuz(run.store, std::move(fetched.bytes), stemOf(name), result, name, Added);
        co_await saving;
    } else {
        throw UserMessage(QStringLiteral(
            "That link didn't lead to a .puz, .ipuz or .zip file. Some sites show a download "
            "page first; download the file and add it from your computer instead."));
    }
    co_return result;
}

QCoro::Task<std::optional<QString>> savePuzzleBytes(LibraryStore store, QByteArray bytes,
                                                    QString stem, ImportResult &result,
                                                    QString folder, QString name)
{
    // Chooses the format by content; bytes that are neither are skipped under `name` and give no
    // path.
    if (isPuz(bytes)) {
        auto saving = savePuz(std::move(store), std::move(bytes), std::move(stem), result,
                              std::move(name), std::move(folder));
        co_return co_await saving;
    }
    if (looksLikeIpuz(bytes)) {
        auto saving = saveIpuz(std::move(store), std::move(bytes), std::move(stem), result,
                               std::move(name), std::move(folder));
        co_return co_await saving;
    }
    skip(result, name, QStringLiteral("not a crossword file"));
    co_return std::nullopt;
}

QCoro::Task<QString> saveSharedPuzzle(LibraryStore store, QByteArray bytes, QString title)
{
    QString stem = safeFileStem(title);
    // "Puzzle" is the fallback for a title that cleans to nothing, so shared copies get their own
    // default name.
    if (stem == QStringLiteral("Puzzle"))
        stem = QStringLiteral("Shared puzzle");
    co_return co_await store.writeNew(QStringLiteral("Shared"), stem, QStringLiteral(".puz"),
                                      std::move(bytes));
}

QString safeFileStem(const QString &text)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    static const QRegularExpression edges(QStringLiteral("^[.\\s]+|[.\\s]+$"));
    QString s = cleanText(text, 200);
    // Characters reserved in paths on common platforms become spaces; a cleaned text of "..My:
    // Puzzle.." becomes "..My  Puzzle..", then "..My Puzzle.." after the spaces collapse, then "My
    // Puzzle" once the edge dots go.
    for (QChar &c : s) {
        if (QStringView(u"<>:\"/\\|?*").contains(c))
            c = u' ';
    }
    s = s.replace(spaces, QStringLiteral(" ")).trimmed();
    s.remove(edges);
    // The limit counts code points; the loop advances 80 of them, stepping 2 for a surrogate pair,
    // so a pair is never cut in half.
    if (s.toUcs4().size() > 80) {
        qsizetype cut = 0;
        for (int n = 0; n < 80; ++n)
            cut += (s.at(cut).isHighSurrogate() && cut + 1 < s.size()
                    && s.at(cut + 1).isLowSurrogate())
                ? 2
                : 1;
        // Trimmed again because the cut can leave a trailing space.
        s = s.left(cut).trimmed();
    }
    if (s.isEmpty())
        return QStringLiteral("Puzzle");
    return avoidDeviceName(s);
}

QString importSummary(const ImportResult &result)
{
    QStringList parts;
    // One puzzle reads "Added 1 puzzle"; any other count takes the plural.
    if (result.added > 0)
        parts.append(QStringLiteral("Added %1 puzzle%2")
                         .arg(result.added)
                         .arg(result.added == 1 ? QString() : QStringLiteral("s")));
    if (result.duplicates > 0)
        parts.append(QStringLiteral("%1 already in your library").arg(result.duplicates));
    if (!result.skipped.isEmpty())
        parts.append(QStringLiteral("%1 skipped").arg(result.skipped.size()));
    if (parts.isEmpty())
        return QStringLiteral("Nothing was added.");
    // With only added set to 1, the line reads "Added 1 puzzle."; with nothing to report it is
    // "Nothing was added.".
    return parts.join(QStringLiteral(" · ")) + u'.';
}

} // namespace tessarine
