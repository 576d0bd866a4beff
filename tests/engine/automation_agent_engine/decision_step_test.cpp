// The decision step against a loopback server speaking the Claude messages
// format: provider choice, the session and stateless paths, and the replies
// that are no command.
#include "engine/automation_agent_engine/decision_step.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "configuration/database.hpp"
#include "core/log.hpp"
#include "engine/automation_agent_engine/element_cache.hpp"
#include "engine/automation_agent_engine/script_kind.hpp"
#include "engine/cloud_commands/cloud_policy.hpp"
#include "engine/usage_tracker.hpp"
#include "repository/automation_repository.hpp"
#include "settings/access.hpp"
#include "support/claude_reply.hpp"
#include "support/log_capture.hpp"
#include "support/mock_http_server.hpp"
#include "support/run_state_reset.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_run.hpp"

namespace {

using namespace engine::automation_agent_engine;
using engine::types::ActionType;
using engine::types::AgentAction;
using json = nlohmann::json;
using Parameters = std::map<std::string, std::string>;
using test_support::claude_reply;
using test_support::MockResponse;

// Every access to the shared LLM session slot in this fixture takes the slot's mutex first.
engine::usage_tracker::SessionSlot& slot() { return engine::usage_tracker::LLM_SESSION(); }

class DecisionStep : public ::testing::Test {
protected:
    // Each test starts with cleared run state and a fresh database in a temporary directory.
    // Claude is selected with a key, and the saved automation's script is a list of step objects,
    // so it does not count as prompt-generated.
    void SetUp() override {
        test_support::reset_run_state();
        run.store.set_connection(configuration::database::initialize_database(dir / "data").value());
        set("api_choice", "claude");
        set("api_key_claude", "key-1");
        automation_id = save_automation("[{\"step\": \"open the report page\"}]");
        execution = {
            .automation_name = "Report", .objective = "Send the report", .automation_id = automation_id};
    }
    // Clearing the session here means the next test starts on the stateless path unless it calls
    // start_session.
    void TearDown() override {
        {
            std::lock_guard lock(slot().mutex);
            slot().session.reset();
        }
        test_support::reset_run_state();
    }

    void set(const std::string& key, const std::string& value) {
        ASSERT_TRUE(settings::access::write_setting(run.store, key, value));
    }
    std::int64_t save_automation(const std::string& script) {
        return run.store
            .db([&](SQLite::Database& db) {
                return repository::automation_repository::save_automation(db, "Report", "Send the report", "",
                                                                          script);
            })
            .value();
    }
    // Having a session is what sends decide_next_action down the conversation path. Without one,
    // it builds a stateless prompt instead.
    void start_session() {
        std::lock_guard lock(slot().mutex);
        slot().session.emplace("run-1", "BASE PROMPT", "Ready to begin automation execution.");
    }
    // Returns a copy taken under the lock, so a test can compare the session before and after a
    // call.
    std::optional<engine::types::LLMSession> session() {
        std::lock_guard lock(slot().mutex);
        return slot().session;
    }
    // Registers one canned Claude reply per text. The tests depend on the replies being served in
    // the order registered, one per request.
    void replies(std::initializer_list<std::string> texts) {
        for (const auto& text : texts)
            server.on("POST", "/v1/messages", MockResponse::json(200, claude_reply(text)));
    }
    core::Result<AgentAction> decide(const engine::types::AppState& observation = {}) {
        return decide_next_action(run.context, execution, observation, std::nullopt);
    }
    // Parses the body of the most recent request the loopback server received.
    json last_request() { return json::parse(server.requests().back().body); }

