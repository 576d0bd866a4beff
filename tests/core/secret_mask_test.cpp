// Secrets are found however the text spells them and masked with their length;
// a short secret only where it stands on its own, judged by the characters of
// any script; never inside a mask, though a secret that holds or looks like one
// is masked whole; a piece a cut left is masked beside the cut, and only there;
// the time does not depend on the number of secrets; a stop never lets an
// unmasked text through.

#include "core/secret_mask.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <random>
#include <stop_token>
#include <string>
#include <vector>

#include "core/cut_markers.hpp"
#include "core/typed_secrets.hpp"

namespace {

struct Case {
    const char* name;
    std::vector<std::string> secrets;
    std::string text;
    std::string shown;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class SecretMaskCases : public ::testing::TestWithParam<Case> {};

TEST_P(SecretMaskCases, MasksEveryPlaceOfASecret) {
    const auto& c = GetParam();
    EXPECT_EQ(core::SecretMask(c.secrets).masked(c.text), c.shown);
}

const std::string kMask8 = "[secure text, 8 chars]";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Spellings, SecretMaskCases, ::testing::Values(
    Case{"plain", {"Pw-8812!"}, "typed Pw-8812! twice: Pw-8812!", "typed " + kMask8 + " twice: " + kMask8},
    Case{"none present", {"Pw-8812!"}, "nothing to see", "nothing to see"},
    Case{"near miss", {"Pw-8812!"}, "Pw-8812 and Pw-8813!", "Pw-8812 and Pw-8813!"},
    Case{"inside a word", {"Pw-8812!"}, "xPw-8812!x", "x" + kMask8 + "x"},
    Case{"escaped quote", {"a\"b-9931"}, R"({"text": "a\"b-9931"})", R"({"text": ")" + kMask8 + R"("})"},
    Case{"escaped slash", {"a/b-99310"}, R"("a\/b-99310")", "\"[secure text, 9 chars]\""},
    Case{"escaped backslash", {"a\\b-99310"}, R"("a\\b-99310")", "\"[secure text, 9 chars]\""},
    Case{"escaped line feed", {"ab\ncd-771"}, R"("ab\ncd-771")", "\"[secure text, 9 chars]\""},
    Case{"literal backslash n", {"ab\\ncd-77"}, "typed ab\\ncd-77", "typed [secure text, 9 chars]"},
    Case{"letter as unicode escape", {"hunter22"}, R"("\u0068unter22")", "\"" + kMask8 + "\""},
    Case{"upper-case hex", {"caf\xc3\xa9-123"}, R"("caf\u00E9-123")", "\"[secure text, 9 chars]\""},
    Case{"accented letter", {"caf\xc3\xa9-123"}, R"("caf\u00e9-123" and caf)" "\xc3\xa9-123",
         "\"[secure text, 9 chars]\" and [secure text, 9 chars]"},
    Case{"surrogate pair", {"\xf0\x9f\x98\x80-key-1"}, R"("\ud83d\ude00-key-1")", "\"[secure text, 10 chars]\""},
    Case{"lone surrogate", {"pass-word"}, R"("\ud83dpass-word")", "\"\\ud83d[secure text, 9 chars]\""},
    Case{"every character escaped", {"abcdefgh"},
         R"("\u0061\u0062\u0063\u0064\u0065\u0066\u0067\u0068")", "\"" + kMask8 + "\""},
    Case{"two secrets sharing bytes", {"abc-defgh", "defgh-ijk"}, "x abc-defgh-ijk y", "x [secure text, 13 chars] y"},
    Case{"two secrets sharing an escape", {"abc-defgh", "defgh-ijk"}, R"("abc-d\u0065fgh-ijk")",
         "\"[secure text, 13 chars]\""},
    Case{"one secret inside another", {"abc-defgh-ijk", "defgh"}, "abc-defgh-ijk", "[secure text, 13 chars]"},
    Case{"short alone", {"1234"}, "PIN 1234.", "PIN [secure text, 4 chars]."},
    Case{"short in a longer number", {"1234"}, "order 12345 and 912340", "order 12345 and 912340"},
    Case{"short beside letters", {"1234"}, "PIN1234 and 1234th", "PIN1234 and 1234th"},
    Case{"short word in a word", {"cat"}, "category cat", "category [secure text, 3 chars]"},
    Case{"short escaped", {"1234"}, R"({"text": "\u0031234"})", R"({"text": "[secure text, 4 chars]"})"},
    Case{"short and long share a tail", {"34", "long-1234"}, "long-1234 34", "[secure text, 9 chars] [secure text, 2 chars]"},
    Case{"empty secret ignored", {""}, "anything", "anything"},
    Case{"a digit inside a mask", {"1"}, "[secure text, 1 chars] and 1", "[secure text, 1 chars] and [secure text, 1 chars]"},
    Case{"a word of a mask", {"chars"}, "[secure text, 5 chars] and [12 chars] chars",
         "[secure text, 5 chars] and [12 chars] [secure text, 5 chars]"},
    Case{"a withheld text", {"bytes"}, "[text withheld, 9 bytes]", "[text withheld, 9 bytes]"},
    Case{"a secret holding a mask", {"x[1 chars]y"}, "typed x[1 chars]y", "typed [secure text, 11 chars]"},
    Case{"a secret that is a mask", {"[9 chars]"}, "typed [9 chars].", "typed [secure text, 9 chars]."},
    Case{"a secret running out of a mask", {"chars]tail-77"}, "[secure text, 5 chars]tail-77 and [2 chars]",
         "[secure text, 13 chars] and [2 chars]"},
    Case{"a secret running into a mask", {"head-77[2"}, "head-77[2 chars] and head-77[2",
         "[secure text, 9 chars] and [secure text, 9 chars]"}));

