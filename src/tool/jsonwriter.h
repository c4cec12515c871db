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
    out.push_back('"');
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    while (p < end) {
        // Most text is printable ASCII that needs no escape: copy such a run in one go.
        const char16_t *run = p;
        while (p < end && *p >= 0x20 && *p < 0x80 && *p != u'"' && *p != u'\\')
            ++p;
        if (p != run) {
            const size_t at = out.size();
            out.resize(at + size_t(p - run));
            for (char *o = out.data() + at; run < p; ++run, ++o)
                *o = char(*run);
            continue;
        }
        const char16_t c = *p++;
        if (c == u'"' || c == u'\\') {
            out.push_back('\\');
            out.push_back(char(c));
        } else if (c < 0x20) {
            switch (c) {
            case u'\b':
                out += "\\b";
                break;
            case u'\t':
                out += "\\t";
                break;
            case u'\n':
                out += "\\n";
                break;
            case u'\f':
                out += "\\f";
                break;
            case u'\r':
                out += "\\r";
                break;
            default: {
                const char escaped[] = {'\\', 'u', '0', '0', Hex[c >> 4], Hex[c & 0xF]};
                out.append(escaped, sizeof escaped);
            }
            }
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
                const char32_t u = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (*p++ - 0xDC00);
                out.push_back(char(0xF0 | (u >> 18)));
                out.push_back(char(0x80 | ((u >> 12) & 0x3F)));
                out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
                out.push_back(char(0x80 | (u & 0x3F)));
            } else {
                out.push_back('?');
            }
        } else {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    out.push_back('"');
}

/// Appends a whole number in decimal.
inline void appendJsonInt(std::string &out, long long value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

} // namespace tessarine::tool
