#pragma once

// Session waits short enough for tests: a dropped connection is retried within a fraction of a
// second, and a relay connection is closed soon after the end message.

#include "core/net/session.h"

namespace testing {

inline tessarine::SessionTimings quickTimings()
{
    tessarine::SessionTimings t;
    t.connect = std::chrono::milliseconds(5000);
    t.answer = std::chrono::milliseconds(5000);
    t.firstRetryWait = std::chrono::milliseconds(100);
    t.maxRetryWait = std::chrono::milliseconds(400);
    t.relayCloseDelay = std::chrono::milliseconds(100);
    return t;
}

} // namespace testing
