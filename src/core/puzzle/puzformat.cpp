#include "core/puzzle/puzformat.h"

namespace tessarine::puz {

uint16_t checksum(QByteArrayView data, uint16_t start)
{
    uint16_t c = start;
    for (const char ch : data) {
        c = uint16_t((c >> 1) | ((c & 1) << 15));
        c = uint16_t(c + uint8_t(ch));
    }
    return c;
}

QByteArrayView StringReader::next()
{
    if (m_at >= m_data.size())
        return {};
    const qsizetype nul = m_data.indexOf('\0', m_at);
    const qsizetype stop = nul < 0 ? m_data.size() : nul;
    const QByteArrayView s = m_data.sliced(m_at, stop - m_at);
    m_at = nul < 0 ? m_data.size() : nul + 1;
    return s;
}

std::optional<Regions> regions(QByteArrayView file)
{
    if (file.size() < HeaderSize)
        return std::nullopt;
    const qsizetype n = qsizetype(uint8_t(file[WidthOffset])) * uint8_t(file[HeightOffset]);
    if (file.size() < HeaderSize + 2 * n)
        return std::nullopt;
    Regions r;
    r.header = file.sliced(WidthOffset, 8);
    r.solution = file.sliced(HeaderSize, n);
    r.fill = file.sliced(HeaderSize + n, n);
    StringReader strings(file, HeaderSize + 2 * n);
    r.title = strings.next();
    r.author = strings.next();
    r.copyright = strings.next();
    const int clueCount = readU16(file, ClueCountOffset);
    r.clues.reserve(clueCount);
    for (int i = 0; i < clueCount; ++i)
        r.clues.append(strings.next());
    r.notes = strings.next();
    r.end = strings.position();
    return r;
}

namespace {

// A text with its terminator counts only when it is not empty.
uint16_t textRuns(const Regions &r, uint16_t c)
{
    const auto withNul = [&c](QByteArrayView s) {
        if (!s.isEmpty())
            c = checksum(QByteArrayView("\0", 1), checksum(s, c));
    };
    withNul(r.title);
    withNul(r.author);
    withNul(r.copyright);
    for (const QByteArrayView clue : r.clues)
        c = checksum(clue, c);
    withNul(r.notes);
    return c;
}

} // namespace

Checksums computeChecksums(const Regions &r)
{
    Checksums cs;
    cs.header = checksum(r.header);
    cs.solution = checksum(r.solution);
    cs.fill = checksum(r.fill);
    cs.text = textRuns(r, 0);
    cs.file = textRuns(r, checksum(r.fill, checksum(r.solution, cs.header)));
    static constexpr char letters[] = "ICHEATED";
    const uint16_t parts[4] = {cs.header, cs.solution, cs.fill, cs.text};
    for (int k = 0; k < 4; ++k) {
        cs.masked[k] = uint8_t(letters[k] ^ (parts[k] & 0xFF));
        cs.masked[4 + k] = uint8_t(letters[k + 4] ^ (parts[k] >> 8));
    }
    return cs;
}

} // namespace tessarine::puz
