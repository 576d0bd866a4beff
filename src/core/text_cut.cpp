#include "core/text_cut.hpp"

#include <fmt/format.h>

#include "core/utf8.hpp"

namespace core::text_cut {

std::string bytes_with_ellipsis(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return std::string(text);
    return std::string(utf8::cut_bytes(text, max_bytes)) + "...";
}

std::string echo(std::string_view text, std::size_t max_bytes) { return echo_of(text, text.size(), max_bytes); }

std::string echo_of(std::string_view shown, std::size_t whole_bytes, std::size_t max_bytes) {
    if (shown.size() <= max_bytes) return std::string(shown);
    return fmt::format("{}... [{} bytes in all]", utf8::cut_bytes(shown, max_bytes), whole_bytes);
}

std::string echo_bytes(std::string_view bytes, std::size_t max_bytes) {
    // Three bytes more than kept: a character crossing the cut is decoded whole, not as U+FFFD.
    std::string head = utf8::decode_lossy(bytes.substr(0, max_bytes + 3));
    if (bytes.size() <= max_bytes) return head;
    return echo_of(head, bytes.size(), max_bytes);
}

std::string chars_with_ellipsis(std::string_view text, std::size_t max_chars) {
    const auto kept = utf8::first_chars(text, max_chars);
    if (kept.size() == text.size()) return std::string(text);
    return std::string(kept) + "...";
}

}  // namespace core::text_cut
