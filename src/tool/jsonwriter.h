#pragma once

// JSON text appended straight to a byte buffer, for output that is written once and never read
// back: no tree of values, no allocation per member. The text is what nlohmann's dump() with no
// indent writes for the same values (control characters, quotes and backslashes escaped, every
// other character as UTF-8), so scripts see the same bytes whichever one made them.

#include <QStringView>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace tessarine::tool {

/// A growing run of bytes that writers fill through a plain pointer: each asks for the most room
/// it can need, writes, and says where it stopped. Unlike std::string it never fills the room
/// it hands out, which for a few bytes at a time costs more than the writing.
class JsonBuffer
{
public:
    /// At least `bytes` of writable room after the text so far.
    char *room(size_t bytes)
    {
        if (m_size + bytes > m_capacity)
            grow(m_size + bytes);
        return m_data.get() + m_size;
    }
    /// The text now ends at `end`, a pointer into the last room handed out.
    void commit(const char *end) { m_size = size_t(end - m_data.get()); }

    void append(std::string_view text)
    {
        std::memcpy(room(text.size()), text.data(), text.size());
        m_size += text.size();
    }
    void append(char c) { *room(1) = c, ++m_size; }

    [[nodiscard]] std::string_view text() const { return {m_data.get(), m_size}; }
    [[nodiscard]] size_t size() const { return m_size; }
    void clear() { m_size = 0; }

private:
    void grow(size_t needed)
    {
        const size_t capacity = std::max(needed, m_capacity * 2);
        auto data = std::make_unique_for_overwrite<char[]>(capacity);
        if (m_size > 0)
            std::memcpy(data.get(), m_data.get(), m_size);
        m_data = std::move(data);
        m_capacity = capacity;
    }

    std::unique_ptr<char[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

/// Whether all four UTF-16 units in `units` are printable ASCII (0x20..0x7F) other than '"' and
/// '\\', the characters a JSON string takes as they are.
constexpr bool plainAscii(uint64_t units)
{
    constexpr uint64_t Ones = 0x0001000100010001;
    constexpr uint64_t Sevens = 0x0080008000800080; // bit 7 of each unit
    constexpr uint64_t Fifteens = 0x8000800080008000;
    if (units & (Ones * 0xFF80))
        return false; // some unit is 0x80 or above
    // With every unit below 0x80 no lane carries into the next: a unit is 0x20 or more when
    // adding 0x60 sets its bit 7, and equals a character when XOR with it leaves a zero lane.
    if (((units + Ones * 0x60) & Sevens) != Sevens)
        return false;
    const auto hasZeroLane = [](uint64_t v) { return ((v - Ones) & ~v & Fifteens) != 0; };
    return !hasZeroLane(units ^ (Ones * '"')) && !hasZeroLane(units ^ (Ones * '\\'));
}

/// Appends `text` as a JSON string, quotes included. A lone surrogate becomes "?", as
/// QString::toUtf8 makes it.
inline void appendJsonString(JsonBuffer &out, QStringView text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    // Six bytes at most for each unit (an escaped control character), and the quotes.
    char *o = out.room(2 + 6 * size_t(text.size()));
    *o++ = '"';
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    while (p < end) {
        // Four characters at a time while they are printable ASCII other than '"' and '\\',
        // which is most of any text: tested as one 64-bit word, lane by lane.
        while (std::endian::native == std::endian::little && end - p >= 4) {
            uint64_t units;
            std::memcpy(&units, p, sizeof units);
            if (!plainAscii(units))
                break;
            o[0] = char(units);
            o[1] = char(units >> 16);
            o[2] = char(units >> 32);
            o[3] = char(units >> 48);
            o += 4;
            p += 4;
        }
        if (p == end)
            break;
        const char16_t c = *p++;
        if (c >= 0x20 && c < 0x80) {
            if (c == u'"' || c == u'\\')
                *o++ = '\\';
            *o++ = char(c);
        } else if (c < 0x20) {
            *o++ = '\\';
            switch (c) {
            case u'\b':
                *o++ = 'b';
                break;
            case u'\t':
                *o++ = 't';
                break;
            case u'\n':
                *o++ = 'n';
                break;
            case u'\f':
                *o++ = 'f';
                break;
            case u'\r':
                *o++ = 'r';
                break;
            default:
                *o++ = 'u';
                *o++ = '0';
                *o++ = '0';
                *o++ = Hex[c >> 4];
                *o++ = Hex[c & 0xF];
            }
        } else if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
                const char32_t u = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (*p++ - 0xDC00);
                *o++ = char(0xF0 | (u >> 18));
                *o++ = char(0x80 | ((u >> 12) & 0x3F));
                *o++ = char(0x80 | ((u >> 6) & 0x3F));
                *o++ = char(0x80 | (u & 0x3F));
            } else {
                *o++ = '?';
            }
        } else {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        }
    }
    *o++ = '"';
    out.commit(o);
}

/// Appends a whole number in decimal.
inline void appendJsonInt(JsonBuffer &out, long long value)
{
    constexpr size_t MaxDigits = 20; // with the sign
    char *o = out.room(MaxDigits);
    out.commit(std::to_chars(o, o + MaxDigits, value).ptr);
}

/// Appends the array [first, first + step, …] of `count` numbers.
inline void appendJsonSequence(JsonBuffer &out, int first, int step, int count)
{
    constexpr size_t MaxDigits = 11; // an int with its sign
    char *o = out.room(2 + size_t(count) * (MaxDigits + 1));
    *o++ = '[';
    for (int k = 0; k < count; ++k) {
        if (k > 0)
            *o++ = ',';
        o = std::to_chars(o, o + MaxDigits, first + k * step).ptr;
    }
    *o++ = ']';
    out.commit(o);
}

} // namespace tessarine::tool