    test_support::MockHttpServer server;
    // Members are built in declaration order, so server already exists when its base_url is read
    // for the environment override.
    test_support::ScopedEnv url{{"VESTREL_ANTHROPIC_URL", server.base_url()}};
    test_support::TempDir dir;
    test_support::TestRun run;
    std::int64_t automation_id = 0;
    engine::types::ExecutionState execution;
};

// The error depends only on api_choice: an empty or unknown choice gives the Claude message. A
// request count of zero proves that the credential check happens before any network call.
TEST_F(DecisionStep, AMissingCredentialEndsTheCallBeforeAnyRequest) {
    set("api_key_claude", "");
    const std::pair<std::string, std::string> cases[] = {
        {"", "Claude API key is not configured"},
        {"anything", "Claude API key is not configured"},
        {"claude-subscription",
         "Claude OAuth token is not configured. Run `claude setup-token` and paste the token in Settings."},
        {"openai", "OpenAI API key is not configured"},
        {"gemini", "Gemini API key is not configured"},
        {"grok", "Grok API key is not configured"},
        {"proxy", "User not authenticated - please login first"},
        {"openai-codex",
         "ChatGPT subscription auth: Not signed in to ChatGPT. Open Settings \u2192 ChatGPT (Subscription) "
         "and sign "
         "in."},
    };
    start_session();
    for (const auto& [choice, error] : cases) {
        set("api_choice", choice);
        auto action = decide();
        ASSERT_FALSE(action.has_value()) << choice;
        EXPECT_EQ(action.error(), error) << choice;
    }
    EXPECT_EQ(server.request_count(), 0u);
}

// Six replies drive six calls. Two failures count 1 and 2, a parsed WAIT resets the count, two
// more failures count 1 and 2, and the third failure in a row ends the run with an error instead
// of an action.
TEST_F(DecisionStep, ThreeUnparseableRepliesInARowEndTheRun) {
    start_session();
    replies({"I am not sure.", "Still thinking.", "WAIT:1 || settle", "Hmm.", "No idea.", "Nothing."});
    const auto count_of = [](const core::Result<AgentAction>& action) {
        EXPECT_TRUE(action.has_value()) << (action ? "" : action.error());
        EXPECT_EQ(action->action_type, ActionType::ParseError);
        // The count is carried as a decimal string in the action's parameters.
        return action->parameters->at("error_count");
    };
    EXPECT_EQ(count_of(decide()), "1");
    const auto second = decide();
    EXPECT_EQ(count_of(second), "2");
    EXPECT_EQ(second->parameters->at("response"), "Still thinking.");
    EXPECT_TRUE(second->reasoning.starts_with("Parse error #2: ")) << second->reasoning;

    const auto parsed = decide();
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->action_type, ActionType::WaitTime) << "a parsed reply resets the count";
    EXPECT_EQ(count_of(decide()), "1");
    EXPECT_EQ(count_of(decide()), "2");
    const auto third = decide();
    ASSERT_FALSE(third.has_value());
    EXPECT_TRUE(
        third.error().starts_with("Automation terminated after 3 consecutive parse errors. Last error: "))
        << third.error();
}

// A blank reply becomes a three-second wait. STUCK and PLAN replies come back as WaitTime carrying
// the raw reply as reasoning. None of the three is counted as a parse error.
TEST_F(DecisionStep, RepliesThatAreNoCommand) {
    start_session();
    replies({"  \n ", "STUCK || the form never loads", "PLAN || phase done || next"});

    const auto blank = decide();
    ASSERT_TRUE(blank.has_value());
    EXPECT_EQ(*blank, (AgentAction{.action_type = ActionType::WaitTime,
                                   .parameters = Parameters{{"wait_time", "3"}},
                                   .reasoning = "LLM returned empty response - waiting before retry"}));

    const auto stuck = decide();
    ASSERT_TRUE(stuck.has_value());
    EXPECT_EQ(*stuck, (AgentAction{.action_type = ActionType::WaitTime,
                                   .reasoning = "STUCK || the form never loads"}))
        << "the loop decides what STUCK means";

    const auto plan = decide();
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(*plan,
              (AgentAction{.action_type = ActionType::WaitTime, .reasoning = "PLAN || phase done || next"}));
    EXPECT_EQ(session()->consecutive_parse_errors, 0u);
}

// Only changes of active app rebuild the system prompt: None to Safari, then Safari to Excel. The
// second Excel call logs nothing.
TEST_F(DecisionStep, ASwitchOfApplicationRebuildsTheSystemPromptOnce) {
    test_support::LogCapture log(core::logger_for("Vestrel::engine::automation_log"));
    start_session();
    replies({"WAIT:1 || a", "WAIT:1 || b", "WAIT:1 || c"});
    engine::types::AppState safari;
    safari.active_app = "Safari";
    engine::types::AppState excel;
    excel.active_app = "Microsoft Excel";
    ASSERT_TRUE(decide(safari));
    ASSERT_TRUE(decide(excel));
    ASSERT_TRUE(decide(excel));

    std::vector<std::string> rebuilt;
    // Keeps just the first line of each matching log entry, since an entry can span several lines.
    for (const auto& line : log.lines())
        if (line.find("System prompt rebuilt") != std::string::npos)
            rebuilt.push_back(line.substr(0, line.find('\n')));
    EXPECT_EQ(
        rebuilt,
        (std::vector<std::string>{
            "info System prompt rebuilt: app changed None -> Some(\"Safari\") (cache miss expected this "
            "turn)",
            "info System prompt rebuilt: app changed Some(\"Safari\") -> Some(\"Microsoft Excel\") "
            "(cache miss expected this turn)"}));
    // The rebuilt system prompt keeps the session's base text and adds the Excel command section
    // for the new app.
    const std::string system = last_request()["system"][0]["text"];
    EXPECT_TRUE(system.starts_with("BASE PROMPT"));
    EXPECT_NE(system.find("# EXCEL-SPECIFIC COMMANDS (macOS)"), std::string::npos);
    // The 10 input and 2 output tokens are those of the canned reply, and the total is their sum.
    EXPECT_TRUE(log.contains("info TOKENS - Step: DECISION_STEP | Input: 10 | Output: 2 | Total: 12"));
}

