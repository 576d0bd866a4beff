#include "auth/openai_codex_oauth/account_id.hpp"

#include <gtest/gtest.h>

#include "support/jwt.hpp"

namespace {

namespace oauth = auth::openai_codex_oauth;
using nlohmann::json;
using test_support::jwt_with;

TEST(AccountId, ReadFromTheAuthenticationClaim) {
    const std::string claim = "https://api.openai.com/auth";
    struct Case {
        std::string token;
        std::string outcome;  // the id, or the error
    };
    const Case cases[] = {
        {test_support::subscription_token("acct-1"), "acct-1"},
        {jwt_with({{claim, {{"chatgpt_account_id", "acct-2"}, {"chatgpt_plan_type", "plus"}}}}) + ".extra",
         "acct-2"},
        {"no-dots-at-all", "ChatGPT access token is not a valid JWT"},
        {"head.e30=.sig",
         "Could not decode ChatGPT access token payload: Invalid symbol in URL-safe Base64 text"},
        {"head.bm90IGpzb24.sig", "ChatGPT access token payload was not JSON: expected a JSON object"},
        {jwt_with({{"sub", "u"}}), "ChatGPT access token missing `" + claim + "` claim (re-sign in)"},
        {jwt_with({{claim, nullptr}}), "ChatGPT access token missing `" + claim + "` claim (re-sign in)"},
        {jwt_with({{claim, "acct"}}), "ChatGPT access token had unexpected `" + claim +
                                          "` shape: invalid type: string, expected struct JwtAuthClaim"},
        {jwt_with({{claim, {{"chatgpt_account_id", 7}}}}),
         "ChatGPT access token had unexpected `" + claim +
             "` shape: invalid type for `chatgpt_account_id`: number, expected a string"},
        {jwt_with({{claim, json::object()}}),
         "ChatGPT access token missing chatgpt_account_id; please sign in again"},
        {jwt_with({{claim, {{"chatgpt_account_id", ""}}}}),
         "ChatGPT access token missing chatgpt_account_id; please sign in again"},
    };
    for (const auto& c : cases) {
        auto id = oauth::account_id_from_token(c.token);
        EXPECT_EQ(id ? *id : id.error(), c.outcome) << c.token;
        EXPECT_EQ(oauth::decode_account_id(c.token).has_value(), id.has_value()) << c.token;
    }
}

}  // namespace
