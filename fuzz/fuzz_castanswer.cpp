// Any datagram as an mDNS answer: it is ignored, or it names a cast device with a name of 1 to
// 60 characters, a model of at most 40 and an IPv4 address.

#include "core/cast/castdevice.h"

#include <cstdint>
#include <cstdlib>

using namespace tessarine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QHostAddress sender(QStringLiteral("192.168.1.40"));
    const std::optional<CastDevice> device =
        parseCastAnswer(QByteArrayView(data, qsizetype(size)), sender);
    if (!device)
        return 0;
    // Characters, not UTF-16 units: a character outside the basic plane takes two.
    if (device->name.isEmpty() || device->name.toUcs4().size() > 60
        || device->model.toUcs4().size() > 40 || device->id.isEmpty()
        || device->address.protocol() != QAbstractSocket::IPv4Protocol)
        std::abort();
    return 0;
}
