#include "core/text_cut.hpp"

#include <gtest/gtest.h>

#include <regex>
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
// piece of it stays and the cut falls before its mask, and a text kept whole is
// left for the places that write it to mask.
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
         before + "... [" + std::to_string(straddled.size()) + " bytes in all]"},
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

// Every cut, at every length: within its limit, never inside a mask, and no
// beginning (ending) of a typed secret of kPieceBytes or more left where a head
// (tail) was cut, though the text holds the password's first bytes as ordinary
// text. A text within the limit is not cut and keeps those bytes.
TEST(TextCut, NoCutSplitsAMaskOrLeavesAPieceOfASecret) {
    const std::string password = "johnsmith!2024";
    const std::string text = "signed in with johnsmith!2024 as johnsmith@example.com, home /home/johnsmith";
    core::typed_secrets::forget_all();
    core::typed_secrets::remember(std::span(&password, 1));
    enum class Kept { head, tail };
    const struct {
        const char* name;
        std::string (*cut)(std::string_view, std::size_t);
        Kept kept;
        std::string marker;  // what the cut writes after the kept head
    } cuts[] = {
        {"head_bytes", core::text_cut::head_bytes, Kept::head, ""},
        {"head_chars", core::text_cut::head_chars, Kept::head, ""},
        {"bytes_with_ellipsis", core::text_cut::bytes_with_ellipsis, Kept::head, "..."},
        {"chars_with_ellipsis", core::text_cut::chars_with_ellipsis, Kept::head, "..."},
        {"echo", [](std::string_view t, std::size_t n) { return core::text_cut::echo(t, n); }, Kept::head,
         "... [" + std::to_string(text.size()) + " bytes in all]"},
        {"tail_bytes", core::text_cut::tail_bytes, Kept::tail, ""},
    };
    const std::regex mask(R"(\[secure text, \d+ chars\])");
    for (const auto& c : cuts) {
        for (std::size_t limit = 0; limit < text.size(); ++limit) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(limit));
            std::string kept = c.cut(text, limit);
            if (!c.marker.empty() && kept.ends_with(c.marker)) kept.resize(kept.size() - c.marker.size());
            EXPECT_LE(kept.size(), limit);
            EXPECT_EQ(std::regex_replace(kept, mask, "").find('['), std::string::npos) << kept;
            for (std::size_t length = core::kPieceBytes; length <= std::min(kept.size(), password.size());
                 ++length) {
                const bool piece = c.kept == Kept::head
                                       ? kept.ends_with(password.substr(0, length))
                                       : kept.starts_with(password.substr(password.size() - length));
                EXPECT_FALSE(piece) << kept;
            }
        }
        EXPECT_EQ(c.cut(text, text.size()), text) << c.name;
    }
    core::typed_secrets::forget_all();
}

// An output whose middle was dropped: the pieces either side of the line that
// says so are masked (the mask reads the line as a cut), and without a secret
// the parts are kept as they are.
TEST(TextCut, AnOutputWithItsMiddleDroppedKeepsNoPieceBesideTheLine) {
    const std::string token = "tok-83jd92kd83jd92kd";
    core::typed_secrets::forget_all();
    EXPECT_EQ(core::text_cut::with_middle_dropped("head tok-83jd92kd", 9, "83jd92kd tail"),
              "head tok-83jd92kd\n[... 9 bytes of output dropped ...]\n83jd92kd tail");
    core::typed_secrets::remember(std::span(&token, 1));
    EXPECT_EQ(core::text_cut::with_middle_dropped("head tok-83jd92kd", 9, "83jd92kd tail"),
              "head " + core::secure_text_mask(12) + "\n[... 9 bytes of output dropped ...]\n" +
                  core::secure_text_mask(8) + " tail");
    core::typed_secrets::forget_all();
}

}  // namespace
