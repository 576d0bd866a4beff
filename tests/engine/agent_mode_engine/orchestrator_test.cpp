// The planner consultation against the loopback Claude service: the reformat
// retry, the state each decision leaves, and the provider's credential texts.
#include "engine/agent_mode_engine/orchestrator.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include "configuration/database.hpp"
#include "engine/agent_mode_engine/agent_mode_state.hpp"
#include "engine/memory_manager/memory_manager.hpp"
#include "settings/access.hpp"
#include "support/mock_claude.hpp"
#include "support/run_state_reset.hpp"
#include "support/temp_dir.hpp"
#include "support/test_run.hpp"

namespace {

using namespace engine::agent_mode_engine;
using namespace engine::orchestrator_prompt;

// Every review sends this same executor report, and its summary appears in the review prompt as
// the executor's report.
const PlanRequest kRequest{"Phase Complete", "Collected 3 prices"};

// Each test gets a fresh database in its own temporary directory, with Claude chosen and a key
// set, so planner calls reach the MockClaude loopback service.
class Orchestrator : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::reset_run_state();
        run.store.set_connection(configuration::database::initialize_database(dir / "data").value());
        set("api_choice", "claude");
        set("api_key_claude", "key-1");
    }
    void TearDown() override {
        test_support::reset_run_state();
        engine::memory_manager::clear_memory();
    }

    void set(const std::string& key, const std::string& value) {
        ASSERT_TRUE(settings::access::write_setting(run.store, key, value));
    }
    void install_phase(std::string name, std::uint32_t number) {
        std::lock_guard lock(CURRENT_PHASE().mutex);
        CURRENT_PHASE().value = AgentPhase{.name = std::move(name), .phase_number = number, .steps = {"a"}};
    }
    // One planner review: objective "Compare prices", the fixed report, one recent action, and no
    // value for the last argument.
    core::Result<OrchestratorDecision> review() {
        return request_next_phase(run.context, "Compare prices", kRequest, "1. CLICK:3 - ok", std::nullopt);
    }

    test_support::MockClaude claude;
    test_support::TempDir dir;
    test_support::TestRun run;
};

// The unreadable first reply triggers exactly one more request. It uses the same system prompt and
// a user prompt that quotes the first reply and lists the accepted reply forms. The second reply
// "PHASE 2: X" becomes the current phase, and the old phase is recorded as completed.
TEST_F(Orchestrator, AnUnreadableReplyIsRetriedOnceWithTheReformatPrompt) {
    install_phase("Research", 1);
    claude.reply({"garbage", "PHASE 2: X\n1. a"});

    const auto decided = review();
    ASSERT_TRUE(decided.has_value()) << decided.error();
    const auto asked = claude.asked();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].max_tokens, 4000);
    EXPECT_TRUE(
        asked[0].user.starts_with("# REVIEW EXECUTOR PROGRESS\n\n## Original Objective\nCompare prices\n\n"
                                  "## Phase 1 Progress\nResearch\n\n## Executor's Report\nPhase Complete\n"))
        << asked[0].user;
    EXPECT_TRUE(asked[0].system.starts_with("You are an expert automation planner."));
    EXPECT_EQ(asked[1].system, asked[0].system);
    EXPECT_TRUE(
        asked[1].user.starts_with("Your previous response could not be parsed. Here is what you "
                                  "sent:\n---\ngarbage\n---\n\nReply AGAIN"))
        << asked[1].user;
    EXPECT_TRUE(
        asked[1].user.ends_with("3) Conversational answer (no automation needed):\nDIRECT_RESPONSE: <text>"));

    ASSERT_TRUE(std::holds_alternative<PhaseDecision>(*decided));
    const auto current = get_current_phase_snapshot();
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ(current->name, "X");
    EXPECT_EQ(current->phase_number, 2u);
    EXPECT_EQ(get_phase_history(), (std::vector<PhaseHistoryEntry>{{"Research", 1, true}}));
}

// The quoted first reply is capped at 800 bytes and cut back to a whole character. Since the é
// would span bytes 800 and 801, only the 799 x bytes are quoted. When the retry is also
// unreadable, the result is a parse-error decision holding the second reply.
TEST_F(Orchestrator, TheRetryQuotesAtMost800BytesOfTheFirstReply) {
    std::string first(799, 'x');
    first += "é and more";
    claude.reply({first, "still nothing"});
    const auto decided = review();
    ASSERT_TRUE(decided.has_value());
    EXPECT_EQ(*decided, OrchestratorDecision{ParseErrorDecision{"still nothing"}});
    EXPECT_NE(claude.asked().at(1).user.find("---\n" + std::string(799, 'x') + "\n---"), std::string::npos);
}

