// The cloud sign-in token is kept like a credential: in the secret store when
// one is active, the user_auth row then holding only the mask.

#include "settings/service_token.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "core/log.hpp"
#include "core/time.hpp"
#include "settings/credentials.hpp"
#include "settings_store.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_secret_store.hpp"

namespace {

using namespace settings::service_token;
using namespace std::chrono_literals;

// Two expiries an hour and a day ahead, so a later save carries a different expiry that is still
// valid.
std::string in_an_hour() { return core::time::to_rfc3339_utc(core::time::now() + 3600s); }
std::string in_a_day() { return core::time::to_rfc3339_utc(core::time::now() + 86400s); }

// No secret store at all, as when none answered at start.
using NoSecretStore = test_support::Scoped<test_support::SecretStoreSlot>;

// Adds helpers that read user_auth columns directly and that make row updates fail on demand.
class ServiceToken : public settings_test::SettingsStore {
protected:
    // The token column of the user's row, or "<no row>".
    std::string column(const std::string& user_id) {
        return first_text("SELECT auth_token FROM user_auth WHERE user_id = ?1", user_id);
    }
    std::string expiry(const std::string& user_id) {
        return first_text("SELECT token_expires_at FROM user_auth WHERE user_id = ?1", user_id);
    }
    // A BEFORE UPDATE trigger raising ABORT makes each UPDATE on user_auth fail with that message;
    // dropping it lets updates through again.
    void set_row_writes_refused(bool refused) {
        ASSERT_TRUE(state.db([&](SQLite::Database& db) {
            db.exec(refused ? "CREATE TRIGGER refuse_update BEFORE UPDATE ON user_auth"
                              " BEGIN SELECT RAISE(ABORT, 'disk is full'); END;"
                            : "DROP TRIGGER IF EXISTS refuse_update;");
        }));
    }
};

// Counts the captured log lines that start with the warning prefix.
std::size_t warnings(const test_support::LogCapture& log) {
    const auto lines = log.lines();
    return std::ranges::count_if(lines, [](const std::string& line) { return line.starts_with("warning "); });
}

TEST_F(ServiceToken, WithASecretStoreTheTokenLeavesTheDatabase) {
    test_support::ScopedSecretStore secrets;
    auto auth = save_sign_in(state, "u1", "a@example.org", "tok-1", in_an_hour());
    ASSERT_TRUE(auth) << auth.error();
    EXPECT_EQ(auth->auth_token, "tok-1");
    // The row keeps only the mask, while the token goes to the store under a name built from the
    // user id.
    EXPECT_EQ(column("u1"), settings::credentials::secret_mask);
    EXPECT_EQ(secrets->get("user_auth_token:u1").value(), "tok-1");
    EXPECT_EQ(valid_token(state, "u1").value(), "tok-1");

    // A second sign-in replaces the stored token.
    ASSERT_TRUE(save_sign_in(state, "u1", std::nullopt, "tok-2", in_an_hour()));
    EXPECT_EQ(valid_token(state, "u1").value(), "tok-2");

    // Sign-out deletes both the row and the secret.
    ASSERT_TRUE(clear_sign_in(state, "u1"));
    EXPECT_EQ(column("u1"), "<no row>");
    EXPECT_EQ(secrets->get("user_auth_token:u1").value(), std::nullopt);
    EXPECT_EQ(valid_token(state, "u1").value(), std::nullopt);
}

// With no secret store the token is kept in the row itself.
TEST_F(ServiceToken, WithoutOneTheRowKeepsIt) {
    ASSERT_TRUE(save_sign_in(state, "u1", std::nullopt, "tok-1", in_an_hour()));
    EXPECT_EQ(column("u1"), "tok-1");
    EXPECT_EQ(valid_token(state, "u1").value(), "tok-1");
    ASSERT_TRUE(clear_sign_in(state, "u1"));
    EXPECT_EQ(valid_token(state, "u1").value(), std::nullopt);
}

TEST_F(ServiceToken, AFailingStoreFailsTheSignInAndAnUnreadableTokenIsAnError) {
    test_support::ScopedSecretStore secrets;
    secrets->fail_with("keyring locked");
    auto refused = save_sign_in(state, "u1", std::nullopt, "tok", in_an_hour());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "keyring locked");
    // A refused secret write leaves no row, so the failed sign-in stores nothing.
    EXPECT_EQ(column("u1"), "<no row>");

    secrets->fail_with("");
    ASSERT_TRUE(save_sign_in(state, "u1", std::nullopt, "tok", in_an_hour()));
    // A fresh store has nothing cached for u1 and then fails, so the read must reach it.
    test_support::ScopedSecretStore unreadable;  // a store whose cache knows nothing yet
    unreadable->fail_with("keyring locked");
    // A store error comes back as an error, unlike a missing secret, which reads as signed out.
    EXPECT_EQ(valid_token(state, "u1").error(), "keyring locked") << "not the same as signed out";
}

