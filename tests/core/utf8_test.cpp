/*
 * Checks core::utf8's byte-level helpers. Heads and tails are cut to a byte limit without
 * splitting a multi-byte character. Validation rejects truncated, surrogate and overlong
 * sequences, and lossy decoding puts one replacement where each bad part was. It also checks
 * counting and lowercasing characters, and removing and trimming Unicode White_Space while invalid
 * or cut-off bytes stay in place.
 */
#include "core/utf8.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, CutNeverSplitsACharacter) {
    const std::string emoji = "\xF0\x9F\x98\x80";  // 4 bytes
    const std::string text = "abc" + emoji + "d";
    struct Case {
        std::size_t limit;
        std::string expected;
    };
    const Case cases[] = {
        {0, ""}, {3, "abc"}, {4, "abc"}, {5, "abc"}, {6, "abc"}, {7, "abc" + emoji}, {100, text},
    };
    for (const auto& c : cases) EXPECT_EQ(core::utf8::cut_bytes(text, c.limit), c.expected) << c.limit;
}

TEST(Utf8, ValidityAndLossyDecode) {
    EXPECT_TRUE(core::utf8::is_valid("h\xC3\xA9llo"));
    EXPECT_FALSE(core::utf8::is_valid("\xC3"));
    EXPECT_FALSE(core::utf8::is_valid("\xED\xA0\x80"));  // surrogate
    EXPECT_FALSE(core::utf8::is_valid("\xC0\xAF"));      // overlong
    // The string is split into two literals so that "b" is not read as more hex digits of the \xFF
    // escape.
    EXPECT_EQ(core::utf8::decode_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    // A truncated 3-byte sequence is one maximal subpart: one replacement.
    EXPECT_EQ(core::utf8::decode_lossy("\xE2\x82z"), "\xEF\xBF\xBDz");
    EXPECT_EQ(core::utf8::decode_lossy("ok"), "ok");
}

TEST(Utf8, CharactersCaseAndClasses) {
    EXPECT_EQ(core::utf8::first_chars("h\xC3\xA9llo", 2), "h\xC3\xA9");
    EXPECT_EQ(core::utf8::char_count("h\xC3\xA9llo"), 5u);
    EXPECT_EQ(core::utf8::to_lower("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");
    // The string_view with an explicit length of 5 keeps the embedded NUL, so the check shows
    // to_lower goes on past it instead of stopping.
    EXPECT_EQ(core::utf8::to_lower(std::string_view("AB\0CD", 5)), std::string("ab\0cd", 5));
    EXPECT_TRUE(core::utf8::is_alphanumeric(U'\u00E9'));
    EXPECT_TRUE(core::utf8::is_alphanumeric(U'7'));
    EXPECT_FALSE(core::utf8::is_alphanumeric(U'-'));
    // Converting to code points and back must give the same 1-, 2- and 4-byte characters
    // unchanged.
    EXPECT_EQ(core::utf8::from_u32(core::utf8::to_u32("h\xC3\xA9\xF0\x9F\x98\x80")), "h\xC3\xA9\xF0\x9F\x98\x80");
}

}  // namespace

TEST(Utf8, TailsStartOnACharacterBoundary) {
    // When the limit is at least the text's size, the whole text comes back.
    EXPECT_EQ(core::utf8::tail_bytes("abc", 5), "abc");
    EXPECT_EQ(core::utf8::tail_bytes("abcdef", 3), "def");
    // The last three bytes start inside "é": the tail moves on to the next character.
    EXPECT_EQ(core::utf8::tail_bytes("xéab", 3), "ab");
    EXPECT_EQ(core::utf8::tail_bytes("xéab", 4), "éab");
}

TEST(Utf8, WhiteSpaceRemovalAndTrim) {
    struct Case {
        std::string text, removed, trimmed, trimmed_start, trimmed_end;
    };
    // Each row gives the input and then the expected results of remove_white_space, trim,
    // trim_start and trim_end, in that order; bytes that are not white space, even invalid or
    // cut-off ones, are never removed.
    const Case cases[] = {
        {"key\n", "key", "key", "key\n", "key"},
        {" a b\t", "ab", "a b", "a b\t", " a b"},
        // NBSP, LINE SEPARATOR, IDEOGRAPHIC SPACE
        {"\xC2\xA0x\xE2\x80\xA8y\xE3\x80\x80", "xy", "x\xE2\x80\xA8y", "x\xE2\x80\xA8y\xE3\x80\x80",
         "\xC2\xA0x\xE2\x80\xA8y"},
        {"\xC2\x85z", "z", "z", "z", "\xC2\x85z"},  // NEL
        // zero-width space is not White_Space
        {"\xE2\x80\x8Bz", "\xE2\x80\x8Bz", "\xE2\x80\x8Bz", "\xE2\x80\x8Bz", "\xE2\x80\x8Bz"},
        {"  ", "", "", "", ""},
        {"a\xFF ", "a\xFF", "a\xFF", "a\xFF ", "a\xFF"},
        {" \xE3\x80", "\xE3\x80", "\xE3\x80", "\xE3\x80", " \xE3\x80"},  // a cut-off character is kept
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::utf8::remove_white_space(c.text), c.removed) << c.text;
        EXPECT_EQ(core::utf8::trim(c.text), c.trimmed) << c.text;
        EXPECT_EQ(core::utf8::trim_start(c.text), c.trimmed_start) << c.text;
        EXPECT_EQ(core::utf8::trim_end(c.text), c.trimmed_end) << c.text;
    }
}
