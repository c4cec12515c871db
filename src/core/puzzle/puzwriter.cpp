#include "core/puzzle/puzwriter.h"

#include "core/puzzle/puzformat.h"

#include <QHash>

namespace tessarine {

namespace {

// The rebus byte is key + 1 and the reader takes keys 0..255, so 254 is the last usable key.
constexpr int MaxRebusKey = 254;

void putU16(QByteArray &out, qsizetype at, uint16_t v)
{
    out[at] = char(v & 0xFF);
    out[at + 1] = char(v >> 8);
}

void appendU16(QByteArray &out, uint16_t v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

void appendSection(QByteArray &out, const char *name, const QByteArray &data)
{
    out.append(name, 4);
    appendU16(out, uint16_t(data.size()));
    appendU16(out, puz::checksum(data));
    out.append(data);
    out.append('\0');
}

bool allBelow256(const QString &s)
{
    for (const QChar ch : s) {
        if (ch.unicode() > 0xFF)
            return false;
    }
    return true;
}

} // namespace

QByteArray writePuz(const QStringList &answers, const QString &author, const QList<bool> &circles,
                    const QStringList &clues, const QString &copyright, int height,
                    const QString &notes, const QString &title, int width)
{
    const int n = width * height;

    QByteArray solution(n, '.');
    QByteArray fill(n, '.');
    QByteArray rebus(n, '\0');
    QStringList rebusAnswers;
    QHash<QString, int> rebusKeys;
    const bool anyCircle = circles.contains(true);
    for (int i = 0; i < n; ++i) {
        const QString &answer = answers.at(i);
        if (answer.isEmpty())
            continue;
        solution[i] = char(answer.at(0).unicode());
        fill[i] = '-';
        if (answer.size() > 1) {
            auto found = rebusKeys.constFind(answer);
            int key = found != rebusKeys.constEnd() ? *found : int(rebusAnswers.size());
            if (found == rebusKeys.constEnd() && key <= MaxRebusKey) {
                rebusKeys.insert(answer, key);
                rebusAnswers.append(answer);
            }
            // Past the last usable key a square keeps its first letter, which still counts as
            // correct when solving.
            if (key <= MaxRebusKey)
                rebus[i] = char(key + 1);
        }
    }

    bool latin1 =
        allBelow256(title) && allBelow256(author) && allBelow256(copyright) && allBelow256(notes);
    for (const QString &clue : clues)
        latin1 = latin1 && allBelow256(clue);
    const auto encode = [latin1](const QString &s) { return latin1 ? s.toLatin1() : s.toUtf8(); };

    QByteArray out(puz::HeaderSize, '\0');
    out.replace(puz::MagicOffset, 11, puz::Magic);
    out.replace(puz::VersionOffset, 3, "1.3");
    out[puz::WidthOffset] = char(width);
    out[puz::HeightOffset] = char(height);
    putU16(out, puz::ClueCountOffset, uint16_t(clues.size()));
    putU16(out, puz::PuzzleTypeOffset, 1);
    putU16(out, puz::ScrambledOffset, 0);

    out.append(solution);
    out.append(fill);
    const QByteArray titleBytes = encode(title);
    const QByteArray authorBytes = encode(author);
    const QByteArray copyrightBytes = encode(copyright);
    const QByteArray notesBytes = encode(notes);
    QList<QByteArray> clueBytes;
    clueBytes.reserve(clues.size());
    for (const QString &clue : clues)
        clueBytes.append(encode(clue));
    for (const QByteArray *s : {&titleBytes, &authorBytes, &copyrightBytes}) {
        out.append(*s);
        out.append('\0');
    }
    for (const QByteArray &clue : clueBytes) {
        out.append(clue);
        out.append('\0');
    }
    out.append(notesBytes);
    out.append('\0');

    puz::Regions r;
    r.header = QByteArrayView(out).sliced(puz::WidthOffset, 8);
    r.solution = solution;
    r.fill = fill;
    r.title = titleBytes;
    r.author = authorBytes;
    r.copyright = copyrightBytes;
    for (const QByteArray &clue : clueBytes)
        r.clues.append(clue);
    r.notes = notesBytes;
    const puz::Checksums cs = puz::computeChecksums(r);
    putU16(out, 0x00, cs.file);
    putU16(out, 0x0E, cs.header);
    for (int k = 0; k < 8; ++k)
        out[0x10 + k] = char(cs.masked[k]);

    if (!rebusAnswers.isEmpty()) {
        appendSection(out, "GRBS", rebus);
        QByteArray table;
        for (int key = 0; key < rebusAnswers.size(); ++key) {
            table.append(QByteArray::number(key).rightJustified(2, ' '));
            table.append(':');
            table.append(rebusAnswers.at(key).toLatin1());
            table.append(';');
        }
        appendSection(out, "RTBL", table);
    }
    if (anyCircle) {
        QByteArray ext(n, '\0');
        for (int i = 0; i < n && i < circles.size(); ++i) {
            if (circles.at(i))
                ext[i] = char(0x80);
        }
        appendSection(out, "GEXT", ext);
    }
    return out;
}

} // namespace tessarine
