#pragma once
// Parsing JSON text that comes from outside the program (model replies, page
// messages, bridge frames, chat updates, child output, stored records). Every
// parse here refuses nesting past max_depth: copies, comparisons and dumps of a
// JSON value recurse once per level, so a value nested tens of thousands deep
// would run the stack out; one refused here can be copied and dumped safely.
// Each parse takes time linear in the text, about that of the plain parse.
// The program parses JSON text nowhere else (a test over the sources holds it to that).
//
// A key given twice in one object is ambiguous (parsers disagree on which value
// wins); the parsed value keeps the later one, so the checked parse notes every
// repeat, and callers refuse it where their input must be unambiguous.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace core::json_parse {

// Objects and arrays nested deeper than this are refused.
inline constexpr std::size_t max_depth = 256;

// "JSON nested deeper than 256 levels"
std::string too_deep_text();

// One JSON value. Text that is no JSON value fails with `malformed_text`, or
// with the parser's own text when that is empty.
core::Result<nlohmann::json> parse(std::string_view text, std::string_view malformed_text = {});

// What a number stands for, read from its text as written: a string to put in
// its place, or none to keep the number. Asked of every number that is no 64-bit
// integer (a longer integer, a fraction, an exponent): such a number's value may
// no longer spell its text ("98765432109876543210" becomes 9.876543210987654e+19).
using NumberText = std::function<std::optional<std::string>(std::string_view written)>;

// As parse, each number that is no 64-bit integer read through `number_text`.
core::Result<nlohmann::json> parse(std::string_view text, const NumberText& number_text);

// The value, or a discarded value (`is_discarded()`) when `text` is no JSON
// value or nests too deep: for callers that need no reason.
template <class Json = nlohmann::json>
Json parse_or_discarded(std::string_view text);
extern template nlohmann::json parse_or_discarded<nlohmann::json>(std::string_view);
extern template nlohmann::ordered_json parse_or_discarded<nlohmann::ordered_json>(std::string_view);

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

// Every parse here refuses a \u escape of a lone surrogate (half of a pair
// without the other half). The text with each such escape spelled \ufffd
// instead (the same length, in one pass), or none when it holds none.
std::optional<std::string> with_lone_surrogates_replaced(std::string_view text);

}  // namespace core::json_parse
