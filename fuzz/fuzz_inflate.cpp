// Any bytes as a raw deflate stream: refused with a format error or inflated to at most the cap,
// which the first input byte chooses so that streams ending near it are tried too.

#include "core/common/errors.h"
#include "core/import/zipcrypto.h"

#include <cstdint>
#include <cstdlib>

using namespace tessarine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype cap = qsizetype(data[0]) * 64;
    try {
        if (inflateCapped(QByteArrayView(data + 1, qsizetype(size - 1)), cap).size() > cap)
            std::abort();
    } catch (const FormatError &) { }
    return 0;
}
