#include "engine/llm_providers/provider_selection.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include "configuration/database.hpp"
#include "core/time.hpp"
#include "repository/user_auth_repository.hpp"
#include "settings/access.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace sel = engine::llm_providers::provider_selection;
using sel::Provider;

class ProviderSelection : public ::testing::Test {
protected:
    void SetUp() override {
        state.set_connection(configuration::database::initialize_database(dir / "data").value());
    }
    void set(const std::string& key, const std::string& value) {
        ASSERT_TRUE(settings::access::write_setting(state, key, value));
    }
    void sign_in(const std::string& user_id, std::chrono::seconds valid_for) {
        const auto expiry = core::time::to_rfc3339_utc(core::time::now() + valid_for);
        ASSERT_TRUE(state.db([&](SQLite::Database& db) {
            return repository::user_auth_repository::create_or_update_user_auth(db, user_id, std::nullopt,
                                                                                "svc-token", expiry);
        }));
    }

    test_support::TempDir dir;
    configuration::state::AppState state;
};

TEST_F(ProviderSelection, ChoiceAndCredential) {
    set("api_key_claude", "ck");
    set("api_key_claude_oauth", "sk-ant-oat01-x");
    set("api_key_open_ai", "ok");
    set("api_key_grok", "gk");
    set("api_key_gemini", "mk");
    struct Case {
        std::string choice;
        Provider provider;
        std::string credential;
    };
    const Case cases[] = {
        {"claude", Provider::Claude, "ck"},        {"Claude", Provider::Claude, "ck"},
        {"", Provider::Claude, "ck"},              {"something", Provider::Claude, "ck"},
        {"claude-subscription", Provider::Claude, "sk-ant-oat01-x"},
        {"openai", Provider::OpenAI, "ok"},        {"grok", Provider::Grok, "gk"},
        {"gemini", Provider::Gemini, "mk"},
    };
    for (const auto& c : cases) {
        set("api_choice", c.choice);
        auto access = sel::resolve_model_access(state);
        ASSERT_TRUE(access.has_value()) << c.choice << ": " << access.error();
        EXPECT_EQ(access->provider, c.provider) << c.choice;
        EXPECT_EQ(access->credential, c.credential) << c.choice;
    }
}

TEST_F(ProviderSelection, MissingCredentialTexts) {
    struct Case {
        std::string choice;
        std::string error;
    };
    const Case cases[] = {
        {"claude", "Claude API key is not configured"},
        {"claude-subscription",
         "Claude OAuth token is not configured. Run `claude setup-token` and paste the token in Settings."},
        {"openai", "OpenAI API key is not configured"},
        {"grok", "Grok API key is not configured"},
        {"gemini", "Gemini API key is not configured"},
        {"proxy", "User not authenticated - please login first"},
    };
    for (const auto& c : cases) {
        set("api_choice", c.choice);
        auto access = sel::resolve_model_access(state);
        ASSERT_FALSE(access.has_value()) << c.choice;
        EXPECT_EQ(access.error(), c.error);
    }
    auto planner = sel::resolve_model_access(
        state, {.not_signed_in_text = "User not authenticated - please login first for proxy mode"});
    EXPECT_EQ(planner.error(), "User not authenticated - please login first for proxy mode");
}

TEST_F(ProviderSelection, ACredentialOfWhiteSpaceIsNotConfigured) {
    const std::pair<const char*, const char*> keyed[] = {
        {"claude", "api_key_claude"},  {"claude-subscription", "api_key_claude_oauth"},
        {"openai", "api_key_open_ai"}, {"grok", "api_key_grok"},
        {"gemini", "api_key_gemini"},
    };
    for (const auto& [choice, key] : keyed) {
        set("api_choice", choice);
        for (const char* blank : {" ", "\r\n\t", "\u00a0", "\u3000 \u2028"}) {
            set(key, blank);
            auto access = sel::resolve_model_access(state);
            ASSERT_FALSE(access.has_value()) << choice;
            set(key, "");
            EXPECT_EQ(access.error(), sel::resolve_model_access(state).error()) << choice;
        }
    }
}

