#include "core/text_cut.hpp"

#include <gtest/gtest.h>

namespace {

// Bytes from outside quoted by their first bytes: whole within the limit,
// otherwise cut on a character boundary with the bytes' own length, and never
// anything but UTF-8.
TEST(EchoBytes, QuotesTheFirstBytesAsTextWithTheLength) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t max;
        std::string echoed;
    };
    const Case cases[] = {
        {"within the limit", "abc", 3, "abc"},
        {"past the limit", "abcdef", 3, "abc... [6 bytes in all]"},
        {"a character across the cut is left out whole", "ab\xC3\xA9z", 3, "ab... [5 bytes in all]"},
        {"a character ending at the cut is kept", "a\xC3\xA9z", 3, "a\xC3\xA9... [4 bytes in all]"},
        {"bytes that are not UTF-8", "\xff\xfe", 8, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"not UTF-8 and cut", "\xff" + std::string(10, 'x'), 4, "\xEF\xBF\xBDx... [11 bytes in all]"},
        {"empty", "", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(core::text_cut::echo_bytes(c.bytes, c.max), c.echoed) << c.name;
}

}  // namespace
