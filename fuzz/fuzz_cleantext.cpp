// Any UTF-16 text: the cleaner keeps its promises (cap, no doubled or edge spaces) and is stable.

#include "core/puzzle/cleantext.h"

#include <QList>
#include <cstdint>
#include <cstdlib>

using namespace tessarine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte sets the cap in its low seven bits (0 to 127) and the line mode in its top
    // bit: 0x85, for example, gives a cap of 5 with newlines allowed.
    const int max = data[0] & 0x7F;
    const bool multiline = data[0] & 0x80;
    // The rest is read as UTF-16 units, two bytes each; an odd last byte is dropped.
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t *>(data + 1), qsizetype((size - 1) / 2));
    const QString clean = cleanText(text, max, multiline);
    // The cap counts code points, as the cleaner does.
    if (clean.toUcs4().size() > max)
        std::abort();
    if (clean.startsWith(u' ') || clean.endsWith(u' ') || clean.contains(u"  ")
        || clean.startsWith(u'\n') || clean.endsWith(u'\n') || clean.contains(u"\n\n\n")
        || clean.contains(u"\n ") || clean.contains(u'\t') || (!multiline && clean.contains(u'\n')))
        std::abort();
    // Cleaning what is already clean must change nothing.
    if (cleanText(clean, max, multiline) != clean)
        std::abort();
    return 0;
}
