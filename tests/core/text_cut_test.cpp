#include "core/text_cut.hpp"

#include <gtest/gtest.h>

#include <span>

#include "core/secret_mask.hpp"
#include "core/typed_secrets.hpp"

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

// A typed secret is masked before any cut: where the cut falls inside it, no
// piece of it stays (a piece of its mask may), and a text kept whole is left
// for the places that write it to mask.
TEST(Echo, MasksTypedSecretsBeforeItCuts) {
    const std::string straddling(200, 's'), longer(2'500, 'L');
    const std::string before(core::text_cut::kEchoBytes - 10, '.'), after(300, '-');
    const std::string straddled = before + straddling + after;
    const struct {
        const char* name;
        std::string secret;
        std::string text;
        std::string echoed;
    } cases[] = {
        {"starting 10 bytes before the cut", straddling, straddled,
         before + "[secure te... [" + std::to_string(straddled.size()) + " bytes in all]"},
        {"longer than the limit", longer, "typed " + longer + " again",
         "typed " + core::secure_text_mask(longer.size()) + " again"},
        {"within the limit", "Pw-whole-88", "typed Pw-whole-88", "typed Pw-whole-88"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::typed_secrets::forget_all();
        core::typed_secrets::remember(std::span(&c.secret, 1));
        EXPECT_EQ(core::text_cut::echo(c.text), c.echoed);
        const auto piece = c.secret.substr(0, 8);
        const std::size_t limit = c.text.size() - 1;  // every text cut
        EXPECT_EQ(core::text_cut::head_bytes(c.text, limit).find(piece), std::string::npos);
        EXPECT_EQ(core::text_cut::bytes_with_ellipsis(c.text, limit).find(piece), std::string::npos);
        EXPECT_EQ(core::text_cut::chars_with_ellipsis(c.text, limit).find(piece), std::string::npos);
    }
    core::typed_secrets::forget_all();
}

}  // namespace
