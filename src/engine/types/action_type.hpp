#pragma once
// The kind of one model command. The names are the model-facing and JSON texts,
// matched exactly and case-sensitively.

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"

namespace engine::types {

enum class ActionType : std::uint8_t {
    LaunchApp,
    ClickElement,
    TypeText,
    NavigateURL,
    WaitTime,
    Complete,
    PressKey,
    RequestTakeover,
    AskClarification,
    AllElements,
    MemorySave,
    FullText,
    ExcelType,
    ExcelCommand,
    WordCommand,
    PowerPointCommand,
    Stuck,
    ParseError,
    TerminalRun,
    TerminalBackground,
    TerminalCheck,
    TerminalKill,
    TerminalRead,
    WriteFile,
    BrowserConsole,
    GoogleSearch,
    FetchPages,
    DelegateToCloud,
};

inline constexpr std::size_t kActionTypeCount = 28;

// The kind's name exactly as the model and the logs see it ("NavigateURL").
std::string_view to_string(ActionType type);

// Exact, case-sensitive lookup of a kind name.
std::optional<ActionType> action_type_from_name(std::string_view name);

// Reads the JSON form: the name as a string, or a one-entry object {"Name": null}.
core::Result<ActionType> action_type_from_json(const nlohmann::json& value);

}  // namespace engine::types
