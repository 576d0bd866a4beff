#include "platform/desktop/keys.hpp"

#include <array>
#include <utility>

namespace platform::desktop {

std::string to_text(Modifiers modifiers) {
    static constexpr std::array<std::pair<Modifier, const char*>, 5> names{{
        {Modifier::command, "command"},
        {Modifier::shift, "shift"},
        {Modifier::option, "option"},
        {Modifier::control, "control"},
        {Modifier::function, "function"},
    }};
    std::string text;
    for (const auto& [modifier, name] : names) {
        if (!modifiers.has(modifier)) continue;
        if (!text.empty()) text += '+';
        text += name;
    }
    return text;
}

std::optional<std::uint16_t> key_code_for_character(std::string_view character) {
    if (character.size() != 1) return std::nullopt;
    // Index: ASCII character; value: key code + 1 (0 = no key).
    static constexpr auto table = [] {
        std::array<std::uint8_t, 128> t{};
        constexpr std::pair<char, std::uint8_t> keys[] = {
            {'a', 0},  {'s', 1},  {'d', 2},  {'f', 3},  {'h', 4},  {'g', 5},  {'z', 6},   {'x', 7},
            {'c', 8},  {'v', 9},  {'b', 11}, {'q', 12}, {'w', 13}, {'e', 14}, {'r', 15},  {'y', 16},
            {'t', 17}, {'1', 18}, {'2', 19}, {'3', 20}, {'4', 21}, {'6', 22}, {'5', 23},  {'=', 24},
            {'9', 25}, {'7', 26}, {'-', 27}, {'8', 28}, {'0', 29}, {']', 30}, {'o', 31},  {'u', 32},
            {'[', 33}, {'i', 34}, {'p', 35}, {'l', 37}, {'j', 38}, {'\'', 39}, {'k', 40}, {';', 41},
            {'\\', 42}, {',', 43}, {'/', 44}, {'n', 45}, {'m', 46}, {'.', 47}, {' ', 49}, {'`', 50},
        };
        for (auto [ch, code] : keys) t[static_cast<unsigned char>(ch)] = code + 1;
        return t;
    }();
    auto c = static_cast<unsigned char>(character[0]);
    if (c >= table.size() || table[c] == 0) return std::nullopt;
    return static_cast<std::uint16_t>(table[c] - 1);
}

}  // namespace platform::desktop
