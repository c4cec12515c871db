#include "core/library/scan.h"

#include "core/common/errors.h"
#include "core/library/crosswordfile.h"
#include "core/puzzle/puzfile.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <filesystem>

namespace tessarine {

namespace fs = std::filesystem;

namespace {

QString fromNative(const fs::path::string_type &s)
{
#ifdef _WIN32
    return QString::fromStdWString(s);
#else
    return QFile::decodeName(QByteArray::fromStdString(s));
#endif
}

fs::path toNative(const QString &path)
{
#ifdef _WIN32
    return fs::path(path.toStdWString());
#else
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

struct Listing
{
    QStringList files;
    QString error;
};

QString folderError(const QString &folderPath, const std::error_code &ec)
{
    return QStringLiteral("Couldn't read the folder %1: %2")
        .arg(QDir::toNativeSeparators(folderPath), QString::fromLocal8Bit(ec.message()));
}

// Depth first, each folder's entries in name order so that "first listed" means the same on
// every run; links are neither followed nor listed.
void listFolder(const fs::path &folder, const QString &folderPath, Listing &out)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        out.error = folderError(folderPath, ec);
        return;
    }
    std::vector<std::pair<fs::path::string_type, fs::file_type>> children;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        std::error_code typeError;
        const fs::file_status status = it->symlink_status(typeError);
        if (!typeError)
            children.emplace_back(it->path().filename().native(), status.type());
    }
    if (ec) {
        out.error = folderError(folderPath, ec);
        return;
    }
    std::sort(children.begin(), children.end());
    for (const auto &[name, type] : children) {
        const QString path = folderPath + QDir::separator() + fromNative(name);
        if (type == fs::file_type::regular) {
            out.files.append(path);
        } else if (type == fs::file_type::directory) {
            listFolder(folder / name, path, out);
            if (!out.error.isEmpty())
                return;
        }
    }
}

// Reading and describing is independent per entry, so big libraries use every core of the shared
// pool (the calling thread takes part, so a busy pool only makes it slower). Each entry is changed
// in place, which keeps the order.
void describeAll(QList<Entry> &entries)
{
    QtConcurrent::blockingMap(entries, [](Entry &e) {
        std::optional<QByteArray> bytes;
        if (!e.puzzlePath.isEmpty()) {
            try {
                bytes = readCrosswordFile(e.puzzlePath);
            } catch (const std::exception &) {
                // Unreadable or refused: the entry keeps only its PDFs.
            }
        }
        describeEntry(e, bytes);
    });
}

// Patterns are per thread: the scan describes entries on several threads at once.
std::optional<QDate> dateFromKey(const QString &key)
{
    thread_local const QRegularExpression prefix(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})"));
    const QRegularExpressionMatch m = prefix.match(key);
    if (!m.hasMatch())
        return std::nullopt;
    // A prefix that names no real day (2024-02-30, month 13) gives no date rather than a guess.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

std::optional<QDate> dateFromCopyright(const QString &copyright)
{
    thread_local const QRegularExpression pattern(
        QStringLiteral("([A-Za-z]+)\\.? ([0-9]{1,2}), ([0-9]{4})"));
    static const QStringList months {u"january"_qs, u"february"_qs, u"march"_qs,
                                     u"april"_qs,   u"may"_qs,      u"june"_qs,
                                     u"july"_qs,    u"august"_qs,   u"september"_qs,
                                     u"october"_qs, u"november"_qs, u"december"_qs};
    const QRegularExpressionMatch m = pattern.match(copyright);
    if (!m.hasMatch())
        return std::nullopt;
    const qsizetype month = months.indexOf(m.captured(1).toLower());
    if (month < 0)
        return std::nullopt;
    // Days past the month's end carry over, as calendar arithmetic does.
    const QDate first(m.captured(3).toInt(), int(month) + 1, 1);
    if (!first.isValid())
        return std::nullopt;
    return first.addDays(m.captured(2).toInt() - 1);
}

bool hasFile(const Entry &e)
{
    return !e.puzzlePath.isEmpty() || !e.pdfPath.isEmpty() || !e.officialPdfPath.isEmpty();
}

} // namespace

