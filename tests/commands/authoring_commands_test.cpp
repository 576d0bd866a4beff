// Creating automations from a typed task: what the record says, which rows are
// written for a plan and for a direct answer, and that a store failure leaves
// nothing half made.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "core/time.hpp"
#include "support/log_capture.hpp"
#include "support/mock_claude.hpp"
#include "support/temp_dir.hpp"
#include "test_app.hpp"

namespace {

using nlohmann::json;

// A plan reply: the NAME line gives the automation its name, and the numbered lines after the
// blank line become its description, as APlanIsStoredAsTheDescription checks.
constexpr std::string_view kPlan =
    "NAME: Collect News Headlines\n\n1. Search for today's top news\n2. Extract "
    "five headlines to memory";

class AuthoringCommands : public testing::Test {
protected:
    void SetUp() override { app.choose_claude(); }
    void set(const std::string& key, const std::string& value) { app.set(key, value); }
    commands_test::Answer generate(const json& args) {
        return app.call("generate_synthetic_automation", args.dump());
    }
    // The table name is pasted into the SQL, so only the fixed names the tests use belong here;
    // the counts show that a refused or failed generation left no automation or run behind.
    std::int64_t count(const std::string& table) {
        return app.state
            .db([&](SQLite::Database& db) {
                return db.execAndGet("SELECT COUNT(*) FROM " + table).getInt64();
            })
            .value();
    }
    // Returns the query's first row as an object from column name to text, with SQL NULL kept as
    // JSON null so a NULL column differs from an empty string; a query with no row gives an empty
    // object.
    json row(const std::string& sql) {
        return app.state
            .db([&](SQLite::Database& db) {
                SQLite::Statement q(db, sql);
                json out = json::object();
                if (!q.executeStep()) return out;
                for (int i = 0; i < q.getColumnCount(); ++i)
                    out[q.getColumnName(i)] =
                        q.getColumn(i).isNull() ? json(nullptr) : json(q.getColumn(i).getString());
                return out;
            })
            .value();
    }

    // Member order matters: dir is built before app, whose data folder lives inside it, and
    // destruction runs in reverse, so the app closes before the folder is removed.
    test_support::TempDir dir;
    commands_test::TestApp app{dir / "data"};
    test_support::MockClaude claude;
};

// Each case names a service whose credentials are absent. The call still answers ok, with success
// false and every field but error null in the record, and it makes neither an automation row nor a
// model request.
TEST_F(AuthoringCommands, MissingCredentialsSaveNothing) {
    set("api_choice", "grok");
    auto answer = generate({{"prompt", "Collect news"}, {"name", "News"}});
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.text,
              R"({"success":false,"automation_id":null,"error":"Grok API key is not configured",)"
              R"("generated_name":null,"direct_response":null,"execution_run_id":null})");

    // A service chosen in the call's own arguments takes the place of the stored choice, and the
    // error names that service even though an apiKey argument is passed.
    answer =
        generate({{"prompt", "Collect news"}, {"name", "News"}, {"apiChoice", "openai"}, {"apiKey", "sk-x"}});
    EXPECT_NE(answer.text.find("OpenAI API key is not configured"), std::string::npos) << answer.text;

    set("api_choice", "openai-codex");
    // The subscription choice reports its sign-in state in the error rather than a missing key.
    answer = generate({{"prompt", "Collect news"}, {"name", "News"}});
    EXPECT_NE(answer.text.find(R"("error":"ChatGPT subscription not signed in: Not signed in to ChatGPT)"),
              std::string::npos)
        << answer.text;
    EXPECT_EQ(count("automations"), 0);
    EXPECT_EQ(claude.request_count(), 0U);
}

// A plan reply stores the NAME line as the name, the typed prompt as objective, "{}" as the
// generalized script and the steps without the NAME line as nl_description, and opens no run.
TEST_F(AuthoringCommands, APlanIsStoredAsTheDescription) {
    claude.reply({std::string(kPlan)});
    // The capture listens while the call runs, so the key can be checked as logged only by its
    // length: "secret-key" has 10 characters, matching "length: 10", and no line may hold the key
    // itself.
    test_support::LogCapture log(core::logger_for("Vestrel"));
    auto answer =
        generate({{"prompt", "Collect today's news"}, {"name", "My task"}, {"apiKey", "secret-key"}});
    ASSERT_TRUE(answer.ok) << answer.text;
    const auto result = json::parse(answer.text);
    EXPECT_TRUE(result["success"]);
    EXPECT_EQ(result["generated_name"], "Collect News Headlines");
    EXPECT_TRUE(result["execution_run_id"].is_null());

    const auto stored = row("SELECT * FROM automations WHERE id = " + result["automation_id"].dump());
    EXPECT_EQ(stored["name"], "Collect News Headlines");
    EXPECT_EQ(stored["objective"], "Collect today's news");
    EXPECT_EQ(stored["generalized_script"], "{}");
    EXPECT_EQ(stored["nl_description"],
              "1. Search for today's top news\n2. Extract five headlines to memory");
    const auto updated = stored["updated_at"].get<std::string>();
    // Parsing the stored text and printing it again in local RFC 3339 form must give the same
    // text, so updated_at is written in exactly that form.
    EXPECT_EQ(updated, core::time::to_rfc3339_local(core::time::parse(updated).value())) << "one local form";
    EXPECT_EQ(count("automation_execution_runs"), 0);

    EXPECT_TRUE(log.contains("info   - api_key: provided (length: 10)"));
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("secret-key"), std::string::npos) << line;
}

