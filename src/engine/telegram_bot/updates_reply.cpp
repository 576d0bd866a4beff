#include "engine/telegram_bot/updates_reply.hpp"

#include <fmt/format.h>

#include "core/json_parse.hpp"

namespace engine::telegram_bot {
namespace {

using nlohmann::json;

core::Result<std::int64_t> required_integer(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end()) return core::fail(fmt::format("missing field `{}`", key));
    if (!found->is_number_integer() ||
        (found->is_number_unsigned() && found->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)))
        return core::fail(fmt::format("invalid type for `{}`: expected i64", key));
    return found->get<std::int64_t>();
}

core::Result<std::int64_t> read_id_object(const json& value, const char* key) {
    if (!value.is_object()) return core::fail(fmt::format("invalid type for `{}`", key));
    return required_integer(value, "id");
}

core::Result<TgUpdate> read_update(const json& value) {
    if (!value.is_object()) return core::fail("invalid type for an update");
    TgUpdate update{.update_id = TRY(required_integer(value, "update_id"))};
    auto message = value.find("message");
    if (message == value.end() || message->is_null()) return update;
    if (auto read = read_tg_message(*message)) update.message = std::move(*read);
    else update.unreadable_message = std::move(read.error());
    return update;
}

}  // namespace

core::Result<TgMessage> read_tg_message(const json& message) {
    if (!message.is_object()) return core::fail("invalid type for `message`");
    auto chat = message.find("chat");
    if (chat == message.end()) return core::fail("missing field `chat`");
    TgMessage read{.chat = {.id = TRY(read_id_object(*chat, "chat"))}};
    if (auto from = message.find("from"); from != message.end() && !from->is_null())
        read.from = TgUser{.id = TRY(read_id_object(*from, "from"))};
    if (auto text = message.find("text"); text != message.end() && !text->is_null()) {
        if (!text->is_string()) return core::fail("invalid type for `text`");
        read.text = text->get<std::string>();
    }
    return read;
}

core::Result<TgResponse> read_tg_response(std::string_view body) {
    const json root = TRY(core::json_parse::parse(body, "expected a JSON object"));
    if (!root.is_object()) return core::fail("expected a JSON object");
    auto ok = root.find("ok");
    if (ok == root.end()) return core::fail("missing field `ok`");
    if (!ok->is_boolean()) return core::fail("invalid type for `ok`: expected a boolean");
    TgResponse response{.ok = ok->get<bool>()};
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
