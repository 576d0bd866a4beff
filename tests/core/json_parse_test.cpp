// The parses of outside JSON: every object's repeated key is found, with the
// path to its object, through arrays; nesting past the limit is refused.

#include "core/json_parse.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using core::json_parse::CheckedJson;
using core::json_parse::parse_checked;
using core::json_parse::parse_refusing_duplicates;
using Path = std::vector<std::string>;

// A JSON text and the repeated keys parse_checked should report for it, in order, each as the path
// of the object holding it and the key.
struct RepeatCase {
    const char* text;
    std::vector<std::pair<Path, std::string>> repeats;  // object path, key
};

TEST(JsonParse, FindsTheFirstRepeatOfEachObject) {
    // Only the first repeated key of each object is listed, so the second case gives one entry for
    // root "a" despite the later "a" and "b" repeats. Array positions appear as decimal strings,
    // keys with "/" or "~" appear as written, and repeats are listed in the order their second
    // occurrence appears in the text.
    const RepeatCase cases[] = {
        {R"({"a": 1, "b": 2})", {}},
        {R"({"a": 1, "a": 2, "a": 3, "b": 1, "b": 2})", {{{}, "a"}}},
        {R"({"x": {"a": 1}, "y": {"a": 2}})", {}},
        {R"({"x": {"a": 1, "a": 2}, "y": {"b": [1, {"c": 0, "c": 0}]}})", {{{"x"}, "a"}, {{"y", "b", "1"}, "c"}}},
        {R"([{"a": 1}, [], 5, {"k": {"z": 1, "z": 1}}])", {{{"3", "k"}, "z"}}},
        {R"({"a/b~c": {"q": 1, "q": 2}, "a/b~c": 0})", {{{"a/b~c"}, "q"}, {{}, "a/b~c"}}},
        {R"("just text")", {}},
    };
    for (const auto& c : cases) {
        auto parsed = parse_checked(c.text);
        // Stops the test at the first text that fails to parse and prints the parser's error.
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
        std::vector<std::pair<Path, std::string>> found;
        // Reduces each reported repeat to its path and key so the list compares directly with the
        // expected pairs.
        for (const auto& repeat : parsed->repeated_keys) found.emplace_back(repeat.object_path, repeat.key);
        EXPECT_EQ(found, c.repeats) << c.text;
    }
}

TEST(JsonParse, TheLaterValueWins) {
    // Of the two values given for "a", only the later one, 2, remains.
    EXPECT_EQ(parse_checked(R"({"a": 1, "a": 2})")->value, nlohmann::json({{"a", 2}}));
}

TEST(JsonParse, AMemberKeepsTheRepeatsInsideIt) {
    const auto message = parse_checked(R"({"args": {"s": {"k": 1, "k": 2}, "s2": {"j": [{"x": 1, "x": 1}]}},
                                           "other": {"k": 1, "k": 2}})")
                             .value();
    // The member's repeats are re-rooted: paths start inside "args", so "s" instead of "args","s",
    // and the repeat under "other" is left out.
    const CheckedJson args = message.member("args");
    ASSERT_EQ(args.repeated_keys.size(), 2u);
    EXPECT_EQ(args.repeated_keys[0].object_path, Path{"s"});
    EXPECT_EQ(args.repeated_keys[1].object_path, (Path{"s2", "j", "0"}));
    // A missing member gives a null value rather than an error.
    EXPECT_TRUE(message.member("missing").value.is_null());
    // The repeat of "k" belongs to "s" itself, so the member "k" below it holds none.
    EXPECT_TRUE(args.member("s").member("k").repeated_keys.empty());
}

TEST(JsonParse, RefusingParseNamesTheFirstRepeatedKeyAnywhere) {
    // "b" repeats inside "a" before "c" repeats in the outer object, and the error names "b" in
    // backticks.
    EXPECT_EQ(parse_refusing_duplicates(R"({"a": {"b": 1, "b": 2}, "c": 1, "c": 2})").error(),
              "duplicate field `b`");
    // The same key in two different objects is not a duplicate.
    EXPECT_TRUE(parse_refusing_duplicates(R"({"a": {"b": 1}, "c": {"b": 2}})"));
    EXPECT_FALSE(parse_refusing_duplicates(R"({"a": )"));
    // A complete value followed by more text is refused.
    EXPECT_FALSE(parse_checked("{} trailing"));
}

// Wraps inner in `levels` arrays; for example, nested(2) is "[[1]]".
std::string nested(std::size_t levels, std::string_view inner = "1") {
    return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
}

TEST(JsonParse, NestingPastTheLimitIsRefusedByEveryParse) {
    using core::json_parse::max_depth;
    const std::string too_deep = "JSON nested deeper than 256 levels";
    // max_depth - 1 arrays around one object make exactly max_depth levels, the deepest accepted.
    // The repeat's path then has one "0" per array.
    const std::string deepest_object =
        std::string(max_depth - 1, '[') + R"({"a": 1, "a": 2})" + std::string(max_depth - 1, ']');
    auto at_limit = parse_checked(deepest_object);
    ASSERT_TRUE(at_limit) << at_limit.error();
    ASSERT_EQ(at_limit->repeated_keys.size(), 1u);
    EXPECT_EQ(at_limit->repeated_keys[0].object_path.size(), max_depth - 1);
    EXPECT_TRUE(core::json_parse::parse(nested(max_depth)));

    for (const std::string& text : {nested(max_depth + 1), nested(30000), std::string(30000, '[')}) {
        EXPECT_EQ(parse_checked(text).error(), too_deep);
        EXPECT_EQ(parse_refusing_duplicates(text).error(), too_deep);
        EXPECT_EQ(core::json_parse::parse(text, "expected a JSON object").error(), too_deep);
    }
}

TEST(JsonParse, MalformedTextGivesTheCallersWordsOrTheParsers) {
    // For malformed text, the caller's message becomes the whole error.
    EXPECT_EQ(core::json_parse::parse("{oops", "expected a JSON object").error(), "expected a JSON object");
    // Without a caller's message, the error keeps the parser's own "parse error" text.
    EXPECT_NE(core::json_parse::parse("{oops").error().find("parse error"), std::string::npos);
    EXPECT_EQ(core::json_parse::parse(R"({"a": [1, 2]})").value(), nlohmann::json::parse(R"({"a": [1, 2]})"));
}

// Each escape of half a surrogate pair becomes \ufffd and the text then
// parses; whole pairs, other escapes and escaped backslashes stay as written.
TEST(JsonParse, LoneSurrogateEscapesAreReplacedAndTheRestKept) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {R"(["\ud800"])", R"(["\ufffd"])"},
        {R"(["\uDBFF\u0041"])", R"(["\ufffd\u0041"])"},
        {R"(["\udc00x\ud800"])", R"(["\ufffdx\ufffd"])"},
        {R"(["\ud800\ud800\udc00"])", R"(["\ufffd\ud800\udc00"])"},
        {R"(["\ud83d\ude00", "\u00e9\n"])", std::nullopt},
        {R"(["\\ud800", "\\\ud83d\ude00"])", std::nullopt},
        {R"(["a\"\\"])", std::nullopt},
        {R"(["\ud8)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, replaced] : cases) {
        EXPECT_EQ(core::json_parse::with_lone_surrogates_replaced(text), replaced) << text;
        // Only texts that were changed are checked to parse.
        if (replaced) {
            EXPECT_TRUE(core::json_parse::parse(*replaced)) << *replaced;
        }
    }
}

}  // namespace
