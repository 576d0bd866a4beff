// Secrets are found however the text spells them and masked with their length;
// a short secret only where it stands on its own; never inside a mask, though a
// secret that holds or looks like one is masked whole; a piece a cut left is
// masked beside the cut; the time does not depend on the number of secrets; a
// stop never lets an unmasked text through.

#include "core/secret_mask.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <random>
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

// A cut leaves a piece of a secret where no whole secret is found: at the
// text's ends and beside the markers cuts write it is masked with its length;
// elsewhere the same bytes are ordinary text.
const std::vector<std::string> kTyped{"HsT4kP9wQ2xZ7mR3vB8n"};
INSTANTIATE_TEST_SUITE_P(Pieces, SecretMaskCases, ::testing::Values(
    Case{"ending the text", kTyped, "out: yyyyHsT4kP9wQ2xZ", "out: yyyy[secure text, 12 chars]"},
    Case{"starting the text", kTyped, "7mR3vB8n tail", "[secure text, 8 chars] tail"},
    Case{"the whole text", kTyped, "4kP9wQ2xZ7", "[secure text, 10 chars]"},
    Case{"before a history cut", kTyped, "yyyyHsT4kP9wQ2xZ\xE2\x80\xA6 [+8 chars trimmed; use it]",
         "yyyy[secure text, 12 chars]\xE2\x80\xA6 [+8 chars trimmed; use it]"},
    Case{"before an echo cut", kTyped, "said HsT4kP9wQ2... [900 bytes in all]",
         "said [secure text, 10 chars]... [900 bytes in all]"},
    Case{"after a cut", kTyped, "kept...Q2xZ7mR3vB8n more", "kept...[secure text, 12 chars] more"},
    Case{"after an ellipsis", kTyped, "\xE2\x80\xA6P9wQ2xZ7m and", "\xE2\x80\xA6[secure text, 9 chars] and"},
    Case{"before a trim note", kTyped, "x HsT4kP9wQ2[+10 chars trimmed]", "x [secure text, 10 chars][+10 chars trimmed]"},
    Case{"escaped before a cut", kTyped, R"("yy\u0048sT4kP9wQ2...")", "\"yy[secure text, 10 chars]...\""},
    Case{"seven bytes at the end", kTyped, "ends HsT4kP9", "ends HsT4kP9"},
    Case{"inside the text", kTyped, "a HsT4kP9wQ2xZ b", "a HsT4kP9wQ2xZ b"},
    Case{"a space from the cut", kTyped, "a HsT4kP9wQ2xZ ...", "a HsT4kP9wQ2xZ ..."},
    Case{"a word of a secret elsewhere", {"password123"}, "the password field... and password: x",
         "the password field... and password: x"},
    Case{"a word of a secret at a cut", {"password123"}, "type the password...", "type the [secure text, 8 chars]..."},
    Case{"a short secret leaves no piece", {"Pw-7781"}, "typed Pw-7...", "typed Pw-7..."}));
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

// Random texts holding pieces of secrets, cut at random points with the
// markers the program writes: no piece of kPieceBytes or more survives at an
// end or beside a marker, and a text holding no piece comes back unchanged.
// Secrets and the text around them share no byte, so every run of secret bytes
// is a piece the text was built with.
class RandomCuts {
public:
    explicit RandomCuts(unsigned seed) : random_(seed) {}

    std::string secret() { return drawn("ABCDEFGHJKLMNPQRSTUVWXYZ0123456789", number(8, 24)); }
    std::string filler() { return drawn("abcdefghijklmnopqrstuvwxyz ,;:", number(0, 12)); }
    std::string piece_of(const std::string& secret) {
        const auto length = number(1, secret.size());
        return secret.substr(number(0, secret.size() - length), length);
    }
    std::string marker() {
        static const std::string kMarkers[] = {"\xE2\x80\xA6", "...", "[+12 chars trimmed; more]", " "};
        return kMarkers[number(0, std::size(kMarkers) - 1)];
    }
    // The text cut somewhere and marked as one of the program's cuts marks it.
    std::string cut(const std::string& text) {
        const auto at = number(0, text.size());
        return text.substr(0, at) + (number(0, 1) ? marker() : "");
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

// Whether a run of kPieceBytes bytes of a secret ends at `end` (or starts at
// `begin`) in `text`.
bool piece_at(const std::string& text, std::size_t begin, const std::vector<std::string>& secrets) {
    if (begin + core::kPieceBytes > text.size()) return false;
    const auto run = text.substr(begin, core::kPieceBytes);
    return std::ranges::any_of(secrets,
                               [&](const auto& secret) { return secret.find(run) != std::string::npos; });
}

std::vector<std::string> pieces_left_at_edges(const std::string& text,
                                              const std::vector<std::string>& secrets) {
    std::vector<std::size_t> edges{0, text.size()};
    for (const std::string_view marker : {"\xE2\x80\xA6", "...", "[+12 chars trimmed"})
        for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1))
            edges.insert(edges.end(), {at, at + marker.size()});
    std::vector<std::string> left;
    for (const auto edge : edges) {
        if (edge >= core::kPieceBytes && piece_at(text, edge - core::kPieceBytes, secrets))
            left.push_back(text.substr(edge - core::kPieceBytes, core::kPieceBytes));
        if (piece_at(text, edge, secrets)) left.push_back(text.substr(edge, core::kPieceBytes));
    }
    return left;
}

TEST(SecretMask, NoPieceSurvivesARandomCut) {
    RandomCuts random(20'260'115);
    for (int round = 0; round < 2'000; ++round) {
        const std::vector<std::string> secrets{random.secret(), random.secret(), random.secret()};
        const core::SecretMask mask(secrets);
        std::string text, plain;
        for (auto parts = random.number(1, 6); parts-- > 0;) {
            const auto filler = random.filler();
            text += filler + random.piece_of(secrets[random.number(0, 2)]) + random.marker();
            plain += filler + random.marker();
        }
        const auto cut = random.cut(text);
        const auto shown = mask.masked(cut);
        EXPECT_EQ(pieces_left_at_edges(shown, secrets), std::vector<std::string>{})
            << cut << "\n -> " << shown;
        const auto cut_plain = random.cut(plain);
        EXPECT_EQ(mask.masked(cut_plain), cut_plain);
    }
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
