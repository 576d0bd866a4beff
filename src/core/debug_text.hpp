#pragma once
// The debug notation that log lines use for texts, optional texts and lists:
// "a \"b\"", Some("Mail") / None, ["x", "y"].

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core::debug_text {

// The text in double quotes; quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text);
// Some("text") or None.
std::string optional(const std::optional<std::string>& text);
// ["a", "b"]; [] when empty.
std::string list(const std::vector<std::string>& texts);

}  // namespace core::debug_text
