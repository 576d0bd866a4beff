#pragma once
// Parsing JSON text that comes from outside the program. A key given twice in
// one object is ambiguous (parsers disagree on which value wins); the parsed
// value keeps the later one, so this parse notes every repeat, and callers
// refuse it where their input must be unambiguous.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace core::json_parse {

// The first key given twice inside one object of the text.
struct RepeatedKey {
    // The keys (and, through arrays, the element indexes as decimal text) that
    // lead from the top value to the object holding the key; empty for the top.
    std::vector<std::string> object_path;
    std::string key;
};

// A JSON value with what the value itself can no longer show.
struct CheckedJson {
    nlohmann::json value;
    std::vector<RepeatedKey> repeated_keys;  // in text order

    // The member `key` of an object value (null when absent or not an object),
    // with the repeats inside it, their paths now starting from the member.
    CheckedJson member(std::string_view key) const;
};

// Fails with the parser's text when `text` is not one JSON value.
core::Result<CheckedJson> parse_checked(std::string_view text);

// As parse_checked, and fails at the first repeated key of any object with
// duplicate_key_text.
core::Result<nlohmann::json> parse_refusing_duplicates(std::string_view text);

// "duplicate field `key`"
std::string duplicate_key_text(std::string_view key);

}  // namespace core::json_parse
