/*
 * Maps an ActionType to its name by using the enum value as an index into a name table, and maps a
 * name back by a linear search. It also reads the two JSON forms of a kind. Both lookups rest on
 * the table listing the names in the enum's declaration order.
 */
#include "engine/types/action_type.hpp"

#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace engine::types {
namespace {

// Entry i must be the name of the enumerator whose value is i; a reordered or missing name
// silently renames kinds.
constexpr std::array<std::string_view, kActionTypeCount> kNames = {
    "LaunchApp",        "ClickElement",   "TypeText",          "NavigateURL",   "WaitTime",
    "Complete",         "PressKey",       "RequestTakeover",   "AskClarification",
    "AllElements",      "MemorySave",     "FullText",          "ExcelType",     "ExcelCommand",
    "WordCommand",      "PowerPointCommand", "Stuck",          "ParseError",    "TerminalRun",
    "TerminalBackground", "TerminalCheck", "TerminalKill",     "TerminalRead",  "WriteFile",
    "BrowserConsole",   "GoogleSearch",   "FetchPages",        "DelegateToCloud",
};

core::Result<ActionType> from_name_or_error(std::string_view name) {
    if (auto type = action_type_from_name(name)) return *type;
    return core::fail(fmt::format("unknown variant `{}`", name));
}

}  // namespace

std::string_view to_string(ActionType type) {
    // at() throws std::out_of_range for a value past the table instead of reading beyond it.
    return kNames.at(static_cast<std::size_t>(type));
}

std::optional<ActionType> action_type_from_name(std::string_view name) {
    // Each entry is compared byte for byte, so "clickelement" finds nothing.
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name) return static_cast<ActionType>(i);
    return std::nullopt;
}

core::Result<ActionType> action_type_from_json(const nlohmann::json& value) {
    if (value.is_string()) return from_name_or_error(value.get_ref<const std::string&>());
    // Accepts {"ClickElement": null}. An object with two keys or a non-null value falls through to
    // the error.
    if (value.is_object() && value.size() == 1 && value.begin().value().is_null())
        return from_name_or_error(value.begin().key());
    // A number, for example, gives "invalid type: number, expected an action type name".
    return core::fail(fmt::format("invalid type: {}, expected an action type name", value.type_name()));
}

}  // namespace engine::types