// A short secret stands alone where the characters beside it part words:
// punctuation, quotes, dashes and spaces of any script do, letters (with their
// combining marks) and digits of any script go on a word or a number.
INSTANTIATE_TEST_SUITE_P(Words, SecretMaskCases, ::testing::Values(
    Case{"between curly quotes", {"cXbOE"}, "said \u201CcXbOE\u201D", "said \u201C[secure text, 5 chars]\u201D"},
    Case{"before an ellipsis", {"6EPGndB"}, "typed 6EPGndB\u2026", "typed [secure text, 7 chars]\u2026"},
    Case{"between guillemets", {"пар"}, "«пар» and пароль", "«[secure text, 6 chars]» and пароль"},
    Case{"between em dashes", {"abc"}, "\u2014abc\u2014", "\u2014[secure text, 3 chars]\u2014"},
    Case{"a PIN before a no-break space", {"4821"}, "PIN 4821\u00A0ok", "PIN [secure text, 4 chars]\u00A0ok"},
    Case{"between CJK brackets", {"東京"}, "「東京」", "「[secure text, 6 chars]」"},
    Case{"inside a CJK word", {"東京"}, "東京都", "東京都"},
    Case{"before an accented letter", {"caf"}, "café", "café"},
    Case{"after an accented letter", {"abc"}, "éabc", "éabc"},
    Case{"before a combining accent", {"cafe"}, "cafe\u0301", "cafe\u0301"},
    Case{"after a digit of another script", {"1234"}, "\u0661" "1234", "\u0661" "1234"},
    Case{"after a letter of another script", {"1234"}, "\u03B11234", "\u03B11234"}));

// Scripts written without spaces between words set numbers and words of other
// scripts straight against their own: there a letter of theirs parts a word from
// a digit or from a letter of another script. Elsewhere the rule above stands.
const std::string kMask4 = "[secure text, 4 chars]";
INSTANTIATE_TEST_SUITE_P(WordsAcrossScripts, SecretMaskCases, ::testing::Values(
    Case{"between Han and Hiragana", {"4821"}, "暗証番号は4821です", "暗証番号は" + kMask4 + "です"},
    Case{"after Han", {"4821"}, "密码是4821", "密码是" + kMask4},
    Case{"after Thai", {"4821"}, "รหัสคือ4821", "รหัสคือ" + kMask4},
    Case{"after a Thai tone mark", {"4821"}, "อยู่ที่4821", "อยู่ที่" + kMask4},
    Case{"after Katakana", {"4821"}, "パスワード4821", "パスワード" + kMask4},
    Case{"after Lao", {"4821"}, "ລະຫັດ4821", "ລະຫັດ" + kMask4},
    Case{"after Khmer", {"4821"}, "លេខ4821", "លេខ" + kMask4},
    Case{"after a Myanmar mark", {"4821"}, "နံပါတ်4821", "နံပါတ်" + kMask4},
    Case{"Thai digits after Thai", {"๔๘"}, "คือ๔๘", "คือ[secure text, 6 chars]"},
    Case{"Latin letters inside Han", {"abc"}, "密码abc是", "密码[secure text, 3 chars]是"},
    Case{"Han before Hiragana", {"東京"}, "東京は", "[secure text, 6 chars]は"},
    Case{"inside a Thai word", {"หั"}, "รหัสคือ", "รหัสคือ"},
    Case{"after Hangul", {"1234"}, "비밀번호는1234", "비밀번호는1234"},
    Case{"after Latin", {"1234"}, "PIN1234", "PIN1234"},
    Case{"beside an underscore", {"abc"}, "abc_def", "[secure text, 3 chars]_def"},
    Case{"a name with a digit", {"janedoe"}, "janedoe2@example.com", "janedoe2@example.com"},
    Case{"after a fullwidth colon", {"4821"}, "PIN：4821", "PIN：" + kMask4},
    // A letter or mark of no script of its own takes the script of the
    // character before it, however many stand in a row.
    Case{"after a prolonged sound mark", {"4821"}, "ナンバー4821", "ナンバー" + kMask4},
    Case{"between a prolonged sound mark and Hiragana", {"4821"}, "キー4821です", "キー" + kMask4 + "です"},
    Case{"after a halfwidth prolonged sound mark", {"4821"}, "ｷｰ4821", "ｷｰ" + kMask4},
    Case{"after halfwidth sound marks", {"4821"}, "ｶﾞ4821 ﾍﾟ4821", "ｶﾞ" + kMask4 + " ﾍﾟ" + kMask4},
    Case{"after combining sound marks", {"4821"}, "カ\u3099" "4821 ハ\u309A" "4821",
         "カ\u3099" + kMask4 + " ハ\u309A" + kMask4},
    Case{"after a run of marks", {"4821"}, "ナーーーーーーーーーー4821", "ナーーーーーーーーーー" + kMask4},
    Case{"a prolonged sound mark after Latin", {"4821"}, "aー4821", "aー4821"},
    Case{"a prolonged sound mark after a digit", {"4821"}, "4821ー", "4821ー"}));

