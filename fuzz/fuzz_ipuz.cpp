// Any bytes: the converter refuses them, or its output is a file the reader accepts.

#include "core/common/errors.h"
#include "core/puzzle/ipuz.h"
#include "core/puzzle/puzfile.h"

#include <cstdint>
#include <cstdlib>

using namespace tessarine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(data, qsizetype(size));
    (void)looksLikeIpuz(input);
    QByteArray puz;
    try {
        puz = ipuzToPuz(input, QStringLiteral("credit"));
    } catch (const FormatError &) {
        return 0;
    }
    try {
        (void)PuzFile::parse(puz);
    } catch (const FormatError &) {
        std::abort(); // what the converter writes must always read back
    }
    return 0;
}
