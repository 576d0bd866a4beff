// Secrets are found however the text spells them and masked with their length;
// a short secret only where it stands on its own; never inside a mask, though a
// secret that holds or looks like one is masked whole; the time
// does not depend on the number of secrets; a stop never lets an unmasked text
// through.

#include "core/secret_mask.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <vector>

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
    Case{"one secret inside another", {"abc-defgh", "defgh-ijk"}, "abc-defgh-ijk", "[secure text, 9 chars]"},
    Case{"short alone", {"1234"}, "PIN 1234.", "PIN [secure text, 4 chars]."},
    Case{"short in a longer number", {"1234"}, "order 12345 and 912340", "order 12345 and 912340"},
    Case{"short beside letters", {"1234"}, "PIN1234 and 1234th", "PIN[secure text, 4 chars] and [secure text, 4 chars]th"},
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
// clang-format on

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
