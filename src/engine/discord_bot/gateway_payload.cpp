/*
 * Reads gateway frames and the gateway-address answer with nlohmann::json, and builds the
 * Identify, Resume and heartbeat frames the bot sends. Readers go through read_object, which
 * accepts only a JSON object. They also use optional_member, which treats absent and null alike
 * and fails on any other wrong type. Writers serialise through compact, which replaces invalid
 * UTF-8 instead of throwing.
 */
#include "engine/discord_bot/gateway_payload.hpp"

#include <fmt/format.h>

#include "core/json_parse.hpp"

namespace engine::discord_bot {
namespace {

using nlohmann::json;

core::Result<json> read_object(std::string_view text) {
    json value = TRY(core::json_parse::parse(text, "expected a JSON object"));
    // Arrays and scalars are valid JSON but are refused here.
    if (!value.is_object()) return core::fail("expected a JSON object");
    return value;
}

// A member that may be absent or null; any other type than `T` fails.
template <class T>
core::Result<std::optional<T>> optional_member(const json& object, const char* key, bool (json::*is_type)() const) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::optional<T>{};
    // is_type is a member-function pointer such as &json::is_string; checking it first keeps
    // get<T> from throwing on a mismatched type.
    if (!((*found).*is_type)()) return core::fail(fmt::format("invalid type for `{}`", key));
    return std::optional<T>(found->get<T>());
}

// A token is a setting the user typed: bytes that are no UTF-8 must not make
// the frame fail to serialise.
std::string compact(const json& frame) { return frame.dump(-1, ' ', false, json::error_handler_t::replace); }

// Only the scheme is checked here; read_gateway_address checks the rest when the URL is used.
bool is_secure_or_plain_socket(const std::string& url) {
    return url.starts_with("wss://") || url.starts_with("ws://");
}

}  // namespace

core::Result<GatewayPayload> read_gateway_payload(std::string_view text) {
    const json object = TRY(read_object(text));
    auto op = object.find("op");
    if (op == object.end()) return core::fail("missing field `op`");
    // A negative, fractional or over-255 op fails instead of being truncated into a uint8_t: 256
    // is refused, 10 passes.
    if (!op->is_number_unsigned() || op->get<std::uint64_t>() > 255) return core::fail("invalid value for `op`");
    GatewayPayload payload{.op = static_cast<std::uint8_t>(op->get<std::uint64_t>())};
    // `d` is kept as any JSON value; when absent it stays null.
    if (auto d = object.find("d"); d != object.end()) payload.d = *d;
    payload.s = TRY(optional_member<std::uint64_t>(object, "s", &json::is_number_unsigned));
    payload.t = TRY(optional_member<std::string>(object, "t", &json::is_string));
    return payload;
}

core::Result<ReadyInfo> read_ready(const json& d) {
    if (!d.is_object()) return core::fail("READY without data");
    auto session_id = TRY(optional_member<std::string>(d, "session_id", &json::is_string));
    auto resume_url = TRY(optional_member<std::string>(d, "resume_gateway_url", &json::is_string));
    // An empty session_id counts as missing, since the loop treats an empty id as "no session".
    if (!session_id || session_id->empty()) return core::fail("READY without `session_id`");
    if (!resume_url || !is_secure_or_plain_socket(*resume_url)) return core::fail("READY without a usable `resume_gateway_url`");
    return ReadyInfo{.session_id = std::move(*session_id), .resume_gateway_url = std::move(*resume_url)};
}

std::chrono::milliseconds heartbeat_interval(const json& hello_data, std::chrono::milliseconds fallback) {
    if (!hello_data.is_object()) return fallback;
    auto found = hello_data.find("heartbeat_interval");
    if (found == hello_data.end() || !found->is_number_unsigned()) return fallback;
    const auto value = found->get<std::uint64_t>();
    // Beyond a day is no interval a gateway means; it would also overflow the wait.
    if (value == 0 || value > 86'400'000) return fallback;
    return std::chrono::milliseconds(value);
}

core::Result<std::string> read_gateway_info(std::string_view body) {
    const json object = TRY(read_object(body));
    auto url = TRY(optional_member<std::string>(object, "url", &json::is_string));
    // A null `url` is reported as missing too.
    if (!url) return core::fail("No gateway URL in response");
    return std::move(*url);
}

std::string identify_frame(const std::string& token) {
    const json frame = {
        {"op", gateway_op::kIdentify},
        {"d",
         {{"token", token},
          {"intents", kGatewayIntents},
          {"properties", {{"os", "macos"}, {"browser", "vestrel"}, {"device", "vestrel"}}}}},
    };
    return compact(frame);
}

std::string resume_frame(const std::string& token, const std::string& session_id, std::optional<std::uint64_t> sequence) {
    const json frame = {
        {"op", gateway_op::kResume},
        {"d", {{"token", token}, {"session_id", session_id}, {"seq", sequence ? json(*sequence) : json(nullptr)}}},
    };
    return compact(frame);
}

std::string heartbeat_frame(std::optional<std::uint64_t> sequence) {
    const json frame = {{"op", gateway_op::kHeartbeat}, {"d", sequence ? json(*sequence) : json(nullptr)}};
    return compact(frame);
}

}  // namespace engine::discord_bot
