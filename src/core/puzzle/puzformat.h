#pragma once

// The published Across Lite byte layout: offsets, the text section and the checksums. Shared by
// the reader, the writer and the tests that check real files.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <array>
#include <cstdint>
#include <optional>

namespace tessarine::puz {

inline constexpr int HeaderSize = 0x34;
inline constexpr int MagicOffset = 0x02;
inline constexpr int WidthOffset = 0x2C;
inline constexpr int HeightOffset = 0x2D;
inline constexpr int ClueCountOffset = 0x2E;
inline constexpr int PuzzleTypeOffset = 0x30;
inline constexpr int ScrambledOffset = 0x32;
inline constexpr int ScrambledChecksumOffset = 0x1E;
inline constexpr int VersionOffset = 0x18;
inline constexpr char Magic[] = "ACROSS&DOWN";
inline constexpr uint16_t ScrambledState = 0x0004;

[[nodiscard]] inline uint16_t readU16(QByteArrayView data, qsizetype at)
{
    return uint16_t(uint8_t(data[at]) | (uint16_t(uint8_t(data[at + 1])) << 8));
}

/// The published checksum of a byte run, continuing from `start`.
[[nodiscard]] uint16_t checksum(QByteArrayView data, uint16_t start = 0);

/// The regions of a file the checksums cover, as raw bytes.
struct Regions
{
    QByteArrayView header; ///< the 8 bytes 0x2C..0x33
    QByteArrayView solution;
    QByteArrayView fill;
    QByteArrayView title;
    QByteArrayView author;
    QByteArrayView copyright;
    QList<QByteArrayView> clues;
    QByteArrayView notes;
    qsizetype end = 0; ///< offset just past the notes' terminator: where extra sections start
};

/// Reads NUL-terminated strings one after another; a string without a terminator runs to the end
/// of the data, and one that would start at or after the end is empty.
class StringReader
{
public:
    StringReader(QByteArrayView data, qsizetype at) : m_data(data), m_at(at) { }
    QByteArrayView next();
    [[nodiscard]] qsizetype position() const { return m_at; }

private:
    QByteArrayView m_data;
    qsizetype m_at;
};

/// Splits a file into its regions; none when the header or the two grids are missing.
[[nodiscard]] std::optional<Regions> regions(QByteArrayView file);

/// Every checksum of the published format, from a file's regions.
struct Checksums
{
    uint16_t header = 0;
    uint16_t solution = 0;
    uint16_t fill = 0;
    uint16_t text = 0;
    uint16_t file = 0;
    std::array<uint8_t, 8> masked {}; ///< the bytes stored at 0x10..0x17
};
[[nodiscard]] Checksums computeChecksums(const Regions &r);

} // namespace tessarine::puz
