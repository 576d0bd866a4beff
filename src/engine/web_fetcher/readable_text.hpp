#pragma once
// The text a reader sees in an HTML page, without a parser: script, style and
// page-furniture elements dropped with their content, tags stripped, common
// character references decoded and white space folded. Linear in the page size.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace engine::web_fetcher {

// The text between the first "<title...>" and the next "</title>" (tag names in
// any ASCII case), trimmed; empty when either is missing. References stay as written.
std::string extract_html_title(std::string_view page);

std::string html_to_readable_text(std::string_view page);
// The same; none when `stop` was requested before the text was done.
std::optional<std::string> html_to_readable_text(std::string_view page, std::stop_token stop);

}  // namespace engine::web_fetcher
