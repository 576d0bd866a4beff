#pragma once
// Page bytes to UTF-8 text the way browsers decide: a byte-order mark first,
// then the charset label of the Content-Type, else UTF-8. Malformed sequences
// become U+FFFD.

#include <optional>
#include <string>
#include <string_view>

namespace engine::web_fetcher {

// The iconv name of a charset label ("latin1" -> "CP1252"), or none when the
// label is unknown.
std::optional<std::string_view> encoding_for_label(std::string_view label);

// The charset parameter of a Content-Type value, without quotes; empty when absent.
std::string_view charset_parameter(std::string_view content_type);

std::string decode_page_text(std::string_view body, std::string_view content_type);

}  // namespace engine::web_fetcher
