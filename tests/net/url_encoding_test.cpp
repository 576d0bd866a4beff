/*
 * Tests the URL encoding helpers. percent_encode keeps only unreserved bytes, and join_pairs
 * writes name=value pairs in the given order with their values encoded. split_query form-decodes
 * query text, keeping duplicates, empty values and malformed escapes.
 */
#include "net/url_encoding.hpp"

#include <gtest/gtest.h>

namespace {

namespace url = net::url_encoding;

TEST(UrlEncoding, PercentEncodingKeepsOnlyTheUnreservedBytes) {
    // A space becomes %20 rather than +, and each byte of a multi-byte UTF-8 character is escaped
    // on its own in uppercase hex.
    const std::pair<std::string, std::string> cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"openid profile", "openid%20profile"},
        {"http://localhost:1455/auth/callback", "http%3A%2F%2Flocalhost%3A1455%2Fauth%2Fcallback"},
        {"a+b&c=d?e#f", "a%2Bb%26c%3Dd%3Fe%23f"},
        {"gemini/../x", "gemini%2F..%2Fx"},
        {"\xC3\xA9", "%C3%A9"},
    };
    for (const auto& [text, encoded] : cases) EXPECT_EQ(url::percent_encode(text), encoded) << text;
}

TEST(UrlEncoding, PairsJoinInOrderWithNamesAsTheyAre) {
    // Names are written as given; an empty value still gets its '=', as in "x=".
    EXPECT_EQ(url::join_pairs({{"grant_type", "refresh_token"}, {"refresh_token", "a b/c"}, {"x", ""}}),
              "grant_type=refresh_token&refresh_token=a%20b%2Fc&x=");
}

TEST(UrlEncoding, QueryPairsAreFormDecoded) {
    const url::Pairs expected{
        {"code", "a b"}, {"state", "s/1"}, {"flag", ""}, {"odd", "%zz%4"}, {"code", "2"}};
    EXPECT_EQ(url::split_query("code=a+b&state=s%2F1&&flag&odd=%zz%4&code=2"), expected);
    EXPECT_TRUE(url::split_query("").empty());
}

}  // namespace
