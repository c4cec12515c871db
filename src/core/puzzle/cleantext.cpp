#include "puzzle/cleantext.h"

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

} // namespace

QString cleanText(const QString &text, int max, bool multiline)
{
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), qsizetype(max) * 2));
    bool pendingSpace = false;
    int lineRun = 0;
    int written = 0;

    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        if (written >= max)
            break;
        // A valid surrogate pair is one character; a lone surrogate stands for itself.
        char32_t c = text.at(i).unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        const qsizetype at = i;
        i += units;

        if (multiline && c == 0x0A) {
            if (lineRun < 2 && !out.isEmpty()) {
                out.append(QChar(u'\n'));
                ++lineRun;
                ++written;
            }
            pendingSpace = false;
            continue;
        }
        if (isWhiteSpace(c)) {
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (isInvisible(c))
            continue;
        // Two lone surrogates brought together by dropping what stood between them would read as
        // one character the cleaner never looked at (it may be invisible): drop the second.
        if (QChar::isLowSurrogate(c) && !out.isEmpty() && out.back().isHighSurrogate() && !pendingSpace)
            continue;
        if (pendingSpace && lineRun == 0) {
            // The space and the character must both fit, or the result would pass `max`.
            if (written + 2 > max)
                break;
            out.append(QChar(u' '));
            ++written;
        }
        out.append(QStringView(text).mid(at, units));
        ++written;
        pendingSpace = false;
        lineRun = 0;
    }

    // Only spaces and line feeds can stand at the ends by now.
    qsizetype begin = 0;
    qsizetype end = out.size();
    while (begin < end && (out.at(begin) == u' ' || out.at(begin) == u'\n'))
        ++begin;
    while (end > begin && (out.at(end - 1) == u' ' || out.at(end - 1) == u'\n'))
        --end;
    if (begin == 0 && end == out.size())
        return out;
    return out.mid(begin, end - begin);
}

} // namespace tessarine
