/*
 * Turns the model's key notation into a KeyPress and posts it to the desktop. parse_key_notation
 * either picks a named key code from a table, or keeps a single character as text, or, for a
 * "+"-joined combination, gathers the modifiers before the last part and resolves the last part as
 * the main key. press then either types bare text through the typing engine or posts one key
 * event, down and then up, with the code, the text and the modifiers.
 */
#include "window_details_collector/macos/macos_acting_engine/key_notation.hpp"

#include <map>

#include "core/utf8.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/typing.hpp"

namespace window_details_collector::macos::macos_acting_engine {

namespace pd = platform::desktop;

namespace {

// Expects lower-case input. "cmd" and "command" map to pd::primary_modifier rather than to a fixed
// modifier.
std::optional<pd::Modifier> modifier_named(std::string_view lower) {
    if (lower == "cmd" || lower == "command") return pd::primary_modifier;
    if (lower == "shift") return pd::Modifier::shift;
    if (lower == "opt" || lower == "option" || lower == "alt") return pd::Modifier::option;
    if (lower == "ctrl" || lower == "control") return pd::Modifier::control;
    return std::nullopt;
}

// Keys with a code of their own, by their lower-cased names.
const std::map<std::string, std::uint16_t, std::less<>>& named_keys() {
    // Built once, on first use, as a function-local static. Several spellings share a code, such
    // as "esc" and "escape", or "pageup" and "page up". The std::less<> comparator lets find take
    // a string_view without building a string.
    static const std::map<std::string, std::uint16_t, std::less<>> keys{
        {"f1", 122},       {"f2", 120},         {"f3", 99},          {"f4", 118},
        {"f5", 96},        {"f6", 97},          {"f7", 98},          {"f8", 100},
        {"f9", 101},       {"f10", 109},        {"f11", 103},        {"f12", 111},
        {"up", 126},       {"uparrow", 126},    {"down", 125},       {"downarrow", 125},
        {"left", 123},     {"leftarrow", 123},  {"right", 124},      {"rightarrow", 124},
        {"tab", 48},       {"esc", 53},         {"escape", 53},      {"enter", 36},
        {"return", 36},    {"space", 49},       {"delete", 51},      {"backspace", 51},
        {"[", 33},         {"]", 30},           {"/", 44},           {"\\", 42},
        {"up arrow", 126}, {"down arrow", 125}, {"left arrow", 123}, {"right arrow", 124},
        {"home", 115},     {"end", 119},        {"pageup", 116},     {"page up", 116},
        {"pagedown", 121}, {"page down", 121},
    };
    return keys;
}

// A key alone: the named keys other than punctuation (which is typed, as any
// other text is).
std::optional<std::uint16_t> single_key_code(std::string_view lower) {
    // One-byte names such as "[" or "/" are left to be typed as text. A single multi-byte
    // character such as "é" is longer than one byte, so it reaches the table, misses, and still
    // ends up as text through the caller's character check.
    if (lower.size() == 1) return std::nullopt;
    auto it = named_keys().find(lower);
    if (it == named_keys().end()) return std::nullopt;
    return it->second;
}

// The code comes from pd::key_code_for_character and the character is kept beside it, so the event
// carries both.
KeyPress character_key(std::string text, pd::Modifiers modifiers) {
    return KeyPress{pd::key_code_for_character(text), std::move(text), modifiers};
}

}  // namespace

// Example: "cmd+shift+T" yields the modifiers primary and shift, and the main key "T" is lowered
// to "t" and goes through character_key. A trailing "+" ("cmd+") leaves an empty main key, which
// has zero characters and fails with "Unknown key: ". An empty part before a "+" ("+a") fails as
// "Unknown modifier: ". In a combination, one-character table names such as "[" do get their table
// code.
core::Result<KeyPress> parse_key_notation(std::string_view key) {
    if (key.find('+') == std::string_view::npos) {
        std::string lower = core::utf8::to_lower(key);
        if (auto code = single_key_code(lower)) return KeyPress{code, {}, {}};
        // A name outside the table ("insert") typed letter by letter would put
        // its letters into the application.
        if (core::utf8::to_u32(key).size() != 1) return core::fail("Unknown key: " + std::string(key));
        // Kept in its original case, unlike the lowered main key of a combination.
        return KeyPress{std::nullopt, std::string(key), {}};
    }
    pd::Modifiers modifiers;
    std::size_t start = 0;
    for (std::size_t plus; (plus = key.find('+', start)) != std::string_view::npos; start = plus + 1) {
        std::string_view part = key.substr(start, plus - start);
        auto modifier = modifier_named(core::utf8::to_lower(part));
        if (!modifier) return core::fail("Unknown modifier: " + std::string(part));
        modifiers.add(*modifier);
    }
    std::string_view main_key = key.substr(start);
    std::string lower = core::utf8::to_lower(main_key);
    if (auto it = named_keys().find(lower); it != named_keys().end())
        return KeyPress{it->second, {}, modifiers};
    // Anything longer than one character would be typed letter by letter with
    // the modifiers held: a shortcut nobody meant.
    if (core::utf8::to_u32(lower).size() != 1) return core::fail("Unknown key: " + std::string(main_key));
    return character_key(std::move(lower), modifiers);
}

namespace {

// If the key-down fails, its error is returned and no key-up is posted. Only the `down` flag
// differs between the two events.
core::Result<void> down_and_up(pd::Desktop& desktop, pd::KeyEvent event) {
    if (auto down = desktop.post_key(event); !down) return down;
    event.down = false;
    return desktop.post_key(event);
}

}  // namespace

// Bare text (no code, no modifiers) goes through type_with_key_events. Anything else is posted as
// a single event, with key code 0 when the press has only text and modifiers.
core::Result<void> press(pd::Desktop& desktop, const KeyPress& key) {
    if (!key.key_code && key.modifiers.empty())
        return macos_action_detector_engine::type_with_key_events(desktop, key.text);
    return down_and_up(desktop, {true, key.key_code.value_or(0), key.text, key.modifiers});
}

}  // namespace window_details_collector::macos::macos_acting_engine
