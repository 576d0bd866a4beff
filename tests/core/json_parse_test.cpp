// The checked parse of outside JSON: every object's repeated key is found, with
// the path to its object, however deep and through arrays.

#include "core/json_parse.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using core::json_parse::CheckedJson;
using core::json_parse::parse_checked;
using core::json_parse::parse_refusing_duplicates;
using Path = std::vector<std::string>;

struct RepeatCase {
    const char* text;
    std::vector<std::pair<Path, std::string>> repeats;  // object path, key
};

TEST(JsonParse, FindsTheFirstRepeatOfEachObject) {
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
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
        std::vector<std::pair<Path, std::string>> found;
        for (const auto& repeat : parsed->repeated_keys) found.emplace_back(repeat.object_path, repeat.key);
        EXPECT_EQ(found, c.repeats) << c.text;
    }
}

TEST(JsonParse, TheLaterValueWins) {
    EXPECT_EQ(parse_checked(R"({"a": 1, "a": 2})")->value, nlohmann::json({{"a", 2}}));
}

TEST(JsonParse, AMemberKeepsTheRepeatsInsideIt) {
    const auto message = parse_checked(R"({"args": {"s": {"k": 1, "k": 2}, "s2": {"j": [{"x": 1, "x": 1}]}},
                                           "other": {"k": 1, "k": 2}})")
                             .value();
    const CheckedJson args = message.member("args");
    ASSERT_EQ(args.repeated_keys.size(), 2u);
    EXPECT_EQ(args.repeated_keys[0].object_path, Path{"s"});
    EXPECT_EQ(args.repeated_keys[1].object_path, (Path{"s2", "j", "0"}));
    EXPECT_TRUE(message.member("missing").value.is_null());
    EXPECT_TRUE(args.member("s").member("k").repeated_keys.empty());
}

TEST(JsonParse, RefusingParseNamesTheFirstRepeatedKeyAnywhere) {
    EXPECT_EQ(parse_refusing_duplicates(R"({"a": {"b": 1, "b": 2}, "c": 1, "c": 2})").error(),
              "duplicate field `b`");
    EXPECT_TRUE(parse_refusing_duplicates(R"({"a": {"b": 1}, "c": {"b": 2}})"));
    EXPECT_FALSE(parse_refusing_duplicates(R"({"a": )"));
    EXPECT_FALSE(parse_checked("{} trailing"));
}

TEST(JsonParse, DeepNestingIsFollowed) {
    const std::string deep = std::string(20000, '[') + R"({"a": 1, "a": 2})" + std::string(20000, ']');
    auto parsed = parse_checked(deep);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->repeated_keys.size(), 1u);
    EXPECT_EQ(parsed->repeated_keys[0].object_path.size(), 20000u);
}

}  // namespace