// A secret of eight letters and digits or more, a digit among them, is found
// where the text writes its characters in groups, each parted from the next by
// one separator; the whole span becomes the mask. Other numbers, the secret's
// digits in another order or with other characters between them, stay.
const std::vector<std::string> kCard{"4111111111111111"};
const std::string kMask16 = "[secure text, 16 chars]";
INSTANTIATE_TEST_SUITE_P(DigitGroups, SecretMaskCases, ::testing::Values(
    Case{"spaces", kCard, "card 4111 1111 1111 1111.", "card " + kMask16 + "."},
    Case{"no-break spaces", kCard, "4111\u00A01111\u00A01111\u00A01111", kMask16},
    Case{"thin spaces", kCard, "4111\u20091111\u20091111\u20091111", kMask16},
    Case{"narrow no-break spaces", kCard, "4111\u202F1111\u202F1111\u202F1111", kMask16},
    Case{"dashes", kCard, "4111-1111-1111-1111", kMask16},
    Case{"dots", kCard, "4111.1111.1111.1111", kMask16},
    Case{"commas", {"73519284650192837465"}, "PIN 73,519,284,650,192,837,465 ok",
         "PIN [secure text, 20 chars] ok"},
    Case{"apostrophes", kCard, "4'111'111'111'111'111", kMask16},
    Case{"groups of one", kCard, "4 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1", kMask16},
    Case{"mixed separators", kCard, "4111 1111-1111.1111", kMask16},
    Case{"an escaped no-break space", kCard, R"("4111\u00a01111\u00a01111\u00a01111")", "\"" + kMask16 + "\""},
    Case{"inside a longer grouped number", kCard, "0 4111 1111 1111 1111 9", "0 " + kMask16 + " 9"},
    Case{"a date and a time", {"20260517"}, "on 2026-05-17 at 12:34", "on [secure text, 8 chars] at 12:34"},
    Case{"two separators in a row", kCard, "4111  1111 1111 1111", "4111  1111 1111 1111"},
    Case{"another separator", kCard, "4111/1111/1111/1111", "4111/1111/1111/1111"},
    Case{"a digit short", kCard, "4111 1111 1111 111", "4111 1111 1111 111"},
    Case{"the digits in another order", {"12345678"}, "1234 8765, 5678-1234", "1234 8765, 5678-1234"},
    Case{"a part of the secret", kCard, "order 4111-1111", "order 4111-1111"},
    Case{"a short secret in groups", {"4821"}, "48 21 and 4-821", "48 21 and 4-821"},
    // Letters and digits are found in groups alike (an IBAN); letters alone are words.
    Case{"an IBAN with dots", {"DE89370400440532013000"}, "IBAN DE89.3704.0044.0532.0130.00 ok",
         "IBAN [secure text, 22 chars] ok"},
    Case{"an IBAN with no-break spaces", {"DE89370400440532013000"},
         "DE89\u00A03704\u00A00044\u00A00532\u00A00130\u00A000", "[secure text, 22 chars]"},
    Case{"an IBAN's letters in another case", {"DE89370400440532013000"}, "de89 3704 0044 0532 0130 00",
         "de89 3704 0044 0532 0130 00"},
    Case{"letters alone", {"password"}, "the pass word, pass-word", "the pass word, pass-word"}));

// Text in a mask's shape is a mask only where its count is one the program
// writes there: "[secure text, N chars]" no more than the secrets together,
// "[N chars]" and "[text withheld, N bytes]" no more than the longest text they
// count. A secret inside a mask stays; one inside text that merely looks like
// one is masked.
const std::vector<std::string> kLongPin{"73519284650192837465"};
const std::string kMask20 = "[secure text, 20 chars]";
INSTANTIATE_TEST_SUITE_P(MaskShapes, SecretMaskCases, ::testing::Values(
    Case{"a PIN as a secret count", {"4821"}, "[secure text, 4821 chars]", "[secure text, " + kMask4 + " chars]"},
    Case{"a long PIN as a count", kLongPin, "[73519284650192837465 chars]", "[" + kMask20 + " chars]"},
    Case{"a long PIN as a withheld count", kLongPin, "[text withheld, 73519284650192837465 bytes]",
         "[text withheld, " + kMask20 + " bytes]"},
    Case{"a long PIN in groups as a count", kLongPin, "[73,519,284,650,192,837,465 chars]",
         "[" + kMask20 + " chars]"},
    Case{"a short PIN as a possible count", {"12", "Pw-long-password"}, "[secure text, 12 chars] [12 chars]",
         "[secure text, 12 chars] [12 chars]"},
    Case{"a PIN as a possible length", {"4821"}, "[4821 chars] and [text withheld, 4821 bytes]",
         "[4821 chars] and [text withheld, 4821 bytes]"},
    Case{"the longest count", {"33554432"}, "[33554432 chars]", "[33554432 chars]"},
    Case{"past the longest count", {"33554433"}, "[33554433 chars]", "[[secure text, 8 chars] chars]"},
    Case{"a secret repeating over itself", {"abababab", "12"}, "abababababab",
         "[secure text, 10 chars][secure text, 2 chars]"}));

