#pragma once
// The two records that travel over a bridge connection: events from the desktop
// to clients and commands from clients to the desktop.

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace engine::remote_bridge {

struct BridgeEvent {
    std::string type;
    nlohmann::json payload;  // objects come out with their keys in byte order
    std::string timestamp;

    // Stamped with the process clock's time now.
    static BridgeEvent make(std::string type, nlohmann::json payload);
    // {"type", "payload", "timestamp"} in that order.
    std::string to_text() const;
};

// UTC in RFC 3339 with "+00:00" and 0, 3, 6 or 9 fraction digits, as few as
// show the time exactly.
std::string bridge_timestamp(std::chrono::system_clock::time_point time);

struct BridgeCommand {
    std::optional<std::string> id;  // accepted, never used
    std::string type;
    nlohmann::json payload;  // null when absent
    std::optional<std::string> timestamp;  // accepted, never used
    std::optional<std::string> pairing_code;
};

// A JSON object with a string `type`; `id`, `timestamp` and `pairing_code` a
// string or null when given; other keys ignored. A key given twice anywhere
// makes the text no command. The error says why.
core::Result<BridgeCommand> read_bridge_command(std::string_view text);

}  // namespace engine::remote_bridge