// A reply that starts with DIRECT_RESPONSE is an answer, not a plan: the automation gets an empty
// script and a NULL description, and a run is recorded already completed with the answer as its
// completion message.
TEST_F(AuthoringCommands, ADirectAnswerIsACompletedRun) {
    claude.reply({"DIRECT_RESPONSE\nNAME: Greeting\n\nHello! What can I do for you?"});
    auto answer = generate({{"prompt", "hi there"}, {"name", ""}});
    ASSERT_TRUE(answer.ok) << answer.text;
    const auto result = json::parse(answer.text);
    EXPECT_TRUE(result["success"]);
    EXPECT_EQ(result["direct_response"], "Hello! What can I do for you?");
    EXPECT_EQ(result["generated_name"], "Greeting");

    const auto automation = row("SELECT * FROM automations");
    EXPECT_EQ(automation["generalized_script"], "");
    EXPECT_TRUE(automation["nl_description"].is_null());
    const auto run =
        row("SELECT * FROM automation_execution_runs WHERE id = " + result["execution_run_id"].dump());
    // row() gives every column as text, so the run's integer automation_id is compared with the id
    // dumped as text.
    EXPECT_EQ(run["automation_id"], result["automation_id"].dump());
    EXPECT_EQ(run["status"], "completed");
    EXPECT_FALSE(run["completed_at"].is_null());
    EXPECT_EQ(run["completion_message"], "Hello! What can I do for you?");
}

// Each trigger makes one later UPDATE abort with 'disk full': the first on the run's completion
// message in the direct-answer path, the second on the automation's description in the plan path.
// The call fails with the chained store errors, no automation or run row inserted before the
// failing update remains, and the trigger is dropped so the next case starts clean.
TEST_F(AuthoringCommands, AFailedWriteLeavesNothingHalfMade) {
    struct Case {
        std::string trigger;
        std::string reply;
        std::string error;
    };
    const Case cases[] = {
        {"CREATE TRIGGER refuse BEFORE UPDATE OF completion_message ON automation_execution_runs "
         "BEGIN SELECT RAISE(ABORT, 'disk full'); END;",
         "DIRECT_RESPONSE\nNAME: Greeting\n\nHello!", "Failed to save completion message: disk full"},
        {"CREATE TRIGGER refuse BEFORE UPDATE OF nl_description ON automations "
         "BEGIN SELECT RAISE(ABORT, 'disk full'); END;",
         std::string(kPlan),
         "Failed to update automation description: Failed to update automation: disk full"},
    };
    for (const auto& c : cases) {
        app.exec(c.trigger);
        claude.reply({c.reply});
        auto answer = generate({{"prompt", "hi there"}, {"name", "n"}});
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.text, c.error);
        EXPECT_EQ(count("automations"), 0);
        EXPECT_EQ(count("automation_execution_runs"), 0);
        app.exec("DROP TRIGGER refuse");
    }
}

// A reply with neither a numbered plan nor DIRECT_RESPONSE gives an ok answer whose record has
// success false and an error with the generation prefix, and no row is saved.
TEST_F(AuthoringCommands, APlannerThatNeverPlansSavesNothing) {
    claude.reply({"GET_RECORDS:type=contact"});
    auto answer = generate({{"prompt", "Email my contacts"}, {"name", "n"}});
    ASSERT_TRUE(answer.ok) << answer.text;
    const auto result = json::parse(answer.text);
    EXPECT_FALSE(result["success"]);
    EXPECT_TRUE(result["error"].get<std::string>().starts_with("Failed to generate automation: "))
        << answer.text;
    EXPECT_EQ(count("automations"), 0);
}

// Agent mode builds the row straight from the objective with no model request: empty raw and
// generalized scripts and no run, and the empty name comes back empty.
TEST_F(AuthoringCommands, AgentModeRowAndIntakeQuestions) {
    auto answer = app.call("create_agent_mode_automation", R"({"objective":"Sort my inbox","name":""})");
    ASSERT_TRUE(answer.ok) << answer.text;
    const auto result = json::parse(answer.text);
    EXPECT_TRUE(result["success"]);
    EXPECT_EQ(result["generated_name"], "");
    const auto automation = row("SELECT * FROM automations");
    EXPECT_EQ(automation["objective"], "Sort my inbox");
    EXPECT_EQ(automation["raw_script"], "");
    EXPECT_EQ(automation["generalized_script"], "");
    EXPECT_EQ(count("automation_execution_runs"), 0);
    EXPECT_EQ(claude.request_count(), 0U);

    // The answer is a JSON array of question strings; for an objective about sending, the one
    // question asks for email addresses.
    answer = app.call("generate_intake_questions", R"({"objective":"Send the summary"})");
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.text, R"(["What email address(es) should be used?"])");
}

}  // namespace
