/*
 * Renders texts in a quoted debug notation. quoted escapes byte by byte, and optional and list
 * wrap its output in Some(...)/None and [..., ...].
 */
#include "core/debug_text.hpp"

#include <fmt/format.h>

namespace core::debug_text {

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
                else
                    out += c;
        }
    }
    return out + "\"";
}

std::string optional(const std::optional<std::string>& text) {
    return text ? "Some(" + debug_text::quoted(*text) + ")" : "None";
}

std::string list(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // A separator goes before every item but the first, so an empty vector gives "[]".
        if (i) out += ", ";
        out += debug_text::quoted(texts[i]);
    }
    return out + "]";
}

}  // namespace core::debug_text
