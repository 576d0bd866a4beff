/*
 * Walks the text byte by byte and copies every byte unchanged except those that could end a log
 * line or start another, which become visible escapes. Multibyte UTF-8 other than NEL, U+2028 and
 * U+2029 passes through untouched, and the result is at least as long as the input.
 */
#include "core/log_escape.hpp"

#include <fmt/format.h>

namespace core {

void append_escaped_for_log(std::string& out, std::string_view text) {
    out.reserve(out.size() + text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
            // Any other control byte becomes two lowercase hex digits: byte 0x07 is written as
            // \x07.
            out += fmt::format("\\x{:02x}", c);
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            out += "\\u{85}";  // NEL
            ++i;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u{2028}" : "\\u{2029}";
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
}

std::string escape_for_log(std::string_view text) {
    std::string out;
    append_escaped_for_log(out, text);
    return out;
}

}  // namespace core
