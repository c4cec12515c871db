// Any bytes as a CastMessage: unreadable, or its source, namespace and payload survive being
// encoded again and read back.

#include "core/cast/castchannel.h"

#include <cstdint>
#include <cstdlib>

using namespace tessarine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<CastMessage> message =
        decodeCastMessage(QByteArrayView(data, qsizetype(size)));
    if (!message)
        return 0;
    const std::optional<CastMessage> again = decodeCastMessage(encodeCastMessage(
        message->source, QStringLiteral("receiver-0"), message->nameSpace, message->payload));
    if (!again || again->source != message->source || again->nameSpace != message->nameSpace
        || again->payload != message->payload)
        std::abort();
    return 0;
}
