#include "engine/telegram_bot/updates_reply.hpp"

#include "core/json_parse.hpp"
#include "core/utf8.hpp"
#include "entity/json_fields.hpp"

namespace engine::telegram_bot {
namespace {

using entity::json_fields::required;
using nlohmann::json;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// `repaired`: the body's bytes that were not UTF-8, and its escapes of lone
// surrogates, were replaced by U+FFFD. A message text holding one is then taken
// for one that held such a thing (a text that held U+FFFD itself is skipped as
// well, in such a batch only).
TgUpdate read_update(const json& value, bool repaired) {
    if (!value.is_object()) return {.unreadable = "invalid type for an update"};
    auto id = required<std::int64_t>(value, "update_id");
    if (!id) return {.unreadable = std::move(id).error()};
    TgUpdate update{.update_id = *id};
    auto message = value.find("message");
    if (message == value.end() || message->is_null()) return update;
    auto read = tg_message_from_json(*message);
    if (!read) update.unreadable = std::move(read).error();
    else if (repaired && read->text && read->text->find(kReplacement) != std::string::npos)
        update.unreadable = "message text is not valid UTF-8";
    else update.message = std::move(*read);
    return update;
}

}  // namespace

core::Result<TgResponse> read_tg_response(std::string_view body) {
    std::optional<std::string> repaired;
    if (!core::utf8::is_valid(body)) repaired = core::utf8::decode_lossy(body);
    if (auto replaced = core::json_parse::with_lone_surrogates_replaced(repaired ? *repaired : body))
        repaired = std::move(replaced);
    const json root =
        TRY(core::json_parse::parse(repaired ? std::string_view(*repaired) : body, "expected a JSON object"));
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
    for (const auto& update : *result) response.result.push_back(read_update(update, repaired.has_value()));
    return response;
}

}  // namespace engine::telegram_bot
