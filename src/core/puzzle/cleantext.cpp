#include "core/puzzle/cleantext.h"

#include <utility>

namespace tessarine {

namespace {

bool isWhiteSpace(char32_t c)
{
    return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20 || c == 0xA0
        || (c >= 0x2000 && c <= 0x200A) || c == 0x3000;
}

bool isInvisible(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x61C
        || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E)
        || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF0 && c <= 0xFFFF)
        || (c >= 0xE0000 && c <= 0xE007F);
}

// The code point of the well-formed UTF-8 sequence at `p` (no overlong forms, no surrogates,
// nothing past U+10FFFF) and its length; a length of 0 for anything else.
std::pair<char32_t, int> decodeUtf8(const uint8_t *p, const uint8_t *end)
{
    const uint8_t b = p[0];
    int more;
    char32_t c;
    uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        more = 1;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        more = 2;
        c = b & 0x0F;
        lo = b == 0xE0 ? 0xA0 : 0x80;
        hi = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        more = 3;
        c = b & 0x07;
        lo = b == 0xF0 ? 0x90 : 0x80;
        hi = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {0, 0};
    }
    if (end - p <= more || p[1] < lo || p[1] > hi)
        return {0, 0};
    for (int k = 1; k <= more; ++k) {
        if (p[k] < 0x80 || p[k] > 0xBF)
            return {0, 0};
        c = (c << 6) | (p[k] & 0x3F);
    }
    return {c, more + 1};
}

} // namespace

std::optional<QString> alreadyCleanText(QByteArrayView utf8, int max)
{
    const auto *p = reinterpret_cast<const uint8_t *>(utf8.data());
    const uint8_t *const end = p + utf8.size();
    if (p != end && (p[0] == ' ' || end[-1] == ' '))
        return std::nullopt;
    bool ascii = true;
    // Characters never outnumber bytes: only a text longer than the cap in bytes needs counting.
    const bool count = utf8.size() > max;
    qsizetype characters = 0;
    uint8_t previous = 0;
    while (p < end) {
        if (*p < 0x80) {
            if (*p < 0x20 || *p == 0x7F || (*p == ' ' && previous == ' '))
                return std::nullopt;
            previous = *p++;
        } else {
            const auto [c, length] = decodeUtf8(p, end);
            if (length == 0 || isWhiteSpace(c) || isInvisible(c))
                return std::nullopt;
            ascii = false;
            previous = 0;
            p += length;
        }
        if (count && ++characters > max)
            return std::nullopt;
    }
    return ascii ? QString::fromLatin1(utf8) : QString::fromUtf8(utf8);
}

QString cleanText(const QString &text, int max, bool multiline)
{
    const qsizetype size = text.size();
    const char16_t *in = reinterpret_cast<const char16_t *>(text.constData());
    // Written straight into a buffer: this runs for every text of every puzzle the library reads.
    QString result(std::min<qsizetype>(size, qsizetype(max) * 2 + 1), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    qsizetype length = 0;
    bool pendingSpace = false;
    int lineRun = 0;
    int written = 0;

    for (qsizetype i = 0; i < size;) {
        if (written >= max)
            break;
        // A valid surrogate pair is one character; a lone surrogate stands for itself.
        char32_t c = in[i];
        qsizetype units = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(in[i + 1])) {
            c = QChar::surrogateToUcs4(char16_t(c), in[i + 1]);
            units = 2;
        }
        const qsizetype at = i;
        i += units;

        // Most characters are printable ASCII: they need none of the tests below.
        if (c > 0x20 && c < 0x7F) {
            if (pendingSpace && lineRun == 0) {
                if (written + 2 > max)
                    break;
                out[length++] = u' ';
                ++written;
            }
            out[length++] = char16_t(c);
            ++written;
            pendingSpace = false;
            lineRun = 0;
            continue;
        }
        if (multiline && c == 0x0A) {
            if (lineRun < 2 && length > 0) {
                out[length++] = u'\n';
                ++lineRun;
                ++written;
            }
            pendingSpace = false;
            continue;
        }
        if (isWhiteSpace(c)) {
            pendingSpace = length > 0;
            continue;
        }
        if (isInvisible(c))
            continue;
        // Two lone surrogates brought together by dropping what stood between them would read as
        // one character the cleaner never looked at (it may be invisible): drop the second.
        if (QChar::isLowSurrogate(c) && length > 0 && QChar::isHighSurrogate(out[length - 1])
            && !pendingSpace)
            continue;
        if (pendingSpace && lineRun == 0) {
            // The space and the character must both fit, or the result would pass `max`.
            if (written + 2 > max)
                break;
            out[length++] = u' ';
            ++written;
        }
        out[length++] = in[at];
        if (units == 2)
            out[length++] = in[at + 1];
        ++written;
        pendingSpace = false;
        lineRun = 0;
    }

    // Only spaces and line feeds can stand at the ends by now.
    qsizetype begin = 0;
    while (begin < length && (out[begin] == u' ' || out[begin] == u'\n'))
        ++begin;
    while (length > begin && (out[length - 1] == u' ' || out[length - 1] == u'\n'))
        --length;
    if (begin > 0)
        return QString(reinterpret_cast<const QChar *>(out + begin), length - begin);
    result.truncate(length);
    return result;
}

} // namespace tessarine
