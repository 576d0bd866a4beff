#include "engine/telegram_bot/updates_reply.hpp"

#include "core/ascii_case.hpp"
#include "core/json_parse.hpp"
#include "core/replace_all.hpp"
#include "core/utf8.hpp"
#include "entity/json_fields.hpp"

namespace engine::telegram_bot {
namespace {

using entity::json_fields::required;
using nlohmann::json;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";   // U+FFFD
constexpr std::string_view kNoncharacter = "\xEF\xBF\xBE";  // U+FFFE

// The body with its unreadable spots (bytes that are not UTF-8, escapes of
// lone surrogates) replaced by U+FFFD; none when it has none.
std::optional<std::string> repaired(std::string_view body) {
    std::optional<std::string> bytes;
    if (!core::utf8::is_valid(body)) bytes = core::utf8::decode_lossy(body);
    if (auto escapes = core::json_parse::with_lone_surrogates_replaced(bytes ? *bytes : body)) return escapes;
    return bytes;
}

// The body with every U+FFFD of its own, written out or escaped, spelled
// U+FFFE: once this is repaired, U+FFFD stands only where the body had a spot.
// (The bytes of U+FFFD always form that character: they never end or split
// another sequence, so the spots stay where they were.)
std::string with_own_replacements_moved(std::string_view body) {
    std::string moved = core::replace_all(body, kReplacement, kNoncharacter);
    // Backslashes stand only inside strings and each begins one escape.
    for (auto at = moved.find('\\'); at != std::string::npos; at = moved.find('\\', at + 2)) {
        const bool replacement_escape = moved.size() - at >= 6 && moved[at + 1] == 'u' &&
                                        core::ascii_case::to_lower(moved.substr(at + 2, 4)) == "fffd";
        if (replacement_escape) moved[at + 5] = 'e';
    }
    return moved;
}

json message_text(const json& update) {
    auto message = update.find("message");
    if (message == update.end() || !message->is_object()) return nullptr;
    return message->value("text", json());
}

bool holds_replacement(const json& text) {
    return text.is_string() && text.get_ref<const std::string&>().find(kReplacement) != std::string::npos;
}

// `twin`: the same update read from the body with its own U+FFFD moved aside,
// when the body had spots. A text holding U+FFFD there held a spot.
TgUpdate read_update(const json& value, const json* twin) {
    if (!value.is_object()) return {.unreadable = "invalid type for an update"};
    auto id = required<std::int64_t>(value, "update_id");
    if (!id) return {.unreadable = std::move(id).error()};
    TgUpdate update{.update_id = *id};
    auto message = value.find("message");
    if (message == value.end() || message->is_null()) return update;
    auto read = tg_message_from_json(*message);
    if (!read) update.unreadable = std::move(read).error();
    else if (twin && holds_replacement(message_text(*twin)))
        update.unreadable = "message text is not valid UTF-8";
    else update.message = std::move(*read);
    return update;
}

}  // namespace

core::Result<TgResponse> read_tg_response(std::string_view body) {
    const auto readable = repaired(body);
    const json root =
        TRY(core::json_parse::parse(readable ? std::string_view(*readable) : body, "expected a JSON object"));
    if (!root.is_object()) return core::fail("expected a JSON object");
    TgResponse response{.ok = TRY(required<bool>(root, "ok"))};
    if (auto parameters = root.find("parameters"); parameters != root.end() && parameters->is_object())
        response.retry_after = parameters->value("retry_after", json());
    auto result = root.find("result");
    if (result == root.end() || result->is_null()) return response;
    if (!result->is_array()) {
        // A refusal may carry a result of another shape; only a success needs the list.
        if (!response.ok) return response;
        return core::fail("invalid type for `result`: expected a list");
    }
    // The twin has the same shape: only characters in strings differ.
    json twins;
    if (readable) {
        const auto moved = with_own_replacements_moved(body);
        auto twin_root = core::json_parse::parse(repaired(moved).value_or(moved));
        if (twin_root && twin_root->is_object()) twins = twin_root->value("result", json());
    }
    for (std::size_t i = 0; i < result->size(); ++i) {
        const json* twin = twins.is_array() && i < twins.size() ? &twins[i] : nullptr;
        response.result.push_back(read_update((*result)[i], twin));
    }
    return response;
}

}  // namespace engine::telegram_bot
