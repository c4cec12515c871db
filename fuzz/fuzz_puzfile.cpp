// Any bytes: the reader either refuses them with a format error or gives a consistent record.

#include "core/common/errors.h"
#include "core/puzzle/puzfile.h"

#include <cstdint>
#include <cstdlib>

using namespace tessarine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const PuzFile p = PuzFile::parse(QByteArrayView(data, qsizetype(size)));
        const int n = p.width * p.height;
        if (p.solution.size() != n || p.answers.size() != n || p.circles.size() != n
            || p.title.size() > 120 || p.key().size() != 16)
            std::abort();
        const Numbering numbering = p.number();
        if (numbering.numbers.size() != n)
            std::abort();
    } catch (const FormatError &) { }
    return 0;
}
