#pragma once
// White space (Unicode's White_Space) taken off one end of a text only.

#include <string_view>

#include "core/utf8.hpp"

namespace engine::chat_bot {

inline std::string_view trim_start(std::string_view text) {
    const auto trimmed = core::utf8::trim(text);
    return text.substr(static_cast<std::size_t>(trimmed.data() - text.data()));
}

inline std::string_view trim_end(std::string_view text) {
    const auto trimmed = core::utf8::trim(text);
    if (trimmed.empty()) return {};
    return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

}  // namespace engine::chat_bot
