/*
 * Turns bridge events into JSON text and client text into commands. BridgeEvent::make stamps an
 * event through bridge_timestamp, and to_text writes the three fields in a fixed order.
 * read_bridge_command parses while refusing duplicate keys, checks for an object with a string
 * type, then reads each optional field through optional_text, stopping at the first bad one.
 */
#include "engine/remote_bridge/bridge_messages.hpp"

#include <ctime>

#include <fmt/format.h>

#include "core/clock.hpp"
#include "core/json_parse.hpp"

namespace engine::remote_bridge {
namespace {

using nlohmann::json;

// Absent and null both give no value, so a client may send "id": null; any other non-string type
// is an error that names the key.
core::Result<std::optional<std::string>> optional_text(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) return core::fail(fmt::format("invalid type for `{}`: expected a string or null", key));
    return found->get<std::string>();
}

}  // namespace

BridgeEvent BridgeEvent::make(std::string type, nlohmann::json payload) {
    return {std::move(type), std::move(payload), bridge_timestamp(core::clock().now())};
}

std::string BridgeEvent::to_text() const {
    nlohmann::ordered_json out;
    out["type"] = type;
    out["payload"] = payload;
    out["timestamp"] = timestamp;
    // Texts from the store may hold invalid UTF-8; they go out replaced, not as an exception.
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string bridge_timestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // floor rather than truncation keeps the remainder within 0..999999999 for times before the
    // epoch: -0.5 s gives secs -1 and nanos 500000000.
    const auto since_epoch = duration_cast<nanoseconds>(time.time_since_epoch());
    auto secs = floor<seconds>(since_epoch);
    const auto nanos = (since_epoch - secs).count();
    const std::time_t whole = secs.count();
    std::tm tm{};
    gmtime_r(&whole, &tm);
    std::string fraction;
    // Uses the fewest digits that show the remainder exactly: 0 ns gives no fraction, 250000000 ns
    // gives ".250", 123000 ns gives ".000123" and 1500 ns gives ".000001500".
    if (nanos % 1'000'000'000 == 0)
        fraction = "";
    else if (nanos % 1'000'000 == 0)
        fraction = fmt::format(".{:03}", nanos / 1'000'000);
    else if (nanos % 1'000 == 0)
        fraction = fmt::format(".{:06}", nanos / 1'000);
    else
        fraction = fmt::format(".{:09}", nanos);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}+00:00", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                       tm.tm_hour, tm.tm_min, tm.tm_sec, fraction);
}

core::Result<BridgeCommand> read_bridge_command(std::string_view text) {
    // TRY returns the parser's error as is, so duplicate keys and malformed text fail before any
    // field is checked.
    const json value = TRY(core::json_parse::parse_refusing_duplicates(text));
    if (!value.is_object()) return core::fail("expected a JSON object");
    auto type = value.find("type");
    if (type == value.end()) return core::fail("missing field `type`");
    if (!type->is_string()) return core::fail("invalid type for `type`: expected a string");
    BridgeCommand command;
    command.type = type->get<std::string>();
    command.id = TRY(optional_text(value, "id"));
    command.timestamp = TRY(optional_text(value, "timestamp"));
    command.pairing_code = TRY(optional_text(value, "pairing_code"));
    if (auto payload = value.find("payload"); payload != value.end()) command.payload = *payload;
    return command;
}

}  // namespace engine::remote_bridge
