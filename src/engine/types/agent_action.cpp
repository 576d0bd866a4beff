/*
 * Reads an AgentAction from the model's JSON and renders one as debug text. Small helpers check
 * each key's presence and type and return an error that names the key. agent_action_from_json
 * calls them in a fixed order, so the first bad field is the one reported. The text entry point
 * parses and then delegates. debug_text prints strings through JSON dumping, which quotes them and
 * escapes them.
 */
#include "engine/types/agent_action.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json_parse.hpp"

namespace engine::types {
namespace {

using nlohmann::json;

// A missing key and a non-string value are separate errors. Here null counts as a wrong type,
// unlike in optional_text.
core::Result<std::string> required_text(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return core::fail(fmt::format("missing field `{}`", key));
    if (!it->is_string())
        return core::fail(fmt::format("invalid type: {}, expected a string for `{}`", it->type_name(), key));
    return it->get<std::string>();
}

core::Result<std::optional<std::string>> optional_text(const json& object, const char* key) {
    auto it = object.find(key);
    // An absent key and a null value both give an empty optional, not an error.
    if (it == object.end() || it->is_null()) return std::optional<std::string>{};
    if (!it->is_string())
        return core::fail(fmt::format("invalid type: {}, expected a string for `{}`", it->type_name(), key));
    return std::optional<std::string>{it->get<std::string>()};
}

// Every value in the map must be a string; {"n": 3} fails with a message that names parameter `n`.
core::Result<std::optional<std::map<std::string, std::string>>> optional_parameters(const json& object) {
    using Params = std::map<std::string, std::string>;
    auto it = object.find("parameters");
    if (it == object.end() || it->is_null()) return std::optional<Params>{};
    if (!it->is_object())
        return core::fail(fmt::format("invalid type: {}, expected a map for `parameters`", it->type_name()));
    Params params;
    for (const auto& [key, value] : it->items()) {
        if (!value.is_string())
            return core::fail(fmt::format("invalid type: {}, expected a string for parameter `{}`",
                                          value.type_name(), key));
        params.emplace(key, value.get<std::string>());
    }
    return std::optional<Params>{std::move(params)};
}

// Debug text must never throw, whatever bytes the model sent.
std::string dump_lossy(const json& value) {
    // Indent -1 gives a single line, and ensure_ascii false keeps non-ASCII text as it is. The
    // replace handler substitutes U+FFFD for invalid UTF-8 instead of throwing.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string quoted(const std::optional<std::string>& text) {
    // Dumping a string quotes and escapes it, so Mail prints as "Mail" with its quotes.
    return text ? dump_lossy(*text) : "none";
}

}  // namespace

core::Result<AgentAction> agent_action_from_json(const json& value) {
    if (!value.is_object())
        return core::fail(fmt::format("invalid type: {}, expected struct AgentAction", value.type_name()));
    // The kind is checked first, so an object lacking both "action_type" and "reasoning" reports
    // "action_type".
    auto type_it = value.find("action_type");
    if (type_it == value.end()) return core::fail("missing field `action_type`");
    AgentAction action;
    // Each TRY returns the helper's error at once, leaving the remaining fields unread.
    action.action_type = TRY(action_type_from_json(*type_it));
    action.app_name = TRY(optional_text(value, "app_name"));
    action.target_element = TRY(optional_text(value, "target_element"));
    action.parameters = TRY(optional_parameters(value));
    action.reasoning = TRY(required_text(value, "reasoning"));
    return action;
}

core::Result<AgentAction> agent_action_from_json_text(std::string_view text) {
    return agent_action_from_json(TRY(core::json_parse::parse(text, "expected a JSON object")));
}

std::string debug_text(const AgentAction& action) {
    std::string parameters = "none";
    // The std::map converts to a JSON object, so parameters print as {"key":"value"}.
    if (action.parameters) parameters = dump_lossy(*action.parameters);
    return fmt::format(
        "AgentAction {{ action_type: {}, app_name: {}, target_element: {}, parameters: {}, reasoning: {} }}",
        to_string(action.action_type), quoted(action.app_name), quoted(action.target_element), parameters,
        dump_lossy(action.reasoning));
}

}  // namespace engine::types
