#include "core/text_cut.hpp"

#include <fmt/format.h>

#include "core/typed_secrets.hpp"
#include "core/utf8.hpp"

namespace core::text_cut {
// A text about to be cut has its typed secrets masked first (with_masked makes
// no copy while none is known): a cut may end inside a secret, and the piece it
// keeps is one no later mask finds.

std::string head_bytes(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return std::string(text);
    return typed_secrets::with_masked(
        text, [&](std::string_view shown) { return std::string(utf8::cut_bytes(shown, max_bytes)); });
}

std::string bytes_with_ellipsis(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return std::string(text);
    return typed_secrets::with_masked(text, [&](std::string_view shown) {
        if (shown.size() <= max_bytes) return std::string(shown);
        return std::string(utf8::cut_bytes(shown, max_bytes)) + "...";
    });
}

std::string echo(std::string_view text, std::size_t max_bytes) { return echo_of(text, text.size(), max_bytes); }

std::string echo_of(std::string_view shown, std::size_t whole_bytes, std::size_t max_bytes) {
    if (shown.size() <= max_bytes) return std::string(shown);
    return typed_secrets::with_masked(shown, [&](std::string_view masked) {
        if (masked.size() <= max_bytes) return std::string(masked);
        return fmt::format("{}... [{} bytes in all]", utf8::cut_bytes(masked, max_bytes), whole_bytes);
    });
}

std::string echo_bytes(std::string_view bytes, std::size_t max_bytes) {
    // Three bytes more than kept: a character crossing the cut is decoded whole, not as U+FFFD.
    std::string head = utf8::decode_lossy(bytes.substr(0, max_bytes + 3));
    if (bytes.size() <= max_bytes) return head;
    return echo_of(head, bytes.size(), max_bytes);
}

std::string chars_with_ellipsis(std::string_view text, std::size_t max_chars) {
    if (utf8::first_chars(text, max_chars).size() == text.size()) return std::string(text);
    return typed_secrets::with_masked(text, [&](std::string_view shown) {
        const auto kept = utf8::first_chars(shown, max_chars);
        if (kept.size() == shown.size()) return std::string(shown);
        return std::string(kept) + "...";
    });
}

}  // namespace core::text_cut
