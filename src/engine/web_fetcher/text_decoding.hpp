#pragma once
// Page bytes to UTF-8 text the way browsers decide: a byte-order mark first,
// then the charset label of the Content-Type (any label of the web's encodings,
// charset_labels.hpp), else UTF-8. Malformed sequences become U+FFFD.

#include <optional>
#include <string>
#include <string_view>

namespace engine::web_fetcher {

// The charset parameter of a Content-Type value, without quotes; empty when absent.
std::string_view charset_parameter(std::string_view content_type);

std::string decode_page_text(std::string_view body, std::string_view content_type);

}  // namespace engine::web_fetcher