// A retry that fails at the service level returns the parse error for the first reply, and neither
// the phase nor its history changes.
TEST_F(Orchestrator, AFailedRetryReturnsTheFirstParseError) {
    install_phase("Research", 1);
    claude.reply({"garbage"});
    claude.fail(400);
    const auto decided = review();
    ASSERT_TRUE(decided.has_value());
    EXPECT_EQ(*decided, OrchestratorDecision{ParseErrorDecision{"garbage"}});
    EXPECT_EQ(claude.request_count(), 2u);
    EXPECT_EQ(get_current_phase_snapshot()->name, "Research") << "a parse error changes nothing";
    EXPECT_TRUE(get_phase_history().empty());
}

// A failure on the first request is returned as an error without any retry.
TEST_F(Orchestrator, AFailedFirstCallChangesNothing) {
    install_phase("Research", 1);
    claude.fail(400);
    EXPECT_FALSE(review().has_value());
    EXPECT_EQ(claude.request_count(), 1u) << "no retry";
    EXPECT_EQ(get_current_phase_snapshot()->name, "Research");
    EXPECT_TRUE(get_phase_history().empty());
}

// With no current phase, the prompt shows "Phase 0" and "Unknown", and the new phase adds no
// history entry. COMPLETE clears the phase and records it as completed, while DIRECT_RESPONSE
// clears the phase, adds nothing to the history and carries the title "Quick Reply".
TEST_F(Orchestrator, DecisionsAndTheirState) {
    claude.reply({"PHASE 1: Search\n1. a"});
    ASSERT_TRUE(review().has_value());
    EXPECT_TRUE(get_phase_history().empty()) << "no phase was current";
    EXPECT_NE(claude.asked().at(0).user.find("## Phase 0 Progress\nUnknown\n"), std::string::npos);

    install_phase("Research", 2);
    claude.reply({"COMPLETE: all done"});
    EXPECT_EQ(*review(), OrchestratorDecision{CompleteDecision{"all done"}});
    EXPECT_EQ(get_current_phase_snapshot(), std::nullopt);
    EXPECT_EQ(get_phase_history(), (std::vector<PhaseHistoryEntry>{{"Research", 2, true}}));

    install_phase("Write", 3);
    claude.reply({"DIRECT_RESPONSE: hello"});
    EXPECT_EQ(*review(), (OrchestratorDecision{DirectResponseDecision{"Quick Reply", "hello"}}));
    EXPECT_EQ(get_current_phase_snapshot(), std::nullopt);
    EXPECT_EQ(get_phase_history().size(), 1u) << "a direct answer adds nothing to the history";
}

// The role given to init_agent_mode appears in the system prompt under a ruled heading, and saved
// memory appears in the review prompt. cleanup_agent_mode empties memory, which then reads
// "<empty>".
TEST_F(Orchestrator, TheRoleReachesTheSystemPromptAndMemoryTheReview) {
    init_agent_mode("Compare prices", "Act as a buyer.");
    (void)handle_memory_command("MEMORY_SAVE:Price 10");
    claude.reply({"COMPLETE: done"});
    ASSERT_TRUE(review().has_value());
    const auto asked = claude.asked().at(0);
    EXPECT_NE(asked.system.find("# YOUR ACTIVE ROLE\n────────────────────────────\nAct as a buyer.\n"),
              std::string::npos);
    EXPECT_NE(asked.user.find("## Memory Contents\n- Price 10\n"), std::string::npos) << asked.user;
    cleanup_agent_mode();
    EXPECT_EQ(engine::memory_manager::get_memory_contents(), "<empty>");
}

// For each of these providers, a missing credential yields its own error text. The single request
// counted at the end shows these refusals never reached the mock service.
TEST_F(Orchestrator, CredentialTexts) {
    struct Case {
        const char* api_choice;
        const char* error;
    };
    const Case cases[] = {
        {"proxy", "User not authenticated - please login first for proxy mode"},
        {"grok", "Grok API key is not configured"},
        {"gemini", "Gemini API key is not configured"},
        {"openai", "OpenAI API key is not configured"},
        {"claude-subscription",
         "Claude OAuth token is not configured. Run `claude setup-token` and paste the token in Settings."},
    };
    for (const auto& c : cases) {
        set("api_choice", c.api_choice);
        const auto reply = call_orchestrator_llm(run.context, "system", "user");
        ASSERT_FALSE(reply.has_value()) << c.api_choice;
        EXPECT_EQ(reply.error(), c.error);
    }
    set("api_choice", "Claude");
    claude.reply({"ok"});
    EXPECT_EQ(call_orchestrator_llm(run.context, "system", "user"), "ok") << "an unknown choice is Claude";
    EXPECT_EQ(claude.request_count(), 1u);
}

}  // namespace