TEST_F(ServiceToken, AMaskedRowWhoseSecretCannotBeHadCountsAsSignedOut) {
    struct Case {
        const char* what;
        bool store_at_read;  // false: no secret store answers
    };
    // Each case signs in with one store, then reads with a store that lacks the secret or with no
    // store at all.
    for (const Case& c : {Case{"the secret is missing", true}, Case{"no secret store answers", false}}) {
        test_support::ScopedSecretStore signed_in_with;
        ASSERT_TRUE(save_sign_in(state, "u1", std::nullopt, "tok-1", in_an_hour())) << c.what;
        ASSERT_EQ(column("u1"), settings::credentials::secret_mask) << c.what;

        test_support::ScopedSecretStore another;  // knows nothing of u1
        // Emplacing the slot with nullptr leaves no active store until it goes out of scope.
        std::optional<NoSecretStore> none;
        if (!c.store_at_read) none.emplace(nullptr);
        test_support::LogCapture log(core::logger_for("Vestrel::settings::service_token"));
        auto token = valid_token(state, "u1");
        ASSERT_TRUE(token) << c.what << ": " << token.error();
        EXPECT_EQ(*token, std::nullopt) << c.what << ": never a sign-in with an empty token";
        // Exactly one warning is logged for the masked row whose secret cannot be had.
        EXPECT_EQ(warnings(log), 1u) << c.what;
    }
}

TEST_F(ServiceToken, AFailedWriteKeepsTheOldTokenPairedWithItsOldExpiry) {
    struct Case {
        const char* user_id;
        bool with_store;
        bool row_fails;  // else the secret store fails after the row was written
    };
    // Each case uses its own user id, so rows left by earlier cases do not interfere; the last one
    // fails at the store after the row was written.
    const Case cases[] = {
        {"row-fails-store", true, true}, {"row-fails-no-store", false, true}, {"secret-fails", true, false}};
    for (const Case& c : cases) {
        // Only cases with a store install one; the secret-fails case always has one, so
        // dereferencing secrets there is sound.
        std::optional<test_support::ScopedSecretStore<>> secrets;
        if (c.with_store) secrets.emplace();
        const std::string first_expiry = in_an_hour();
        ASSERT_TRUE(save_sign_in(state, c.user_id, "a@example.org", "tok-1", first_expiry)) << c.user_id;

        if (c.row_fails)
            set_row_writes_refused(true);
        else
            (*secrets)->fail_with("keyring locked");
        // A second save with a new e-mail, token and a later expiry must fail as a whole.
        EXPECT_FALSE(save_sign_in(state, c.user_id, "b@example.org", "tok-2", in_a_day())) << c.user_id;
        set_row_writes_refused(false);
        if (secrets) (*secrets)->fail_with("");

        // Once the failures are lifted, the first token, its expiry and its e-mail are all still
        // in place.
        EXPECT_EQ(valid_token(state, c.user_id).value(), "tok-1") << c.user_id;
        EXPECT_EQ(expiry(c.user_id), first_expiry) << c.user_id;
        EXPECT_EQ(first_text("SELECT email FROM user_auth WHERE user_id = ?1", c.user_id), "a@example.org")
            << c.user_id;
    }
}

TEST_F(ServiceToken, SignOutRemovesTheSecretWhereverTheTokenWasKept) {
    struct Case {
        const char* what;
        bool store_at_sign_in;
        bool store_at_sign_out;
        bool removal_fails;
    };
    const Case cases[] = {
        {"store then and now", true, true, false},
        {"no store at sign-in, one at sign-out (a secret left by an earlier session)", false, true, false},
        {"a store at sign-in, none at sign-out", true, false, false},
        {"the store refuses the removal", true, true, true},
    };
    for (const Case& c : cases) {
        test_support::ScopedSecretStore secrets;
        {
            // Scoped to the block, so the store is missing only during the sign-in.
            std::optional<NoSecretStore> none;
            if (!c.store_at_sign_in) {
                // Seeds a secret under u1's name that the store-less sign-in below cannot reach.
                ASSERT_TRUE(secrets->set("user_auth_token:u1", "tok-old"));
                none.emplace(nullptr);
            }
            ASSERT_TRUE(save_sign_in(state, "u1", std::nullopt, "tok-1", in_an_hour())) << c.what;
        }
        std::optional<NoSecretStore> none;
        if (!c.store_at_sign_out) none.emplace(nullptr);
        if (c.removal_fails) secrets->fail_with("keyring locked");

        // Clearing must succeed whether the store is absent or refuses the removal.
        ASSERT_TRUE(clear_sign_in(state, "u1")) << c.what << ": signing out never depends on the store";
        EXPECT_EQ(column("u1"), "<no row>") << c.what;
        EXPECT_EQ(valid_token(state, "u1").value(), std::nullopt) << c.what;
        secrets->fail_with("");
        // The secret is checked to be gone only where a store answered the sign-out.
        if (c.store_at_sign_out && !c.removal_fails) {
            EXPECT_EQ(secrets->get("user_auth_token:u1").value(), std::nullopt) << c.what;
        }
    }
}

}  // namespace
