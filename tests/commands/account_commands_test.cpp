// Sign-in to the maker's service and the usage the page shows, on a real
// database with the in-memory secret store.

#include <gtest/gtest.h>

#include "core/log.hpp"
#include "core/time.hpp"
#include "repository/automation_repository.hpp"
#include "repository/usage_session_repository.hpp"
#include "core/base64url.hpp"
#include "support/identity_token_signer.hpp"
#include "support/log_capture.hpp"
#include "support/mock_http_server.hpp"
#include "support/scoped_env.hpp"
#include "support/manual_clock.hpp"
#include "support/scoped_secret_store.hpp"
#include "support/temp_dir.hpp"
#include "test_app.hpp"

namespace {

using nlohmann::json;

std::chrono::system_clock::time_point utc(const char* rfc3339) { return core::time::parse(rfc3339).value(); }

class AccountCommands : public ::testing::Test {
protected:
    json call_ok(const std::string& name, const std::string& payload = "{}") {
        const auto answer = app.call(name, payload);
        EXPECT_TRUE(answer.ok) << name << ": " << answer.text;
        return answer.ok ? json::parse(answer.text) : json();
    }
    std::string sign_in(const std::string& email, const std::string& token) {
        return json{{"email", email}, {"password", token}}.dump();
    }

    test_support::TempDir dir;
    test_support::ScopedSecretStore<> secrets;
    test_support::ScopedManualClock clock;
    commands_test::TestApp app{dir / "data"};
};

TEST_F(AccountCommands, SigningInKeepsTheTokenOutOfTheLogAndThePage) {
    const std::string token = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1MSJ9.c2lnbmF0dXJlLWJ5dGVz";
    test_support::LogCapture log(core::logger_for("Vestrel"));
    clock->set_now(utc("2026-03-01T10:00:00Z"));
    const auto first = call_ok("authenticate_user", sign_in("Ann.Lee@example.com", token));
    EXPECT_EQ(first, json({{"userId", "user_Ann_Lee_example_com"},
                           {"email", "Ann.Lee@example.com"},
                           {"authToken", "••••••••"},
                           {"expiresAt", "2026-03-31T10:00:00.000000+00:00"}}));
    for (const auto& line : log.lines())
        for (std::size_t at = 0; at + 8 <= token.size(); at += 8)
            EXPECT_EQ(line.find(token.substr(at, 8)), std::string::npos) << line;
    EXPECT_TRUE(log.contains("Storing JWT token for user Ann.Lee@example.com: " + std::to_string(token.size()) +
                             " bytes"));

    clock->set_now(utc("2026-03-05T10:00:00Z"));
    const auto second = call_ok("authenticate_user", sign_in("Ann.Lee@example.com", "second-token"));
    EXPECT_EQ(second["expiresAt"], "2026-04-04T10:00:00.000000+00:00");
    EXPECT_EQ(call_ok("get_current_user"), second);
    const auto created = app.state.db([](SQLite::Database& db) {
        return db.execAndGet("SELECT created_at || '|' || COUNT(*) FROM user_auth").getString();
    });
    EXPECT_EQ(created.value(), "2026-03-01T10:00:00.000000+00:00|1") << "one row, first sign-in's created_at";
    EXPECT_EQ(secrets->get("user_auth_token:user_Ann_Lee_example_com").value(), "second-token");
}

TEST_F(AccountCommands, WithAnAccountServiceOnlyAVerifiedIdentityIsStored) {
    test_support::MockHttpServer emulator;
    emulator.on("POST", "/lookup", test_support::MockResponse::json(200, R"({"users": [{"localId": "u1"}]})"));
    test_support::ScopedEnv env{{"VESTREL_AUTH_EMULATOR_URL", emulator.base_url()},
                                {"VESTREL_AUTH_LOOKUP_URL", emulator.base_url() + "/lookup"},
                                {"VESTREL_AUTH_CONFIG", R"({"apiKey": "k", "projectId": "proj"})"},
                                {"VESTREL_AUTH_ISSUER", "https://issuer.example.com"}};
    clock->set_now(utc("2026-03-01T10:00:00Z"));
    const auto unsigned_token = [&](const std::string& email) {
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             utc("2026-03-01T10:00:00Z").time_since_epoch()).count();
        const json claims = {{"aud", "proj"}, {"iss", "https://issuer.example.com/proj"}, {"sub", "u1"},
                             {"email", email}, {"iat", now}, {"exp", now + 3600}};
        return core::base64url::encode(R"({"alg":"none"})") + "." + core::base64url::encode(claims.dump()) + ".";
    };
    const struct {
        const char* name;
        json args;
        std::string failure;  // empty: stored
    } cases[] = {
        {"no identity token", {{"email", "ada@example.com"}, {"password", "svc"}},
         "Sign-in refused: the identity token is missing"},
        {"another address's token",
         {{"email", "ada@example.com"}, {"password", "svc"}, {"idToken", unsigned_token("eve@example.com")}},
         "Sign-in refused: The token belongs to another e-mail address"},
        {"a verified token",
         {{"email", "ada@example.com"}, {"password", "svc"}, {"idToken", unsigned_token("ada@example.com")}}, ""},
    };
    for (const auto& c : cases) {
        const auto answer = app.call("authenticate_user", c.args.dump());
        EXPECT_EQ(answer.ok ? std::string() : answer.text, c.failure) << c.name;
        EXPECT_EQ(call_ok("get_current_user") == json(nullptr), !c.failure.empty()) << c.name;
    }
}

