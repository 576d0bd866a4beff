#pragma once
// Percent-encoding of URL parts and of form bodies
// (application/x-www-form-urlencoded), and reading query strings back.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace core::url_encoding {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Every byte but A-Z, a-z, 0-9, "-", ".", "_" and "~" as "%" and two upper-case
// hexadecimal digits (a blank as "%20", "/" as "%2F"): safe as one path segment,
// a query value or a form value.
std::string percent_encode(std::string_view text);

// The reverse for a path: "%XX" is the byte, "+" stays; a "%" without two
// hexadecimal digits stays as it is.
std::string percent_decode(std::string_view text);

// "name=value&name=value" in the given order, the values percent-encoded and
// the names as they are.
std::string join_pairs(const Pairs& pairs);

// The pairs of a query string (without its "?"), form-decoded: "+" is a blank
// and "%XX" the byte; a "%" without two hexadecimal digits stays as it is.
Pairs split_query(std::string_view query);

// The last value of `name` in the query of a request target ("/path?a=1&b=2"),
// form-decoded; none when the target has no such key.
std::optional<std::string> query_value(std::string_view target, std::string_view name);

}  // namespace core::url_encoding