// A cut leaves a piece of a secret where no whole secret is found. Beside a
// marker a cut writes it is masked with its length, in the direction the cut
// leaves one: a beginning of the secret before the marker, an ending after it.
// Elsewhere, at the start or end of a text no cut touched included, the same
// bytes are ordinary text.
const std::vector<std::string> kTyped{"HsT4kP9wQ2xZ7mR3vB8n"};
const std::string kMask10 = "[secure text, 10 chars]", kMask12 = "[secure text, 12 chars]";
INSTANTIATE_TEST_SUITE_P(Pieces, SecretMaskCases, ::testing::Values(
    Case{"a beginning ending a text", kTyped, "out: yyyyHsT4kP9wQ2xZ", "out: yyyyHsT4kP9wQ2xZ"},
    Case{"an ending starting a text", kTyped, "7mR3vB8n tail", "7mR3vB8n tail"},
    Case{"a middle that is the whole text", kTyped, "4kP9wQ2xZ7", "4kP9wQ2xZ7"},
    Case{"a beginning before a history cut", kTyped, "yyyyHsT4kP9wQ2xZ\xE2\x80\xA6 [+8 chars trimmed; use it]",
         "yyyy" + kMask12 + "\xE2\x80\xA6 [+8 chars trimmed; use it]"},
    Case{"a beginning before an echo cut", kTyped, "said HsT4kP9wQ2... [900 bytes in all]",
         "said " + kMask10 + "... [900 bytes in all]"},
    Case{"an ending after a cut", kTyped, "kept...Q2xZ7mR3vB8n more", "kept..." + kMask12 + " more"},
    Case{"an ending after an ellipsis", kTyped, "\xE2\x80\xA6xZ7mR3vB8n and", "\xE2\x80\xA6" + kMask10 + " and"},
    Case{"a beginning before a trim note", kTyped, "x HsT4kP9wQ2[+10 chars trimmed]", "x " + kMask10 + "[+10 chars trimmed]"},
    Case{"an escaped beginning before a cut", kTyped, R"("yy\u0048sT4kP9wQ2...")", "\"yy" + kMask10 + "...\""},
    Case{"either side of dropped output", kTyped, "HsT4kP9wQ2\n[... 40 bytes of output dropped ...]\nxZ7mR3vB8n",
         kMask10 + "\n[... 40 bytes of output dropped ...]\n" + kMask10},
    Case{"before a cut marked on its own line", kTyped, "page HsT4kP9wQ2xZ\n...[Output truncated]",
         "page " + kMask12 + "\n...[Output truncated]"},
    Case{"before the earlier entries of a working memory", kTyped,
         "saved HsT4kP9wQ2" + std::string(core::cut_markers::kEarlierEntries) + "  - \"older\"",
         "saved " + kMask10 + std::string(core::cut_markers::kEarlierEntries) + "  - \"older\""},
    Case{"a middle before a cut", kTyped, "yy4kP9wQ2xZ7...", "yy4kP9wQ2xZ7..."},
    Case{"an ending before a cut", kTyped, "a 7mR3vB8n...", "a 7mR3vB8n..."},
    Case{"a beginning after a cut", kTyped, "kept...HsT4kP9wQ2 more", "kept...HsT4kP9wQ2 more"},
    Case{"seven bytes before a cut", kTyped, "ends HsT4kP9...", "ends HsT4kP9..."},
    Case{"inside the text", kTyped, "a HsT4kP9wQ2xZ b", "a HsT4kP9wQ2xZ b"},
    Case{"a space from the cut", kTyped, "a HsT4kP9wQ2xZ ...", "a HsT4kP9wQ2xZ ..."},
    Case{"a word of a secret elsewhere", {"password123"}, "the password field... and password: x",
         "the password field... and password: x"},
    Case{"a word of a secret at a cut", {"password123"}, "type the password...", "type the [secure text, 8 chars]..."},
    Case{"a short secret leaves no piece", {"Pw-7781"}, "typed Pw-7...", "typed Pw-7..."},
    Case{"a whole escape before a cut", kTyped, R"(said HsT4kP9wQ2\t...)", R"(said HsT4kP9wQ2\t...)"},
    Case{"an escaped backslash before a cut", kTyped, R"(said HsT4kP9wQ2\\...)", R"(said HsT4kP9wQ2\\...)"},
    Case{"an escape after a cut before a secret's middle", kTyped, R"(...\t4kP9wQ2xZ7 more)",
         R"(...\t4kP9wQ2xZ7 more)"}));
// clang-format on

// A cut that writes no marker names the ends it made; the mask then treats
// them as it treats a marker.
TEST(SecretMask, ACutWithoutAMarkerNamesItsEnds) {
    const core::SecretMask mask(kTyped);
    const struct {
        const char* name;
        std::string text;
        core::CutEnds cut;
        std::string shown;
    } cases[] = {
        {"a beginning at a cut end", "yy HsT4kP9wQ2", {.end = true}, "yy " + kMask10},
        {"a beginning at a cut start", "HsT4kP9wQ2 yy", {.start = true}, "HsT4kP9wQ2 yy"},
        {"an ending at a cut start", "xZ7mR3vB8n yy", {.start = true}, kMask10 + " yy"},
        {"an ending at a cut end", "yy xZ7mR3vB8n", {.end = true}, "yy xZ7mR3vB8n"},
        {"both ends", "xZ7mR3vB8n yy HsT4kP9wQ2", {.start = true, .end = true}, kMask10 + " yy " + kMask10},
        {"no cut", "xZ7mR3vB8n yy HsT4kP9wQ2", {}, "xZ7mR3vB8n yy HsT4kP9wQ2"},
    };
    for (const auto& c : cases) EXPECT_EQ(mask.masked(c.text, {}, c.cut), c.shown) << c.name;
}