TEST_F(AccountCommands, ARelayedCommandsTokenMustBeTheServicesOwnForThatUser) {
    test_support::IdentityTokenSigner service;
    test_support::IdentityTokenSigner forger;
    test_support::MockHttpServer certificates;
    certificates.on("GET", "/certs", test_support::MockResponse::json(200, json{{"k1", service.certificate()}}.dump()));
    test_support::ScopedEnv env{{"VESTREL_AUTH_EMULATOR_URL", std::nullopt},
                                {"VESTREL_AUTH_CONFIG", R"({"apiKey": "k", "projectId": "proj"})"},
                                {"VESTREL_AUTH_ISSUER", "https://issuer.example.com"},
                                {"VESTREL_AUTH_CERTS_URL", certificates.base_url() + "/certs"}};
    clock->set_now(utc("2026-03-01T10:00:00Z"));
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         utc("2026-03-01T10:00:00Z").time_since_epoch()).count();
    const json claims = {{"aud", "proj"}, {"iss", "https://issuer.example.com/proj"}, {"sub", "uid-1"},
                         {"email", "web-user@example.com"}, {"iat", now}, {"exp", now + 3600}};
    json other_user = claims;
    other_user["sub"] = "uid-2";
    const json k1 = {{"alg", "RS256"}, {"kid", "k1"}};
    const struct {
        const char* name;
        std::string token;
        std::string failure;  // empty: accepted
    } cases[] = {
        {"the service's token, whatever its address", service.token(k1, claims), ""},
        {"another user's token", service.token(k1, other_user), "The token belongs to another user"},
        {"a forged signature", forger.token(k1, claims), "The token's signature is not valid"},
        {"an unsigned token", test_support::unsigned_identity_token(claims),
         "An unsigned identity token is accepted only by an emulator"},
    };
    for (const auto& c : cases) {
        const auto answer = app.call("verify_identity_token", json{{"idToken", c.token}, {"uid", "uid-1"}}.dump());
        EXPECT_EQ(answer.ok ? std::string() : answer.text, c.failure) << c.name;
    }

    env.set("VESTREL_AUTH_ISSUER", std::nullopt);
    const auto unconfigured = app.call("verify_identity_token", json{{"idToken", service.token(k1, claims)}, {"uid", "uid-1"}}.dump());
    EXPECT_FALSE(unconfigured.ok) << "no account service: no command is taken";
}

TEST_F(AccountCommands, SigningOutLeavesNobody) {
    EXPECT_EQ(call_ok("get_current_user"), json(nullptr));
    EXPECT_EQ(call_ok("logout_user"), json(nullptr)) << "nobody signed in: nothing to do";

    call_ok("authenticate_user", sign_in("", "t0ken"));
    EXPECT_EQ(call_ok("get_current_user")["userId"], "user_");
    EXPECT_EQ(call_ok("logout_user"), json(nullptr));
    EXPECT_EQ(call_ok("get_current_user"), json(nullptr));
    EXPECT_FALSE(secrets->get("user_auth_token:user_").value());
}

