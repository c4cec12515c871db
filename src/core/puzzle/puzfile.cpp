#include "core/puzzle/puzfile.h"

#include "core/common/errors.h"
#include "core/puzzle/cleantext.h"
#include "core/puzzle/puzformat.h"
#include "core/puzzle/scramble.h"

#include <QHash>
#include <array>

namespace tessarine {

namespace {

constexpr qsizetype MaxFileSize = 1048576;
constexpr int MaxSections = 32;

// Well-formed UTF-8 as the standard defines it: no overlong forms, no surrogates, nothing past
// U+10FFFF.
bool isValidUtf8(QByteArrayView s)
{
    const auto *p = reinterpret_cast<const uint8_t *>(s.data());
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const uint8_t b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int more;
        uint8_t lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        if (i + more >= n)
            return false;
        if (p[i + 1] < lo || p[i + 1] > hi)
            return false;
        for (int k = 2; k <= more; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return false;
        }
        i += more + 1;
    }
    return true;
}

// One text per printable ASCII character over static data, so a grid's answers cost neither an
// allocation nor a reference count (copies of raw data share nothing to count).
const QString &asciiText(char16_t c)
{
    static const std::array<char16_t, 128> characters = [] {
        std::array<char16_t, 128> t {};
        for (char16_t i = 0; i < 128; ++i)
            t[i] = i;
        return t;
    }();
    static const std::array<QString, 128> texts = [] {
        std::array<QString, 128> t;
        for (char16_t i = 0x20; i < 0x7F; ++i)
            t[i] = QString::fromRawData(reinterpret_cast<const QChar *>(&characters[i]), 1);
        return t;
    }();
    return texts[c & 0x7F];
}

QString decodeText(QByteArrayView s)
{
    if (isValidUtf8(s))
        return QString::fromUtf8(s);
    return QString::fromLatin1(s);
}

// cleanText(decodeText(s)), without the cleaner's copy for text that is clean already.
QString cleanedText(QByteArrayView s, int max, bool multiline = false)
{
    if (std::optional<QString> clean = alreadyCleanText(s, max))
        return *std::move(clean);
    return cleanText(decodeText(s), max, multiline);
}

// The grid holds printable ASCII only (checked above), so upper case needs no Unicode tables.
char16_t asciiUpper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

QString rebusValue(QStringView raw)
{
    QString value;
    for (const QChar ch : raw.toString().toUpper()) {
        if ((ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9')) {
            value.append(ch);
            if (value.size() == 10)
                break;
        }
    }
    return value;
}

void readRebusTable(QByteArrayView data, QHash<int, QString> &table)
{
    const QString text = QString::fromLatin1(data);
    for (const QStringView piece : QStringView(text).split(u';')) {
        const qsizetype colon = piece.indexOf(u':');
        if (colon <= 0)
            continue;
        bool ok = false;
        const int key = piece.left(colon).trimmed().toInt(&ok);
        if (!ok || key < 0 || key > 255)
            continue;
        const QString value = rebusValue(piece.mid(colon + 1));
        if (!value.isEmpty())
            table.insert(key, value);
    }
}

} // namespace

PuzFile PuzFile::parse(QByteArrayView bytes, LockedSolution locked)
{
    if (bytes.size() > MaxFileSize)
        throw FormatError(QStringLiteral("File is too large to be a crossword"));
    if (bytes.size() < 52 || bytes.sliced(puz::MagicOffset, 11) != QByteArrayView(puz::Magic))
        throw FormatError(QStringLiteral("Not an Across Lite .puz file"));

    PuzFile p;
    p.width = uint8_t(bytes[puz::WidthOffset]);
    p.height = uint8_t(bytes[puz::HeightOffset]);
    if (p.width == 0 || p.width > 60 || p.height == 0 || p.height > 60)
        throw FormatError(QStringLiteral("Grid size is out of range"));
    const int n = p.width * p.height;
    const int clueCount = puz::readU16(bytes, puz::ClueCountOffset);
    if (clueCount > 2 * n)
        throw FormatError(QStringLiteral("Too many clues for the grid"));
    if (bytes.size() < 52 + 2 * qsizetype(n))
        throw FormatError(QStringLiteral("File is cut short"));

    const QByteArrayView solutionBytes = bytes.sliced(puz::HeaderSize, n);
    for (const char b : solutionBytes) {
        if (uint8_t(b) < 0x20 || uint8_t(b) > 0x7E)
            throw FormatError(QStringLiteral("Unreadable answer grid"));
    }
    const QString asRead = QString::fromLatin1(solutionBytes);

    puz::StringReader strings(bytes, 52 + 2 * qsizetype(n));
    const QByteArrayView titleBytes = strings.next();
    const QByteArrayView authorBytes = strings.next();
    // The raw title and author go into the identity too: decoded once, cleaned only if need be.
    const std::optional<QString> cleanTitle = alreadyCleanText(titleBytes, 120);
    const std::optional<QString> cleanAuthor = alreadyCleanText(authorBytes, 120);
    const QString rawTitle = cleanTitle ? *cleanTitle : decodeText(titleBytes);
    const QString rawAuthor = cleanAuthor ? *cleanAuthor : decodeText(authorBytes);
    p.title = cleanTitle ? rawTitle : cleanText(rawTitle, 120);
    p.author = cleanAuthor ? rawAuthor : cleanText(rawAuthor, 120);
    p.copyright = cleanedText(strings.next(), 200);
    p.clues.reserve(clueCount);
    for (int i = 0; i < clueCount; ++i)
        p.clues.append(cleanedText(strings.next(), 500));
    p.notes = cleanedText(strings.next(), 4000, true);

    p.circles = QList<bool>(n, false);
    QByteArrayView rebusBytes;
    QHash<int, QString> rebusTable;
    qsizetype at = strings.position();
    for (int section = 0; section < MaxSections; ++section) {
        if (bytes.size() - at < 8)
            break;
        const QByteArrayView name = bytes.sliced(at, 4);
        const qsizetype length = puz::readU16(bytes, at + 4);
        if (at + 8 + length > bytes.size())
            break;
        const QByteArrayView data = bytes.sliced(at + 8, length);
        if (name == "GEXT" && length == n) {
            for (int i = 0; i < n; ++i)
                p.circles[i] = (uint8_t(data[i]) & 0x80) != 0;
        } else if (name == "GRBS" && length == n) {
            rebusBytes = data;
        } else if (name == "RTBL") {
            readRebusTable(data, rebusTable);
        }
        at += 8 + length + 1;
    }

    // A locked file keeps the checksum of its real solution; finding the key that reproduces it
    // lets the puzzle be checked and finished. The key and identity stay those of the grid as read,
    // so saved progress and other players' copies still match.
    p.solution = asRead;
    if (locked == LockedSolution::unlock
        && (puz::readU16(bytes, puz::ScrambledOffset) & puz::ScrambledState)) {
        const uint16_t expected = puz::readU16(bytes, puz::ScrambledChecksumOffset);
        if (auto real = unscrambleSolution(asRead, p.width, p.height, expected))
            p.solution = *real;
    }

    p.answers.reserve(n);
    for (int i = 0; i < n; ++i) {
        const QChar ch = p.solution.at(i);
        if (ch == u'.') {
            p.answers.append(QString());
            continue;
        }
        const int k = rebusBytes.isEmpty() ? 0 : uint8_t(rebusBytes[i]);
        const auto entry = k > 0 ? rebusTable.constFind(k - 1) : rebusTable.constEnd();
        p.answers.append(entry != rebusTable.constEnd() ? *entry
                                                        : asciiText(asciiUpper(ch.unicode())));
    }

    p.identity = QString::number(p.width) + QChar(0x00D7) + QString::number(p.height) + u'|'
        + asRead + u'|' + rawTitle.trimmed() + u'|' + rawAuthor.trimmed();
    return p;
}

GridStarts numberGrid(const QList<bool> &blocks, int width, int height)
{
    const int n = width * height;
    GridStarts g;
    g.numbers = QList<int>(n, 0);
    g.startsAcross = QList<bool>(n, false);
    g.startsDown = QList<bool>(n, false);
    int next = 1;
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const int i = r * width + c;
            if (blocks[i])
                continue;
            const bool across = (c == 0 || blocks[i - 1]) && c + 1 < width && !blocks[i + 1];
            const bool down = (r == 0 || blocks[i - width]) && r + 1 < height && !blocks[i + width];
            if (across || down) {
                g.numbers[i] = next++;
                g.startsAcross[i] = across;
                g.startsDown[i] = down;
            }
        }
    }
    return g;
}

Numbering PuzFile::number() const
{
    Numbering result;
    result.numbers = forEachEntry([&result](int, int number, bool across, const QString &clue) {
        (across ? result.across : result.down).emplace(number, clue);
    });
    return result;
}

QString fnv1aKey(QStringView text)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const QChar unit : text) {
        hash ^= unit.unicode();
        hash *= 0x100000001b3ULL;
    }
    return QStringLiteral("%1").arg(hash, 16, 16, QChar(u'0'));
}

QString PuzFile::key() const
{
    return fnv1aKey(identity);
}

} // namespace tessarine
