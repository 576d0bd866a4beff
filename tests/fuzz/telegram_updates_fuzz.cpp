// Arbitrary bytes as a getUpdates reply. Whatever the bytes: the reader answers
// with a record or an error text, and a reply it reads keeps one update per
// element of its list, in order, each with a message or the reason it has none
// when it was to have one, and with its id whenever it has a message.
#include <nlohmann/json.hpp>

#include "core/json_parse.hpp"
#include "core/utf8.hpp"
#include "engine/telegram_bot/updates_reply.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::as_text(data, size);
    const auto reply = engine::telegram_bot::read_tg_response(bytes);
    if (!reply) {
        FUZZ_CHECK(!reply.error().empty());
        return 0;
    }
    // Bytes that are not UTF-8, and escapes of lone surrogates, are read after their repair.
    std::string repaired = core::utf8::is_valid(bytes) ? std::string(bytes) : core::utf8::decode_lossy(bytes);
    if (auto replaced = core::json_parse::with_lone_surrogates_replaced(repaired)) repaired = std::move(*replaced);
    const auto object = nlohmann::json::parse(repaired, nullptr, false);
    FUZZ_CHECK(object.is_object());
    FUZZ_CHECK(object.at("ok") == reply->ok);
    const auto result = object.find("result");
    if (result == object.end() || !result->is_array()) {
        FUZZ_CHECK(reply->result.empty());
        return 0;
    }
    FUZZ_CHECK(reply->result.size() == result->size());
    for (std::size_t i = 0; i < reply->result.size(); ++i) {
        const auto& update = reply->result[i];
        const auto& element = (*result)[i];
        if (!update.update_id) {
            FUZZ_CHECK(!update.message && !update.unreadable.empty());
            continue;
        }
        FUZZ_CHECK(element.at("update_id") == *update.update_id);
        const auto message = element.find("message");
        const bool has_message = message != element.end() && !message->is_null();
        FUZZ_CHECK(update.message.has_value() + !update.unreadable.empty() == (has_message ? 1 : 0));
        if (update.message) FUZZ_CHECK(message->at("chat").at("id") == update.message->chat.id);
    }
    return 0;
}