class UsageCommands : public AccountCommands {
protected:
    std::int64_t automation(const std::string& name) {
        return app.state
            .db([&](SQLite::Database& db) {
                return repository::automation_repository::save_automation(db, name, "objective", "", "");
            })
            .value();
    }
    void session(const std::string& user, std::int64_t automation_id, const std::string& started_at,
                 int billed_minutes) {
        app.state
            .db([&](SQLite::Database& db) {
                const auto id =
                    repository::usage_session_repository::create_usage_session(db, user, automation_id).value();
                SQLite::Statement update(db,
                                         "UPDATE usage_sessions SET started_at = ?, billed_minutes = ?, "
                                         "total_input_tokens = 100, api_calls = 2 WHERE id = ?");
                update.bind(1, started_at);
                update.bind(2, billed_minutes);
                update.bind(3, id);
                update.exec();
            })
            .value();
    }
};

TEST_F(UsageCommands, ThisMonthBeginsAtMidnightUtcOnTheFirst) {
    call_ok("authenticate_user", sign_in("a@b.c", "t"));
    const auto id = automation("Mail");
    clock->set_now(utc("2026-12-01T00:30:00Z"));
    session("user_a_b_c", id, "2026-11-30T23:59:59.999000+00:00", 1);
    session("user_a_b_c", id, "2026-12-01T00:00:00.000000+00:00", 2);
    // Stored with an offset: 23:30 at -01:00 is 00:30 UTC on the first.
    session("user_a_b_c", id, "2026-11-30T23:30:00-01:00", 4);
    // 00:30 at +02:00 is still November in UTC.
    session("user_a_b_c", id, "2026-12-01T00:30:00+02:00", 8);
    session("someone_else", id, "2026-12-01T00:10:00.000000+00:00", 16);

    const auto stats = call_ok("get_usage_stats");
    EXPECT_EQ(stats["totalMinutes"], 15);
    EXPECT_EQ(stats["sessionsCount"], 4);
    EXPECT_EQ(stats["currentMonthMinutes"], 6);
    EXPECT_EQ(stats["currentMonthInputTokens"], 200);
    EXPECT_EQ(stats["totalInputTokens"], 400);
    EXPECT_EQ(stats["totalApiCalls"], 8);
    EXPECT_EQ(stats.size(), 12u);

    clock->set_now(utc("2026-11-30T23:59:59Z"));
    EXPECT_EQ(call_ok("get_usage_stats")["currentMonthMinutes"], 15) << "in November every session counts";
}

TEST_F(UsageCommands, HistoryNamesTheAutomationOrUnknown) {
    call_ok("authenticate_user", sign_in("a@b.c", "t"));
    const auto kept = automation("Kept");
    const auto deleted = automation("Deleted");
    session("user_a_b_c", kept, "2026-01-01T00:00:00.000000+00:00", 1);
    session("user_a_b_c", deleted, "2026-01-02T00:00:00.000000+00:00", 1);
    // A row from a database written without foreign keys outlives its automation.
    app.exec("PRAGMA foreign_keys = OFF; DELETE FROM automations WHERE id = " + std::to_string(deleted) +
             "; PRAGMA foreign_keys = ON");

    const auto history = call_ok("get_usage_history", R"({"limit": 10})");
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0]["automationName"], "Unknown");
    EXPECT_EQ(history[1]["automationName"], "Kept");
    EXPECT_EQ(history[1]["endedAt"], json(nullptr));
    EXPECT_EQ(history[1]["totalInputTokens"], 100);
    EXPECT_EQ(call_ok("get_usage_history", R"({"limit": 0})"), json::array());
    EXPECT_EQ(call_ok("get_usage_history", R"({"limit": -1})").size(), 2u);
}

TEST_F(UsageCommands, TheStandaloneTallyStartsAtZero) {
    EXPECT_EQ(call_ok("get_standalone_tally"),
              json({{"inputTokens", 0},
                    {"outputTokens", 0},
                    {"cacheReadTokens", 0},
                    {"cacheCreationTokens", 0},
                    {"calls", 0},
                    {"lastProvider", ""}}));
}

}  // namespace
