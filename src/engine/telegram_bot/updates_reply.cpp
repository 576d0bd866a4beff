#include "engine/telegram_bot/updates_reply.hpp"

#include "core/json_parse.hpp"
#include "entity/json_fields.hpp"

namespace engine::telegram_bot {
namespace {

using entity::json_fields::required;
using nlohmann::json;

core::Result<TgUpdate> read_update(const json& value) {
    if (!value.is_object()) return core::fail("invalid type for an update");
    TgUpdate update{.update_id = TRY(required<std::int64_t>(value, "update_id"))};
    auto message = value.find("message");
    if (message == value.end() || message->is_null()) return update;
    if (auto read = tg_message_from_json(*message)) update.message = std::move(*read);
    else update.unreadable_message = std::move(read.error());
    return update;
}

}  // namespace

core::Result<TgResponse> read_tg_response(std::string_view body) {
    const json root = TRY(core::json_parse::parse(body, "expected a JSON object"));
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
    for (const auto& update : *result) response.result.push_back(TRY(read_update(update)));
    return response;
}

}  // namespace engine::telegram_bot