// An escape a cut splits is part of the cut: the piece of the secret beside it
// is masked as beside a marker, wherever in the escape the cut falls. The escape's
// rest stays as written; where it spells the secret's own character ("\" and
// "\\" of a secret holding one), it is a byte of the piece.
TEST(SecretMask, AnEscapeACutSplitsIsPartOfTheCut) {
    const struct {
        const char* name;
        std::string character, escape;
    } forms[] = {{"quote", "\"", R"(\")"},
                 {"backslash", "\\", R"(\\)"},
                 {"unicode escape", "\xc3\xb6", R"(\u00f6)"},
                 {"surrogate pair", "\xf0\x9f\x98\x80", R"(\ud83d\ude00)"}};
    const std::string mask8 = core::secure_text_mask(8), mask9 = core::secure_text_mask(9);
    for (const auto& form : forms) {
        const std::vector<std::string> secrets{"Head-8ch" + form.character + "Tail-8ch"};
        const core::SecretMask mask(secrets);
        for (std::size_t at = 1; at < form.escape.size(); ++at) {
            SCOPED_TRACE(::testing::Message() << form.name << " cut after byte " << at);
            const std::string kept_head = form.escape.substr(0, at), kept_tail = form.escape.substr(at);
            const std::string head = "said Head-8ch" + kept_head, tail = kept_tail + "Tail-8ch more";
            const std::string head_shown = "said " + (kept_head == form.character ? mask9 : mask8 + kept_head);
            const std::string tail_shown = (kept_tail == form.character ? mask9 : kept_tail + mask8) + " more";
            EXPECT_EQ(mask.masked(head, {}, {.end = true}), head_shown);
            EXPECT_EQ(mask.masked(head + "..."), head_shown + "...");
            EXPECT_EQ(mask.masked(tail, {}, {.start = true}), tail_shown);
            EXPECT_EQ(mask.masked("\xE2\x80\xA6" + tail), "\xE2\x80\xA6" + tail_shown);
            EXPECT_EQ(mask.masked(head + " and " + tail), head + " and " + tail) << "no cut, no piece";
        }
    }
}

TEST(SecretMask, ManySecretsTakeOnePass) {
    std::vector<std::string> secrets;
    std::string text;
    for (int i = 0; i < 20'000; ++i) {
        secrets.push_back("secret-" + std::to_string(100'000 + i));
        text += secrets.back() + ":::";
    }
    const std::string shown = core::SecretMask(secrets).masked(text);
    EXPECT_EQ(shown.find("secret-"), std::string::npos);
    EXPECT_NE(shown.find("[secure text, 13 chars]:::[secure text, 13 chars]"), std::string::npos);
}

TEST(SecretMask, AStopWithholdsTheWholeTextRatherThanShowIt) {
    std::stop_source stop;
    stop.request_stop();
    const std::string text = "before hunter2-long after";
    const std::string shown = core::SecretMask(std::vector<std::string>{"hunter2-long"}).masked(text, stop.get_token());
    EXPECT_EQ(shown, "[text withheld, 25 bytes]");
}

// Random texts holding secrets whole and what cuts left of them (a beginning
// before a marker, an ending after one), cut at a random point with one of the
// markers the program writes or with none, as the cut then tells the mask: no
// piece of kPieceBytes or more survives where a cut leaves one. And random texts
// no cut touched, holding pieces of secrets anywhere but no whole secret, come
// back unchanged. Secrets and the text around them share no byte, so every run
// of secret bytes is a piece the text was built with.
class RandomCuts {
public:
    explicit RandomCuts(unsigned seed) : random_(seed) {}

    std::string secret() { return drawn("ABCDEFGHJKLMNPQRSTUVWXYZ0123456789", number(8, 24)); }
    std::string filler() { return drawn("abcdefghijklmnopqrstuvwxyz ,;:", number(1, 12)); }
    std::string beginning_of(const std::string& secret) {
        return secret.substr(0, number(1, secret.size() - 1));
    }
    std::string ending_of(const std::string& secret) { return secret.substr(number(1, secret.size() - 1)); }
    std::string middle_of(const std::string& secret) {
        const auto begin = number(1, secret.size() - 2);
        return secret.substr(begin, number(1, secret.size() - 1 - begin));
    }
    std::string marker() {
        static const std::string kMarkers[] = {"\xE2\x80\xA6", "...", "[+12 chars trimmed; more]",
                                               "\n...[Output truncated]",
                                               "\n[... 12 bytes of output dropped ...]\n"};
        return kMarkers[number(0, std::size(kMarkers) - 1)];
    }
    std::size_t number(std::size_t low, std::size_t high) {
        return std::uniform_int_distribution<std::size_t>(low, high)(random_);
    }

private:
    std::string drawn(std::string_view alphabet, std::size_t length) {
        std::string out;
        for (std::size_t i = 0; i < length; ++i) out += alphabet[number(0, alphabet.size() - 1)];
        return out;
    }
    std::mt19937 random_;
};

// The runs of kPieceBytes bytes or more that begin a secret and end at `edge`
// (ending: end one and start there) in `text`.
std::vector<std::string> pieces_at(const std::string& text, std::size_t edge, bool ending,
                                   const std::vector<std::string>& secrets) {
    std::vector<std::string> left;
    for (const auto& secret : secrets)
        for (std::size_t length = core::kPieceBytes; length < secret.size(); ++length) {
            if (ending ? edge + length > text.size() : edge < length) break;
            const auto run = text.substr(ending ? edge : edge - length, length);
            if (run == (ending ? secret.substr(secret.size() - length) : secret.substr(0, length)))
                left.push_back(run);
        }
    return left;
}

// What survives where a cut leaves a piece: before and after every marker, and at
// the ends `cut` names.
std::vector<std::string> pieces_left_at_cuts(const std::string& text, core::CutEnds cut,
                                             const std::vector<std::string>& secrets) {
    std::vector<std::pair<std::size_t, std::size_t>> markers;  // before, after
    for (const std::string_view marker : {std::string_view("\xE2\x80\xA6"), std::string_view("..."),
                                          std::string_view("\n..."), std::string_view("[+12 chars trimmed"),
                                          std::string_view("\n[... 12 bytes of output dropped ...]\n")})
        for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1))
            markers.emplace_back(at, at + marker.size());
    if (cut.end) markers.emplace_back(text.size(), text.size());
    if (cut.start) markers.emplace_back(0, 0);
    std::vector<std::string> left;
    for (const auto& [before, after] : markers) {
        for (auto& piece : pieces_at(text, before, false, secrets)) left.push_back(piece);
        for (auto& piece : pieces_at(text, after, true, secrets)) left.push_back(piece);
    }
    return left;
}

