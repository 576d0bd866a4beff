/*
 * Checks core::url_encoding in four directions. Percent-encoding leaves only letters, digits and
 * -._~ as they are. Name=value pairs are joined in the order given. Path decoding keeps + and
 * malformed escapes literally, while query splitting also turns + into a space and keeps every
 * pair in order.
 */
#include "core/url_encoding.hpp"

#include <gtest/gtest.h>

namespace {

namespace url = core::url_encoding;

TEST(UrlEncoding, PercentEncodingKeepsOnlyTheUnreservedBytes) {
    const std::pair<std::string, std::string> cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"openid profile", "openid%20profile"},
        {"http://localhost:1455/auth/callback", "http%3A%2F%2Flocalhost%3A1455%2Fauth%2Fcallback"},
        {"a+b&c=d?e#f", "a%2Bb%26c%3Dd%3Fe%23f"},
        {"gemini/../x", "gemini%2F..%2Fx"},
        {"\xC3\xA9", "%C3%A9"},
    };
    // Each reserved byte becomes % and two upper-case hex digits, and so does each byte of a
    // multi-byte character, one escape per byte.
    for (const auto& [text, encoded] : cases) EXPECT_EQ(url::percent_encode(text), encoded) << text;
}

TEST(UrlEncoding, PairsJoinInOrderWithNamesAsTheyAre) {
    EXPECT_EQ(url::join_pairs({{"grant_type", "refresh_token"}, {"refresh_token", "a b/c"}, {"x", ""}}),
              "grant_type=refresh_token&refresh_token=a%20b%2Fc&x=");
}

// /100% and /%4 lack two hex digits and /%zz has letters that are not hex, so each is kept as
// written; %2f and %2F both decode, whatever the case of the hex letters.
TEST(UrlEncoding, PathDecodingKeepsPlusAndMalformedEscapes) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/a%20b", "/a b"}, {"/%E2%9C%93", "/\xE2\x9C\x93"}, {"/100%", "/100%"}, {"/%4", "/%4"},
        {"/%zz", "/%zz"},   {"/%2f%2F", "///"},                 {"/a+b", "/a+b"},
    };
    for (const auto& [raw, decoded] : cases) EXPECT_EQ(url::percent_decode(raw), decoded) << raw;
}

TEST(UrlEncoding, QueryPairsAreFormDecoded) {
    const url::Pairs expected{
        {"code", "a b"}, {"state", "s/1"}, {"flag", ""}, {"odd", "%zz%4"}, {"code", "2"}};
    // The empty piece between && yields no pair, flag without = gets an empty value, and the
    // repeated name code keeps both entries in their order.
    EXPECT_EQ(url::split_query("code=a+b&state=s%2F1&&flag&odd=%zz%4&code=2"), expected);
    EXPECT_TRUE(url::split_query("").empty());
}

}  // namespace
