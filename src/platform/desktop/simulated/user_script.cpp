/*
 * Parses a JSON list of user actions and plays each step on the simulated desktop through its
 * user_* methods, in order. `play` picks the action by which key the step object holds, and
 * `press_key` turns one key step into the down/up events around its modifiers. Any JSON type
 * mismatch or parse error is caught once, at the top, and becomes an error result. A failed step
 * ends the script, but the steps before it stay applied.
 */
#include "platform/desktop/simulated/user_script.hpp"

#include <map>
#include <nlohmann/json.hpp>

#include "platform/desktop/modifier_keys.hpp"

namespace platform::desktop {
namespace {

using nlohmann::json;

// Known key names win; anything else goes to key_code_for_character, and if that gives nothing the
// step fails.
core::Result<std::uint16_t> key_named(const std::string& name) {
    static const std::map<std::string, std::uint16_t, std::less<>> names{
        {"return", key_code::return_key},
        {"tab", key_code::tab},
        {"escape", key_code::escape},
        {"delete", key_code::delete_key},
        {"space", key_code::space},
        {"left", key_code::left_arrow},
        {"right", key_code::right_arrow},
        {"up", key_code::up_arrow},
        {"down", key_code::down_arrow},
        {"command", key_code::command},
        {"control", key_code::control},
        {"option", key_code::option},
        {"shift", key_code::shift},
        {"function", key_code::function},
        {"right_command", key_code::right_command},
        {"right_control", key_code::right_control},
        {"right_option", key_code::right_option},
        {"right_shift", key_code::right_shift},
    };
    if (auto it = names.find(name); it != names.end()) return it->second;
    if (auto code = key_code_for_character(name)) return *code;
    return core::fail("unknown key " + name);
}

// For example {"key": "s", "with": ["control"]} sends control down, s down, s up, control up.
core::Result<void> press_key(SimulatedDesktop& desktop, const json& step) {
    std::vector<std::uint16_t> held;
    // Every name is resolved before any event is sent, so an unknown key fails without leaving
    // modifiers held down.
    for (const auto& modifier : step.value("with", json::array())) held.push_back(TRY(key_named(modifier.get<std::string>())));
    const auto key = TRY(key_named(step.at("key").get<std::string>()));
    for (auto code : held) desktop.user_key(code, true);
    desktop.user_key(key, true);
    desktop.user_key(key, false);
    // Modifiers are released in reverse order of pressing.
    for (auto it = held.rbegin(); it != held.rend(); ++it) desktop.user_key(*it, false);
    return {};
}

// Only the first matching key counts, in this order. A step holding both "focus" and "type" only
// focuses. A non-object step matches none and fails.
core::Result<void> play(SimulatedDesktop& desktop, const json& step) {
    if (step.contains("focus")) {
        if (!desktop.user_focus(step["focus"].get<std::string>())) return core::fail("no element " + step.dump());
    } else if (step.contains("click")) {
        if (!desktop.user_click(step["click"].get<std::string>())) return core::fail("cannot click " + step.dump());
    } else if (step.contains("type")) {
        desktop.user_type(step["type"].get<std::string>());
    } else if (step.contains("key")) {
        return press_key(desktop, step);
    } else if (step.contains("switch_to")) {
        desktop.user_switch_to(step["switch_to"].get<std::string>());
    } else {
        return core::fail("unknown user action " + step.dump());
    }
    return {};
}

}  // namespace

core::Result<void> play_user_script(SimulatedDesktop& desktop, std::string_view script_json) {
    try {
        // A non-string value makes get<std::string> throw; the catch below turns it into an error.
        const auto steps = json::parse(script_json);
        if (!steps.is_array()) return core::fail("a user script is a list of actions");
        for (const auto& step : steps) TRY_VOID(play(desktop, step));
        return {};
    } catch (const json::exception& error) {
        return core::fail(std::string("invalid user script: ") + error.what());
    }
}

}  // namespace platform::desktop
