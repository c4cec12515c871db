#pragma once

// Builds .puz bytes by hand, so that a test can put exactly the bytes it needs in a file.

#include <QByteArray>
#include <QList>

struct RawPuz
{
    int width = 1;
    int height = 1;
    QByteArray solution = "A";
    QByteArray title;
    QByteArray author;
    QByteArray copyright;
    QList<QByteArray> clues;
    QByteArray notes;
    int clueCount = -1; ///< the header's count; -1 means clues.size()
    QByteArray sections; ///< raw bytes after the notes' terminator
    quint16 scrambledState = 0;
    quint16 scrambledChecksum = 0;

    [[nodiscard]] QByteArray bytes() const
    {
        QByteArray out(0x34, '\0');
        out.replace(2, 11, "ACROSS&DOWN");
        out[0x2C] = char(width);
        out[0x2D] = char(height);
        const int count = clueCount < 0 ? int(clues.size()) : clueCount;
        out[0x2E] = char(count & 0xFF);
        out[0x2F] = char(count >> 8);
        out[0x32] = char(scrambledState & 0xFF);
        out[0x33] = char(scrambledState >> 8);
        out[0x1E] = char(scrambledChecksum & 0xFF);
        out[0x1F] = char(scrambledChecksum >> 8);
        out.append(solution);
        out.append(QByteArray(solution.size(), '-'));
        for (const QByteArray *s : {&title, &author, &copyright}) {
            out.append(*s);
            out.append('\0');
        }
        for (const QByteArray &c : clues) {
            out.append(c);
            out.append('\0');
        }
        out.append(notes);
        out.append('\0');
        out.append(sections);
        return out;
    }

    /// One extra section: name, length, a zero checksum, the data and its terminator.
    static QByteArray section(const char *name, const QByteArray &data, int claimedLength = -1)
    {
        const int length = claimedLength < 0 ? int(data.size()) : claimedLength;
        QByteArray s(name, 4);
        s.append(char(length & 0xFF));
        s.append(char(length >> 8));
        s.append(2, '\0');
        s.append(data);
        s.append('\0');
        return s;
    }
};
