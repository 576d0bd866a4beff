#include "engine/terminal/permissions/ansi_c_quoting.hpp"

#include <cstdint>
#include <utility>

#include "core/hex_digit.hpp"
#include "core/utf8.hpp"

namespace engine::terminal::permissions {

std::string ansi_c_value(std::string_view body) {
    std::string out;
    // Reads at most `max_digits` digits valid in `base`, stops at the first other character, and
    // advances `i` past what it read. In "\1628", the digits "162" give 114 ('r') and "8" is left
    // as text.
    auto number = [&](std::size_t& i, int base, std::size_t max_digits) {
        std::uint32_t value = 0;
        std::size_t digits = 0;
        while (digits < max_digits && i < body.size()) {
            const int digit = core::hex_digit_value(body[i]);
            if (digit < 0 || digit >= base) break;
            value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
            ++i;
            ++digits;
        }
        return std::pair{value, digits};
    };
    for (std::size_t i = 0; i < body.size();) {
        // A lone backslash at the very end is copied as is.
        if (body[i] != '\\' || i + 1 == body.size()) {
            out += body[i++];
            continue;
        }
        const char c = body[i + 1];
        i += 2;
        std::uint32_t code = 0;
        bool byte = true;
        switch (c) {
            case 'a':
                code = '\a';
                break;
            case 'b':
                code = '\b';
                break;
            case 'e':
            case 'E':
                code = 0x1B;
                break;
            case 'f':
                code = '\f';
                break;
            case 'n':
                code = '\n';
                break;
            case 'r':
                code = '\r';
                break;
            case 't':
                code = '\t';
                break;
            case 'v':
                code = '\v';
                break;
            case '\\':
            case '\'':
            case '"':
            case '?':
                code = static_cast<unsigned char>(c);
                break;
            case 'c':
                if (i == body.size()) {
                    out += "\\c";
                    continue;
                }
                // Keeps the low five bits: "\cA" (0x41) gives 1.
                code = static_cast<unsigned char>(body[i++]) & 0x1F;
                break;
            case 'x':
            case 'u':
            case 'U': {
                auto [value, digits] = number(i, 16, c == 'x' ? 2 : c == 'u' ? 4 : 8);
                if (digits == 0) {
                    out += '\\';
                    out += c;
                    continue;
                }
                code = value;
                byte = c == 'x';
                break;
            }
            default:
                if (c >= '0' && c <= '7') {
                    // Steps back so that the octal digit `c` is the first of up to three digits.
                    // The mask cuts "\777" (511) to 255.
                    --i;
                    code = number(i, 8, 3).first & 0xFF;
                    break;
                }
                out += '\\';
                out += c;
                continue;
        }
        // Any escape whose value is zero ends the text and drops the rest: "a\x00b" gives "a", and
        // so does "a\c@b".
        if (code == 0) break;
        if (byte)
            out += static_cast<char>(code);
        else
            core::utf8::append(out, code);
    }
    return out;
}

}  // namespace engine::terminal::permissions