// 2,000 rounds of three random secrets and a text of one to six parts, each
// made by `part` from a randomly chosen secret; `check` is called with each.
template <class Part, class Check>
void for_random_texts(unsigned seed, Part part, Check check) {
    RandomCuts random(seed);
    for (int round = 0; round < 2'000; ++round) {
        const std::vector<std::string> secrets{random.secret(), random.secret(), random.secret()};
        std::string text;
        for (auto parts = random.number(1, 6); parts-- > 0;)
            text += part(random, secrets[random.number(0, 2)]);
        check(random, core::SecretMask(secrets), secrets, text);
    }
}

TEST(SecretMask, NoPieceSurvivesARandomCut) {
    const auto cut_part = [](RandomCuts& random, const std::string& secret) {
        switch (random.number(0, 2)) {
            case 0:
                return random.filler() + secret;
            case 1:
                return random.filler() + random.beginning_of(secret) + random.marker();
            default:
                return random.marker() + random.ending_of(secret) + random.filler();
        }
    };
    for_random_texts(20'260'115, cut_part,
                     [](RandomCuts& random, const core::SecretMask& mask,
                        const std::vector<std::string>& secrets, const std::string& text) {
                         const bool marked = random.number(0, 1);
                         const auto cut =
                             text.substr(0, random.number(0, text.size())) + (marked ? random.marker() : "");
                         const core::CutEnds ends{.end = !marked};
                         const auto shown = mask.masked(cut, {}, ends);
                         EXPECT_EQ(pieces_left_at_cuts(shown, ends, secrets), std::vector<std::string>{})
                             << cut << "\n -> " << shown;
                     });
}

TEST(SecretMask, ATextNoCutTouchedKeepsEveryByteThatIsNoWholeSecret) {
    const auto uncut_part = [](RandomCuts& random, const std::string& secret) {
        switch (random.number(0, 2)) {
            case 0:
                return random.beginning_of(secret) + random.filler();
            case 1:
                return random.filler() + random.ending_of(secret);
            default:
                return random.filler() + random.middle_of(secret) + random.filler();
        }
    };
    for_random_texts(20'260'116, uncut_part,
                     [](RandomCuts&, const core::SecretMask& mask, const std::vector<std::string>&,
                        const std::string& text) { EXPECT_EQ(mask.masked(text), text); });
}

// A run of secrets covering more than all of them together is shown as masks
// side by side, each a count the program takes for its own: masking again
// changes nothing, and no mask is masked inside.
TEST(SecretMask, NoMaskItWritesIsMaskedAgain) {
    const struct {
        const char* name;
        std::vector<std::string> secrets;
        std::string text;
    } cases[] = {
        {"a secret repeating over itself", {"abababab", "12"}, "x abababababab y ababababababababababab"},
        {"secrets sharing bytes in a ring",
         {"xyzw-12-", "12-xyzw-", "8"},
         "xyzw-12-xyzw-12-xyzw-12-xyzw-12-"},
        {"a number in thin-spaced groups two secrets cover",
         {"12345678", "56781234", "45"},
         "1\u20092\u20093\u20094\u20095\u20096\u20097\u20098\u20091\u20092\u20093\u20094"},
    };
    for (const auto& c : cases) {
        const core::SecretMask mask(c.secrets);
        const auto once = mask.masked(c.text);
        EXPECT_EQ(mask.masked(once), once) << c.name << ": " << once;
        EXPECT_EQ(once.find("[secure text, ["), std::string::npos) << c.name << ": " << once;
    }
}

