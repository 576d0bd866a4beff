// Arbitrary bytes as a gateway frame. Whatever the bytes: the reader answers
// with a payload or an error text; READY and MESSAGE_CREATE data of a payload
// it reads are read the same way, and every refusal of a message holds.
#include <nlohmann/json.hpp>

#include "engine/discord_bot/gateway_payload.hpp"
#include "engine/discord_bot/message_create.hpp"
#include "fuzz_check.hpp"

namespace discord = engine::discord_bot;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::as_text(data, size);
    const auto payload = discord::read_gateway_payload(bytes);
    if (!payload) {
        FUZZ_CHECK(!payload.error().empty());
        return 0;
    }
    const auto object = nlohmann::json::parse(bytes, nullptr, false);
    FUZZ_CHECK(object.at("op") == payload->op);
    const auto interval = discord::heartbeat_interval(payload->d, std::chrono::milliseconds(41'250));
    FUZZ_CHECK(interval.count() > 0);
    if (auto ready = discord::read_ready(payload->d)) {
        FUZZ_CHECK(!ready->session_id.empty());
        FUZZ_CHECK(ready->resume_gateway_url.starts_with("ws"));
    }
    if (auto message = discord::discord_message_from_json(payload->d)) {
        const auto refusal = discord::refusal_of(*message);
        if (!refusal) {
            FUZZ_CHECK(!message->content.empty());
            FUZZ_CHECK(!message->author.bot.value_or(false));
            FUZZ_CHECK(message->channel_id.find_first_not_of("0123456789") == std::string::npos);
        }
    }
    (void)discord::read_gateway_info(bytes);
    return 0;
}
