#include "auth/openai_codex_oauth/pkce.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace oauth = auth::openai_codex_oauth;

bool url_safe(const std::string& text) {
    return std::ranges::all_of(
        text, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; });
}

TEST(Pkce, VerifierChallengeAndStateHaveTheirForms) {
    const auto pkce = oauth::generate_pkce().value();
    EXPECT_EQ(pkce.verifier.size(), 86u);
    EXPECT_TRUE(url_safe(pkce.verifier)) << pkce.verifier;
    EXPECT_EQ(pkce.challenge.size(), 43u);
    EXPECT_EQ(pkce.challenge, oauth::code_challenge(pkce.verifier));
    EXPECT_NE(oauth::generate_pkce()->verifier, pkce.verifier);

    const auto state = oauth::random_state().value();
    EXPECT_EQ(state.size(), 32u);
    EXPECT_TRUE(std::ranges::all_of(state, [](char c) { return std::isdigit(c) || (c >= 'a' && c <= 'f'); }))
        << state;
    EXPECT_NE(oauth::random_state().value(), state);
}

TEST(Pkce, ChallengeIsTheS256OfTheVerifier) {
    // The example of RFC 7636, appendix B.
    EXPECT_EQ(oauth::code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, AuthorizationAddressIsFullyEncoded) {
    EXPECT_EQ(oauth::build_authorize_url("https://auth.example", "CHAL-lenge_1",
                                         "0123456789abcdef0123456789abcdef"),
              "https://auth.example/oauth/authorize?response_type=code&client_id=app_Qt4wLp9Rz2NcVb6Hs8YdKfJm"
              "&redirect_uri=http%3A%2F%2Flocalhost%3A1455%2Fauth%2Fcallback"
              "&scope=openid%20profile%20email%20offline_access&code_challenge=CHAL-lenge_1"
              "&code_challenge_method=S256&state=0123456789abcdef0123456789abcdef"
              "&id_token_add_organizations=true&codex_cli_simplified_flow=true&originator=vestrel");
}

}  // namespace