// A mask an earlier step wrote for a short secret the run no longer looks for
// still names no more than the run's secrets together.
TEST(SecretMask, AnEarlierStepsMaskStaysAMask) {
    const std::vector<std::string> now{"2"};
    EXPECT_EQ(core::SecretMask(now, 3).masked("[secure text, 2 chars] and 2"),
              "[secure text, 2 chars] and [secure text, 1 chars]");
    EXPECT_EQ(core::SecretMask(now).masked("[secure text, 2 chars]"),
              "[secure text, [secure text, 1 chars] chars]")
        << "a count above every secret the mask knows of is no mask of its own";
}

// A text typed with keys that submit a form or move on, or with spaces at its
// ends, leaves the text without them as a secret too, and each part between
// such keys; a number typed in groups (digits, an IBAN) leaves its characters
// without the separators, a password with dashes does not. Keys or spaces
// alone leave none. Each form is a secret under the length rule (one or two
// characters: for its step only).
TEST(TypedSecrets, TheFormsATypedTextLeaves) {
    const struct {
        std::string typed;
        std::vector<std::string> forms;
    } cases[] = {
        {"Pw-enter-8812", {"Pw-enter-8812"}},
        {"Pw-enter-8812\n", {"Pw-enter-8812", "Pw-enter-8812\n"}},
        {"Pw-crlf-5521\r\n", {"Pw-crlf-5521", "Pw-crlf-5521\r\n"}},
        {"Pw-cr-5521\r", {"Pw-cr-5521", "Pw-cr-5521\r"}},
        {"Pw-tab-7734\t", {"Pw-tab-7734", "Pw-tab-7734\t"}},
        {"\tPw-lead-1209", {"Pw-lead-1209", "\tPw-lead-1209"}},
        {"jane\tPw-both-4410\n", {"Pw-both-4410", "jane", "jane\tPw-both-4410", "jane\tPw-both-4410\n"}},
        {"Pw-space-3318 ", {"Pw-space-3318", "Pw-space-3318 "}},
        {"\u00A0Pw-nbsp-6604\u3000", {"Pw-nbsp-6604", "\u00A0Pw-nbsp-6604\u3000"}},
        {"jane \t Pw-both-4410 \n",
         {"Pw-both-4410", "jane", "jane \t Pw-both-4410", "jane \t Pw-both-4410 \n"}},
        {"correct horse", {"correct horse"}},
        {"4111 1111 1111 1111", {"4111 1111 1111 1111", "4111111111111111"}},
        {"4111-1111.1111\u00A01111\n",
         {"4111-1111.1111\u00A01111", "4111-1111.1111\u00A01111\n", "4111111111111111"}},
        {"DE89 3704 0044 0532 0130 00", {"DE89 3704 0044 0532 0130 00", "DE89370400440532013000"}},
        {"48 21", {"48 21", "4821"}},
        {"john-2024", {"john-2024"}},
        {"DE89 3704", {"DE89 3704"}},
        {"4111  1111", {"4111  1111"}},
        {"4111 1111 ", {"4111 1111", "4111 1111 ", "41111111"}},
        {"-4111 1111", {"-4111 1111"}},
        {"\n", {}},
        {" ", {}},
        {"\r\n\r\n", {}},
        {"\t\t", {}},
        {" \u00A0\u3000\n", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        auto forms = core::typed_secrets::forms_of(c.typed);
        std::ranges::sort(forms);
        auto expected = c.forms;
        std::ranges::sort(expected);
        EXPECT_EQ(forms, expected) << c.typed;
    }

    core::typed_secrets::forget_all();
    const std::vector<std::string> typed{"Pw-enter-8812\n", "ab\t"};
    core::typed_secrets::remember(typed);
    EXPECT_EQ(core::typed_secrets::masked("MEMORY_SAVE: one Pw-enter-8812 ok; ab"),
              "MEMORY_SAVE: one [secure text, 13 chars] ok; [secure text, 2 chars]");
    core::typed_secrets::begin_step();
    EXPECT_EQ(core::typed_secrets::masked("one Pw-enter-8812 ok; ab"), "one [secure text, 13 chars] ok; ab");
    core::typed_secrets::forget_all();
}

// Keys or spaces typed alone are no secret: every line break and space the
// step writes stays as it is.
TEST(TypedSecrets, KeysAloneAreNoSecret) {
    for (const std::string typed : {"\n", " ", "\t", "\r\n", "\u00A0", "\u3000"}) {
        core::typed_secrets::forget_all();
        core::typed_secrets::record_typing({.text = typed, .secure = true}, true);
        EXPECT_FALSE(core::typed_secrets::remember(std::vector<std::string>{typed}));
        EXPECT_FALSE(core::typed_secrets::any());
        const std::string text = "=====\nLLM DECISION\t a\u00A0b\u3000c\r\n";
        EXPECT_EQ(core::typed_secrets::masked(text), text);
    }
    core::typed_secrets::forget_all();
}

// Texts typed one after another into secure fields are also one secret, what
// the field holds, with the forms of a single typing; a typing into another
// element between them ends that, and a typing that failed changes nothing.
TEST(TypedSecrets, TextsTypedOneAfterAnotherIntoSecureFieldsAreOneSecret) {
    struct Typed {
        std::string text;
        bool secure = true, done = true;
    };
    const struct {
        const char* name;
        std::vector<Typed> typings;
        std::string text, shown;
    } cases[] = {
        // clang-format off
        {"two parts", {{"Kq7#z"}, {"Lm2!pw"}}, "pw Kq7#zLm2!pw.", "pw [secure text, 11 chars]."},
        {"each part alone too", {{"Kq7#z"}, {"Lm2!pw"}}, "Kq7#z, Lm2!pw", "[secure text, 5 chars], [secure text, 6 chars]"},
        {"with Enter at the end", {{"Kq7#z"}, {"Lm2!pw\n"}}, "pw Kq7#zLm2!pw.", "pw [secure text, 11 chars]."},
        {"a PIN digit by digit", {{"4"}, {"8"}, {"2"}, {"1"}}, "PIN 4821.", "PIN [secure text, 4 chars]."},
        {"a card number in groups", {{"4111 "}, {"1111 "}, {"1111 "}, {"1111"}}, "card 4111111111111111",
         "card [secure text, 16 chars]"},
        {"a plain typing between", {{"Kq7#z"}, {"ann@example.test", false}, {"Lm2!pw"}}, "Kq7#zLm2!pw ann",
         "Kq7#zLm2!pw ann"},
        {"a failed typing between", {{"Kq7#z"}, {"ann@example.test", false, false}, {"Lm2!pw"}}, "pw Kq7#zLm2!pw",
         "pw [secure text, 11 chars]"},
        {"a failed secure typing, a secret still", {{"Kq7#z"}, {"Zz9!q", true, false}, {"Lm2!pw"}},
         "pw Kq7#zLm2!pw, Zz9!q", "pw [secure text, 11 chars], [secure text, 5 chars]"},
        {"keys alone between", {{"Kq7#z"}, {"\t"}, {"Lm2!pw"}}, "Kq7#z\tLm2!pw Kq7#zLm2!pw",
         "[secure text, 12 chars] Kq7#zLm2!pw"},
        // clang-format on
    };
    for (const auto& c : cases) {
        core::typed_secrets::forget_all();
        for (const auto& typed : c.typings)
            core::typed_secrets::record_typing({.text = typed.text, .secure = typed.secure}, typed.done);
        core::typed_secrets::begin_step();
        EXPECT_EQ(core::typed_secrets::masked(c.text), c.shown) << c.name;
    }
    core::typed_secrets::forget_all();
}

// A reply names what it will type before it is typed: the secrets its typings
// would make continue the run's typings so far, and are not yet remembered.
// Joined texts stop at their bounds, a long list of pairs makes no more.
TEST(TypedSecrets, TheSecretsTypingsWouldMake) {
    using core::typed_secrets::Typing;
    const auto holds = [](const std::vector<std::string>& secrets, const std::string& secret) {
        return std::ranges::find(secrets, secret) != secrets.end();
    };
    core::typed_secrets::forget_all();
    core::typed_secrets::record_typing({.text = "Kq7#z", .secure = true}, true);
    const std::vector<Typing> next{
        {.text = "Lm2!pw", .secure = true}, {.text = "ann"}, {.text = "x9", .secure = true}};
    const auto secrets = core::typed_secrets::secrets_of(next);
    EXPECT_TRUE(holds(secrets, "Kq7#zLm2!pw"));
    EXPECT_TRUE(holds(secrets, "Lm2!pw"));
    EXPECT_FALSE(holds(secrets, "ann"));
    EXPECT_FALSE(holds(secrets, "Lm2!pwx9")) << "the plain typing ended the run";
    EXPECT_EQ(core::typed_secrets::masked("Kq7#zLm2!pw"), "Kq7#zLm2!pw") << "nothing remembered yet";

    core::typed_secrets::forget_all();
    const std::vector<Typing> many(core::typed_secrets::kMostJoinedTypings + 1,
                                   {.text = "x1", .secure = true});
    const auto joined = core::typed_secrets::secrets_of(many);
    std::string pairs;
    for (std::size_t i = 0; i < core::typed_secrets::kMostJoinedTypings; ++i) pairs += "x1";
    EXPECT_TRUE(holds(joined, pairs));
    EXPECT_FALSE(holds(joined, pairs + "x1"));
    const std::string half(core::typed_secrets::kLongestJoinedBytes / 2 + 1, 'y');
    const std::vector<Typing> long_ones(2, {.text = half, .secure = true});
    EXPECT_FALSE(holds(core::typed_secrets::secrets_of(long_ones), half + half));
}

TEST(TypedSecrets, RemembersUntilForgotten) {
    core::typed_secrets::forget_all();
    EXPECT_EQ(core::typed_secrets::masked("typed Pw-5521!"), "typed Pw-5521!");
    const std::vector<std::string> secrets{"Pw-5521!"};
    EXPECT_TRUE(core::typed_secrets::remember(secrets));
    EXPECT_FALSE(core::typed_secrets::remember(secrets)) << "nothing new";
    EXPECT_EQ(core::typed_secrets::masked("typed Pw-5521!"), "typed " + kMask8);
    nlohmann::json payload = {{"explanation", "typed Pw-5521!"}, {"list", {"Pw-5521!", 3}}};
    core::typed_secrets::mask_strings(payload);
    EXPECT_EQ(payload.dump().find("Pw-5521!"), std::string::npos) << payload.dump();
    core::typed_secrets::forget_all();
    EXPECT_EQ(core::typed_secrets::masked("typed Pw-5521!"), "typed Pw-5521!");
}

}  // namespace