TEST_F(ProviderSelection, ACallerLimitsTheServicesItOffers) {
    set("api_key_claude", "ck");
    set("api_key_claude_oauth", "sk-ant-oat01-x");
    set("api_key_gemini", "mk");
    struct Case {
        std::string choice;
        const sel::ProviderLimits* limits;
        core::Result<std::pair<Provider, std::string>> access;
    };
    const Case cases[] = {
        {"gemini", &sel::kIntakeAndContinuationLimits, std::pair{Provider::Claude, std::string("ck")}},
        {"claude-subscription", &sel::kIntakeAndContinuationLimits,
         std::pair{Provider::Claude, std::string("sk-ant-oat01-x")}},
        {"gemini", &sel::kDiscordBotLimits, std::pair{Provider::Gemini, std::string("mk")}},
        {"proxy", &sel::kDiscordBotLimits, core::fail("The proxy model service is not used here")},
        {"proxy", &sel::kIntakeAndContinuationLimits, core::fail(std::string(sel::kUserNotAuthenticated))},
    };
    for (const auto& c : cases) {
        set("api_choice", c.choice);
        auto access = sel::resolve_model_access(state, {.limits = *c.limits});
        if (!c.access) {
            EXPECT_EQ(access.error(), c.access.error()) << c.choice;
            continue;
        }
        ASSERT_TRUE(access.has_value()) << c.choice << ": " << access.error();
        EXPECT_EQ(std::pair(access->provider, access->credential), *c.access) << c.choice;
    }
}

TEST_F(ProviderSelection, CallersChooseTheirOwnWay) {
    set("api_choice", "grok");
    set("api_key_claude", "ck");
    set("api_key_open_ai", "ok");
    set("api_key_gemini", "mk");

    auto chosen = sel::resolve_model_access(state, {.api_choice = "openai"});
    ASSERT_TRUE(chosen.has_value()) << chosen.error();
    EXPECT_EQ(chosen->provider, Provider::OpenAI);
    EXPECT_EQ(chosen->credential, "ok");

    for (const bool stored : {false, true}) {
        auto codex = sel::resolve_model_access(
            state, {.api_choice = "openai-codex",
                    .subscription_error_prefix = "ChatGPT subscription not signed in: ",
                    .stored_subscription_token = stored});
        ASSERT_FALSE(codex.has_value());
        EXPECT_TRUE(codex.error().starts_with("ChatGPT subscription not signed in: Not signed in to ChatGPT"))
            << codex.error();
    }

    for (const auto* known : {"claude", "claude-subscription", "openai", "openai-codex", "grok", "gemini", "proxy"})
        EXPECT_TRUE(sel::is_known_choice(known)) << known;
    for (const auto* unknown : {"", "Claude", "claude ", "anthropic"}) EXPECT_FALSE(sel::is_known_choice(unknown));
}

TEST_F(ProviderSelection, ProxyNeedsAnUnexpiredServiceToken) {
    set("api_choice", "proxy");
    set("user_id", "u1");
    EXPECT_EQ(sel::resolve_model_access(state).error(), "Authentication expired - please login again");

    sign_in("u1", std::chrono::seconds(-5));
    EXPECT_EQ(sel::resolve_model_access(state).error(), "Authentication expired - please login again");

    sign_in("u1", std::chrono::seconds(3600));
    auto access = sel::resolve_model_access(state);
    ASSERT_TRUE(access.has_value()) << access.error();
    EXPECT_EQ(access->provider, Provider::Proxy);
    EXPECT_EQ(access->credential, "svc-token");
    EXPECT_FALSE(access->pro_model);

    for (const auto& [stored, pro] : {std::pair{"true", true}, {"TRUE", false}, {"false", false}}) {
        set("use_pro_model", stored);
        EXPECT_EQ(sel::resolve_model_access(state)->pro_model, pro) << stored;
    }
}

}  // namespace
