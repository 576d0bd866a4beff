// Intake answers: stored as answered questions, then folded into the
// automation's description by the model.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/time.hpp"
#include "repository/automation_repository.hpp"
#include "support/mock_claude.hpp"
#include "support/temp_dir.hpp"
#include "test_app.hpp"

namespace {

using nlohmann::json;

// Drives save_intake_answers on a test app whose model replies are scripted by a mock, against one
// automation created in SetUp with an objective and a starting description. Saving stores each
// question and answer pair as a clarification row. When an automation id is given, the command
// then asks the model to rewrite the description and stores the trimmed reply. The tests check the
// prompt built from the objective, the description and the numbered pairs, and the stored rows.
// They also check that a missing key, a blank reply or a server failure leaves the description
// unchanged.
const json kPairs = json::array(
    {json::array({"Which folder?", "~/Reports"}), json::array({"Who gets it?", "team@example.com"})});

class IntakeAnswers : public testing::Test {
protected:
    // choose_claude points the app at the mocked client before any call. The automation is saved
    // and given its description inside one database callback, and the id is taken from that
    // callback's result.
    void SetUp() override {
        app.choose_claude();
        id =
            app.state
                .db([](SQLite::Database& db) -> core::Result<std::int64_t> {
                    const auto id = TRY(repository::automation_repository::save_automation(
                        db, "Weekly", "Send the weekly report", "", "{}"));
                    TRY(repository::automation_repository::update_nl_description(db, id, "1. Send [report]"));
                    return id;
                })
                .value();
    }
    void set(const std::string& key, const std::string& value) { app.set(key, value); }
    commands_test::Answer save(const json& args) { return app.call("save_intake_answers", args.dump()); }
    // Reads back through the command, not the database. On a failed call it records the failure
    // and returns JSON null, whose size() is 0, so callers can still check sizes.
    json clarifications(std::int64_t automation_id) {
        auto answer = app.call("get_automation_clarifications", json{{"automationId", automation_id}}.dump());
        EXPECT_TRUE(answer.ok) << answer.text;
        return json::parse(answer.ok ? answer.text : "null");
    }
    // The first value() unwraps the database result and the second the optional automation; a null
    // description reads as the text NULL.
    std::string description() {
        return app.state
            .db([&](SQLite::Database& db) {
                return repository::automation_repository::get_automation_by_id(db, id);
            })
            .value()
            .value()
            .nl_description.value_or("NULL");
    }
    // Counts every clarification row, whichever automation it belongs to.
    std::int64_t stored_rows() {
        return app.state
            .db([](SQLite::Database& db) {
                return db.execAndGet("SELECT COUNT(*) FROM pending_clarifications").getInt64();
            })
            .value();
    }

    test_support::TempDir dir;
    commands_test::TestApp app{dir / "data"};
    test_support::MockClaude claude;
    std::int64_t id = 0;
};

TEST_F(IntakeAnswers, AnswersFoldIntoTheDescription) {
    // The reply is padded with spaces and blank lines to show that the stored description is
    // trimmed.
    claude.reply({"\n 1. Send the report to team@example.com \n\n"});
    auto answer = save({{"automationId", id}, {"qaPairs", kPairs}});
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(description(), "1. Send the report to team@example.com");

    const auto asked = claude.asked().at(0);
    EXPECT_EQ(asked.max_tokens, 1000);
    EXPECT_TRUE(asked.system.starts_with("You are an expert at refining automation instructions."));
    EXPECT_TRUE(asked.user.starts_with("## Automation Enhancement Task\n\n"));
    // Each pair is numbered from 1 with its answer on an indented line, and the pairs block ends
    // with blank lines before the task section.
    EXPECT_NE(asked.user.find(
                  "**Objective**: Send the weekly report\n\n**Current Description**:\n1. Send [report]\n\n"
                  "**Clarification Q&A**:\n1. Q: Which folder?\n   A: ~/Reports\n\n2. Q: Who gets it?\n"
                  "   A: team@example.com\n\n\n**Task**:"),
              std::string::npos);
    EXPECT_TRUE(asked.user.ends_with("Do not include any explanations or commentary."));

    const auto listed = clarifications(id);
    ASSERT_EQ(listed.size(), 2U);
    EXPECT_EQ(listed[0]["question"], "Which folder?");
    EXPECT_EQ(listed[0]["answer"], "~/Reports");
    EXPECT_EQ(listed[0]["status"], "answered");
    EXPECT_FALSE(listed[0]["answered_at"].is_null());

    const auto updated = app.state
                             .db([&](SQLite::Database& db) {
                                 return repository::automation_repository::get_automation_by_id(db, id);
                             })
                             .value()
                             ->updated_at;
    // Parsing updated_at and rendering it again in local RFC 3339 form must give the same text, so
    // the timestamp is stored in exactly that form.
    EXPECT_EQ(updated, core::time::to_rfc3339_local(core::time::parse(updated).value())) << "one local form";
}

// Leaving out automationId and sending null both just store the two rows. No model call is made,
// and nothing is linked to the test automation.
TEST_F(IntakeAnswers, WithoutAnAutomationOnlyTheAnswersAreStored) {
    ASSERT_TRUE(save({{"qaPairs", kPairs}}).ok);
    ASSERT_TRUE(save({{"automationId", nullptr}, {"qaPairs", kPairs}}).ok);
    EXPECT_EQ(stored_rows(), 4);
    EXPECT_EQ(claude.request_count(), 0U);
    EXPECT_TRUE(clarifications(id).empty());

    // An unknown automation fails the call, yet its two rows were already stored under that id.
    auto answer = save({{"automationId", 999}, {"qaPairs", kPairs}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, "Automation not found");
    EXPECT_EQ(clarifications(999).size(), 2U);
}

// With gemini chosen and the other client's key empty, the call fails as an unconfigured Claude
// key, after the rows are stored.
TEST_F(IntakeAnswers, FailuresKeepTheDescription) {
    set("api_choice", "gemini");
    set("api_key_gemini", "gemini-key");
    set("api_key_claude", "");
    auto answer = save({{"automationId", id}, {"qaPairs", kPairs}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, "Claude API key is not configured");
    EXPECT_EQ(stored_rows(), 2) << "stored before the credential is looked up";

    set("api_key_claude", "sk-test-key");
    // A whitespace-only reply trims to nothing and fails the call. An empty pair list still sends
    // one request.
    claude.reply({" \n\t "});
    answer = save({{"automationId", id}, {"qaPairs", json::array()}});
    EXPECT_FALSE(answer.ok) << "gemini is served by the Claude client";
    EXPECT_EQ(claude.request_count(), 1U);
    EXPECT_EQ(description(), "1. Send [report]");

    // A server error from the mock also fails the call without touching the description.
    claude.fail(500);
    EXPECT_FALSE(save({{"automationId", id}, {"qaPairs", kPairs}}).ok);
    EXPECT_EQ(description(), "1. Send [report]");
}

}  // namespace
