/*
 * Checks the base64url codec: byte strings encode to URL-alphabet text without padding and decode
 * back, while padded, foreign-alphabet, spaced or impossible-length text is refused.
 */
#include "core/base64url.hpp"

#include <gtest/gtest.h>

namespace {

namespace b64 = core::base64url;

TEST(Base64Url, EncodesWithTheUrlAlphabetAndNoPadding) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"\xFB\xFF", "-_8"}, {"\xFF\xFE\xFD", "__79"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(b64::encode(bytes), text);
        auto decoded = b64::decode(text);
        ASSERT_TRUE(decoded.has_value()) << text << ": " << decoded.error();
        EXPECT_EQ(*decoded, bytes);
    }
}

TEST(Base64Url, DecodingIsStrict) {
    // Lengths of one and five characters leave a lone final character, which cannot carry a whole
    // byte.
    for (const char* text : {"Zg==", "Zm9v=", "Zm+v", "Zm/v", "Zm9 v", "Z", "Zm9vY"}) {
        EXPECT_FALSE(b64::decode(text).has_value()) << text;
    }
}

}  // namespace
