#pragma once
// Shortened texts for prompts and logs: a text within its limit stays whole, a
// longer one is cut on a character boundary and marked with "...".

#include <cstddef>
#include <string>
#include <string_view>

namespace core::text_cut {

// At most `max_bytes` bytes of whole characters, then "..." when anything was cut.
std::string bytes_with_ellipsis(std::string_view text, std::size_t max_bytes);
// The first `max_chars` characters, then "..." when anything was cut.
std::string chars_with_ellipsis(std::string_view text, std::size_t max_chars);

}  // namespace core::text_cut