QList<Entry> groupPaths(const QStringList &paths)
{
    QList<Entry> entries;
    QHash<QString, qsizetype> byKey;
    for (const QString &path : paths) {
        const QString native = QDir::fromNativeSeparators(path);
        const qsizetype slash = native.lastIndexOf(u'/');
        const QString name = native.mid(slash + 1);
        const qsizetype dot = name.lastIndexOf(u'.');
        if (dot <= 0)
            continue;
        const QString ext = name.mid(dot + 1).toLower();
        if (ext != u"puz" && ext != u"ipuz" && ext != u"pdf")
            continue;
        const QString key = name.left(dot);
        auto found = byKey.constFind(key);
        if (found == byKey.constEnd()) {
            found = byKey.insert(key, entries.size());
            entries.append(Entry {.key = key});
        }
        Entry &e = entries[*found];
        if (ext == u"puz") {
            e.puzzlePath = path;
        } else if (ext == u"ipuz") {
            if (e.puzzlePath.isEmpty())
                e.puzzlePath = path;
        } else {
            const bool official =
                native.left(std::max<qsizetype>(slash, 0)).toLower().endsWith(u"official-pdf");
            QString &slot = official ? e.officialPdfPath : e.pdfPath;
            if (slot.isEmpty())
                slot = path;
        }
    }
    return entries;
}

void describeEntry(Entry &entry, const std::optional<QByteArray> &bytes)
{
    if (!entry.puzzlePath.isEmpty()) {
        try {
            if (!bytes)
                throw FormatError(QString());
            // The list shows texts, not letters: a locked puzzle is unlocked when it is opened.
            const PuzFile puz = PuzFile::parse(*bytes, PuzFile::LockedSolution::keepScrambled);
            entry.title = puz.title;
            entry.author = puz.author;
            entry.notes = puz.notes;
            entry.copyright = puz.copyright;
            entry.size = QString::number(puz.width) + QChar(0x00D7) + QString::number(puz.height);
            entry.puzzleKey = puz.key();
        } catch (const FormatError &) {
            entry.puzzlePath.clear();
            entry.bytes.reset();
        }
    }
    thread_local const QRegularExpression datePrefix(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}"));
    entry.date = datePrefix.match(entry.key).hasMatch() ? dateFromKey(entry.key)
                                                        : dateFromCopyright(entry.copyright);
    if (entry.title.isEmpty()) {
        thread_local const QRegularExpression dateDash(
            QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}\\s*-\\s*"));
        entry.title = QString(entry.key).remove(dateDash);
    }
}

QList<Entry> sortEntries(QList<Entry> entries)
{
    entries.removeIf([](const Entry &e) { return !hasFile(e); });
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.date.has_value() != b.date.has_value())
            return a.date.has_value();
        if (a.date) {
            if (*a.date != *b.date)
                return *a.date > *b.date;
            return a.key < b.key; // QString compares UTF-16 code units
        }
        return a.title < b.title;
    });
    return entries;
}

QList<Entry> scanFolder(const QString &path)
{
    const fs::path root = toNative(path);
    // Entries carry full paths even when the folder was given relative to the working folder.
    const QString rootPath = QDir::toNativeSeparators(QDir::cleanPath(QDir(path).absolutePath()));
    std::error_code ec;
    const bool exists = fs::exists(root, ec);
    // Only a folder that is not there is an empty library; one that cannot be looked at (a
    // parent without permission, a link loop) is a failure the screen must show.
    if (ec)
        throw UserMessage(folderError(rootPath, ec));
    if (!exists)
        return {};
    Listing listing;
    listFolder(root, rootPath, listing);
    if (!listing.error.isEmpty())
        throw UserMessage(listing.error);
    QList<Entry> entries = groupPaths(listing.files);
    describeAll(entries);
    return sortEntries(std::move(entries));
}

QCoro::Task<QList<Entry>> scanLibrary(QString path)
{
    struct Outcome
    {
        QList<Entry> entries;
        QString error;
    };
    // Only the finished list (or the error's text) crosses back to this thread.
    // Kept out of the co_await expression: GCC 12 destroys temporaries there twice.
    QFuture<Outcome> scan = QtConcurrent::run([path]() {
        try {
            return Outcome {scanFolder(path), {}};
        } catch (const UserMessage &e) {
            return Outcome {{}, e.message()};
        }
    });
    Outcome outcome = co_await scan;
    if (!outcome.error.isEmpty())
        throw UserMessage(outcome.error);
    co_return std::move(outcome.entries);
}

} // namespace tessarine
