#pragma once
// Reading one frame from a host: only the top-level text fields the relay acts on are kept, so a
// frame's size bounds the work and memory of reading it however it is nested.

#include <QByteArray>
#include <optional>
#include <string>

namespace tessarine {

/// The fields of a host frame; a field that is missing or not text stays empty.
struct HostFrame
{
    std::string t;
    std::optional<std::string> cid;
    std::optional<std::string> data;
    std::optional<std::string> except;
};

/// Empty when the frame is not one JSON object.
[[nodiscard]] std::optional<HostFrame> readHostFrame(const QByteArray &utf8);

} // namespace tessarine
