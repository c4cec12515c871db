// Any bytes as an archive: the directory reader and every entry's read either refuse with a format
// error or the passphrase signals, or give at most the cap's bytes.

#include "core/common/errors.h"
#include "core/import/zip.h"

#include <cstdint>
#include <cstdlib>

using namespace tessarine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    QList<ZipEntry> entries;
    try {
        entries = readZipDirectory(bytes);
    } catch (const FormatError &) {
        return 0;
    }
    constexpr qsizetype Cap = 1 << 16;
    for (const ZipEntry &entry : entries) {
        for (const std::optional<QString> &password :
             {std::optional<QString>(), std::optional<QString>(QStringLiteral("pw"))}) {
            try {
                if (entry.read(bytes, Cap, password).size() > Cap)
                    std::abort();
            } catch (const FormatError &) {
            } catch (const ZipPasswordNeeded &) {
                if (password)
                    std::abort();
            } catch (const ZipPasswordWrong &) {
                if (!password)
                    std::abort();
            }
        }
    }
    return 0;
}
