// Any bytes: the reader either refuses them with a format error or gives a consistent record.

#include "core/common/errors.h"
#include "core/puzzle/cleantext.h"
#include "core/puzzle/puzfile.h"

#include <cstdint>
#include <cstdlib>

using namespace tessarine;

namespace {

// Every text comes out cleaned: cleaning it again changes nothing, whichever way it was read.
bool clean(const QString &text, int max, bool multiline = false)
{
    return cleanText(text, max, multiline) == text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    try {
        const PuzFile p = PuzFile::parse(bytes);
        const int n = p.width * p.height;
        if (p.solution.size() != n || p.answers.size() != n || p.circles.size() != n
            || p.title.size() > 120 || p.key().size() != 16)
            std::abort();
        if (!clean(p.title, 120) || !clean(p.author, 120) || !clean(p.copyright, 200)
            || !clean(p.notes, 4000, true))
            std::abort();
        for (const QString &clue : p.clues) {
            if (!clean(clue, 500))
                std::abort();
        }
        const Numbering numbering = p.number();
        if (numbering.numbers.size() != n)
            std::abort();
        // Leaving a locked grid as it is changes the letters at most, never the key or texts.
        const PuzFile kept = PuzFile::parse(bytes, PuzFile::LockedSolution::keepScrambled);
        if (kept.key() != p.key() || kept.title != p.title || kept.clues != p.clues
            || kept.notes != p.notes)
            std::abort();
    } catch (const FormatError &) { }
    return 0;
}
