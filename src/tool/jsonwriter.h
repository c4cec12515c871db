#pragma once

// JSON text appended straight to a byte buffer, for output that is written once and never read
// back: no tree of values, no allocation per member. The text is what nlohmann's dump() with no
// indent writes for the same values (control characters, quotes and backslashes escaped, every
// other character as UTF-8), so scripts see the same bytes whichever one made them.

#include <QStringView>
#include <charconv>
#include <string>

namespace tessarine::tool {

/// Appends `text` as a JSON string, quotes included. A lone surrogate becomes "?", as
/// QString::toUtf8 makes it.
inline void appendJsonString(std::string &out, QStringView text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    // Room for the worst case first (six bytes for each escaped control character), so that the
    // loop writes through a plain pointer; the string is cut to what was written at the end.
    const size_t at = out.size();
    out.resize(at + 2 + 6 * size_t(text.size()));
    char *o = out.data() + at;
    *o++ = '"';
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    while (p < end) {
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
    out.resize(size_t(o - out.data()));
}

/// Appends a whole number in decimal.
inline void appendJsonInt(std::string &out, long long value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

/// Appends the array [first, first + step, …] of `count` numbers.
inline void appendJsonSequence(std::string &out, int first, int step, int count)
{
    constexpr size_t MaxDigits = 11; // an int with its sign
    const size_t at = out.size();
    out.resize(at + 2 + size_t(count) * (MaxDigits + 1));
    char *o = out.data() + at;
    *o++ = '[';
    for (int k = 0; k < count; ++k) {
        if (k > 0)
            *o++ = ',';
        o = std::to_chars(o, o + MaxDigits, first + k * step).ptr;
    }
    *o++ = ']';
    out.resize(size_t(o - out.data()));
}

} // namespace tessarine::tool