// "TYPE:2:" is 7 bytes, "Alex Example" is 12, " || " is 4 and the justification is 16, which makes
// the 39 logged. The typed text itself is logged only as its length.
TEST_F(DecisionStep, TypedTextIsLoggedAsItsLength) {
    test_support::LogCapture log(core::logger_for("Vestrel::engine::automation_log"));
    start_session();
    replies({"TYPE:2:Alex Example || Fill in the name"});
    ASSERT_TRUE(decide());
    EXPECT_TRUE(log.contains("info Response (39 chars): TYPE:2:[12 chars] || Fill in the name"));
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("Alex Example"), std::string::npos) << line;
}

// A status 500 returns the response body inside the error, and the session's messages stay exactly
// as they were before the call.
TEST_F(DecisionStep, AFailedCallLeavesTheSessionAsItWas) {
    start_session();
    server.on("POST", "/v1/messages", MockResponse::json(500, R"({"error":"overloaded"})"));
    const auto before = session();
    const auto action = decide();
    ASSERT_FALSE(action.has_value());
    EXPECT_EQ(action.error(), R"(Error from Claude API: {"error":"overloaded"})");
    EXPECT_EQ(session()->messages, before->messages);
}

// With no session, the script selects the system prompt. "{ }" is prompt-generated, so it gets the
// generic prompt without cloud delegation, while the recorded step list gets the backend prompt.
TEST_F(DecisionStep, WithoutASessionTheScriptDecidesTheSystemPrompt) {
    replies({"WAIT:1 || settle", "WAIT:1 || settle", "not a command"});
    execution.automation_id = save_automation("{ }");
    ASSERT_TRUE(decide());
    const std::string synthetic = last_request()["system"][0]["text"];
    EXPECT_TRUE(synthetic.starts_with("Your are an AI assistant.")) << synthetic.substr(0, 80);
    EXPECT_EQ(synthetic.find("DELEGATE_TO_CLOUD"), std::string::npos);
    EXPECT_TRUE(std::string(last_request()["messages"][0]["content"])
                    .starts_with("# Automation Execution\n\nName: Report\n"));

    execution.automation_id = automation_id;
    ASSERT_TRUE(decide());
    const std::string recorded = last_request()["system"][0]["text"];
    EXPECT_TRUE(recorded.starts_with("You are an assistant acting as the backend of Vestrel"))
        << recorded.substr(0, 80);

    const auto unparsed = decide();
    // An unparseable reply on this path is a plain error, with no ParseError action and no count.
    ASSERT_FALSE(unparsed.has_value()) << "the stateless path has no parse-error action";

    // An ID with no saved automation fails the call with that ID in the message.
    execution.automation_id = 999;
    EXPECT_EQ(decide().error(), "Automation with ID 999 not found");
}

// The stateless path shapes its system prompt by the user's cloud preference,
// as the session path does: the policy block while delegation is on, no
// delegation instructions while it is off.
TEST_F(DecisionStep, WithoutASessionTheCloudPreferenceShapesTheSystemPrompt) {
    test_support::ScopedEnv cloud{{"VESTREL_CLOUD_URL", "http://127.0.0.1:9"}};
    // The user's own words stay whole either way, even a line naming the command.
    execution.objective = "Send the report\nDELEGATE_TO_CLOUD: the research part";
    // Each setting is written before its call, so one test checks both states of the cloud
    // preference.
    const std::pair<const char*, bool> cases[] = {{"true", true}, {"false", false}};
    for (const auto& [setting, enabled] : cases) {
        SCOPED_TRACE(setting);
        set("cloud_enabled", setting);
        replies({"WAIT:1 || settle"});
        ASSERT_TRUE(decide());
        const std::string system = last_request()["system"][0]["text"];
        // The policy block is appended at the very end of the system prompt only when delegation
        // is on.
        EXPECT_EQ(system.ends_with(engine::cloud_commands::cloud_policy_block()), enabled);
        EXPECT_EQ(system.find("**DELEGATE_TO_CLOUD:<task>**") != std::string::npos, enabled);
        // The objective appears verbatim in both states, including its line naming
        // DELEGATE_TO_CLOUD.
        EXPECT_NE(system.find(execution.objective), std::string::npos);
    }
}

// In these cases, blank text, null and empty or non-object containers count as prompt-generated.
// Objects without steps also count, and so does "{\"ab\": 12}" at 10 bytes. A list of step
// objects, a "steps" key, "NULL" and the 11-byte object do not.
TEST(ScriptKind, PromptGeneratedScripts) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"  \n", true},
        {"[]", true},
        {"{ }", true},
        {"null", true},
        {"[1, 2, 3]", true},
        {"{\"a\": 1}", true},
        {"[{\"step\": 1}, {\"step\": 2}]", false},
        {R"({"name": "x", "script":"{}"})", true},
        {R"({"name": "long enough", "script":"open"})", true},
        {R"({"name": "long enough", "steps": []})", false},
        {"[ ]", true},
        {"{}", true},
        {" \t null \n", true},
        {"NULL", false},
        {"{\"ab\": 12}", true},    // 10 bytes
        {"{\"abc\": 12}", false},  // 11 bytes
        {R"({"steps": [{"action": "open the script editor"}]})", false},
    };
    for (const auto& [script, generated] : cases)
        EXPECT_EQ(is_prompt_generated_script(script), generated) << script;
}

}  // namespace
