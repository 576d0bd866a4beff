/*
 * Exercises the user_auth repository directly on a test database: an upsert keyed by user id, a
 * lookup of a token that has not yet expired, and removal of a user's row. The fixture owns one
 * TestDatabase whose connection every call in a test shares, so a row written by one call is seen
 * by the next. Expiry strings are built relative to the current time, so the validity checks do
 * not depend on when the suite runs.
 */
#include "repository/user_auth_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <optional>

#include "core/time.hpp"
#include "support/test_database.hpp"

namespace {

namespace user_auth = repository::user_auth_repository;
using namespace std::chrono_literals;

// Turns an offset from now into an RFC 3339 UTC string; a negative offset such as -1s gives a time
// just passed.
std::string in_utc(std::chrono::seconds from_now) { return core::time::to_rfc3339_utc(core::time::now() + from_now); }

// Reads the raw auth_token column straight from the table, past the repository, to show what was
// actually stored.
std::string stored_column(SQLite::Database& db, const std::string& user_id) {
    return db.execAndGet("SELECT auth_token FROM user_auth WHERE user_id = '" + user_id + "'").getString();
}

class UserAuth : public ::testing::Test {
protected:
    SQLite::Database& db() { return store.db(); }

    test_support::TestDatabase store;
};

TEST_F(UserAuth, SecondSignInUpdatesTheOneRow) {
    // value() requires success; on the first insert created_at and updated_at are equal.
    auto first = user_auth::create_or_update_user_auth(db(), "u1", "a@example.org", "tok-1", in_utc(3600s)).value();
    EXPECT_EQ(first.created_at, first.updated_at);
    EXPECT_EQ(first.auth_token, "tok-1");

    // The same user id again updates the row in place, keeping id and created_at, and a nullopt
    // e-mail overwrites the stored one.
    auto second = user_auth::create_or_update_user_auth(db(), "u1", std::nullopt, "tok-2", in_utc(7200s)).value();
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(second.created_at, first.created_at);
    EXPECT_EQ(second.auth_token, "tok-2");
    EXPECT_FALSE(second.email.has_value()) << "an absent e-mail clears the stored one";
    // The count proves the upsert did not add a second row.
    EXPECT_EQ(db().execAndGet("SELECT COUNT(*) FROM user_auth").getInt(), 1);
    EXPECT_EQ(stored_column(db(), "u1"), "tok-2");
}

TEST_F(UserAuth, OnlyAnUnexpiredTokenIsValid) {
    struct Case {
        std::string expiry;
        bool valid;
    };
    // Every case rewrites the same row, so only the expiry varies; strings that do not parse count
    // as not valid, the empty one included.
    const Case cases[] = {
        {in_utc(3600s), true},
        {in_utc(-1s), false},
        {"2999-01-01T00:00:00Z", true},        // another form of a later time
        {"2999-01-01 00:00:00", true},          // SQLite's text form
        {"2000-01-01T10:00:00+09:00", false},
        {"not a time", false},
        {"", false},
    };
    for (const auto& c : cases) {
        user_auth::create_or_update_user_auth(db(), "u1", std::nullopt, "tok", c.expiry).value();
        auto token = user_auth::get_valid_auth_token(db(), "u1").value();
        EXPECT_EQ(token.has_value(), c.valid) << c.expiry;
        if (c.valid) {
            EXPECT_EQ(*token, "tok");
        }
    }
    // An unknown user gives success with no token, not an error.
    EXPECT_FALSE(user_auth::get_valid_auth_token(db(), "nobody").value().has_value());
    // A current expiry with an empty token must still read as no token.
    user_auth::create_or_update_user_auth(db(), "u1", std::nullopt, "", in_utc(3600s)).value();
    EXPECT_FALSE(user_auth::get_valid_auth_token(db(), "u1").value().has_value())
        << "an empty token is no sign-in";
}

TEST_F(UserAuth, ClearingRemovesTheRow) {
    user_auth::create_or_update_user_auth(db(), "u1", std::nullopt, "tok", in_utc(3600s)).value();
    ASSERT_TRUE(user_auth::clear_user_auth(db(), "u1"));
    EXPECT_FALSE(user_auth::get_user_auth_by_user_id(db(), "u1").value().has_value());
    EXPECT_TRUE(user_auth::clear_user_auth(db(), "u1")) << "clearing a user without a row succeeds";
}

}  // namespace
