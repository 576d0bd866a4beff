// How agent mode carries out one action: long texts go to the run memory, the
// full text is cut for the executor, and terminal outcomes get their mark.
#include "engine/automation_agent_engine/agent_mode_actions.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <mutex>

#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/memory_manager/memory_manager.hpp"
#include "support/manual_clock.hpp"
#include "support/run_state_reset.hpp"
#include "support/scoped_desktop.hpp"
#include "support/sign_up_model.hpp"
#include "support/test_paths.hpp"
#include "support/test_run.hpp"

namespace {

using namespace engine::automation_agent_engine;
using engine::types::ActionType;
using engine::types::AgentAction;
using Parameters = std::map<std::string, std::string>;

// Tests how handle_agent_action, full_text_for_executor and executed_description shape what agent
// mode records: a text too long to type is redirected to memory, a long full text is cut, and
// terminal and office outcomes are marked. The fixture prepares a sign-up run on a scoped desktop
// loaded from the browser fixture. Before each test it resets memory and the shared AppState, and
// after each test it clears both, so history() returns only the current test's actions. Both the
// process clock and the run's clock advance on their own.
class AgentModeActions : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::prepare_sign_up_run(
            desktop, (test_support::suite_dir("desktop") / "fixtures" / "browser.json").string());
        engine::memory_manager::init_memory(true);
        std::lock_guard lock(APP_STATE().mutex);
        APP_STATE().value = engine::types::AppState{};
    }
    void TearDown() override {
        test_support::reset_run_state();
        engine::memory_manager::clear_memory();
    }

    std::vector<engine::types::EnhancedAction> history() {
        std::lock_guard lock(APP_STATE().mutex);
        return APP_STATE().value->action_history;
    }

    test_support::ScopedManualClock process_clock{{.auto_advance = true}};
    std::optional<test_support::ScopedDesktop> desktop;
    test_support::TestRun run{{.auto_advance = true}};
};

TEST_F(AgentModeActions, ATextTooLongToTypeGoesToTheRunMemory) {
    // The cases are the limit itself, one byte over it, and a much larger text; only the last two
    // are redirected.
    for (const std::size_t bytes : {kLongestTypedText, kLongestTypedText + 1, std::size_t{20'000}}) {
        SCOPED_TRACE(bytes);
        // Each size starts from fresh run state, app state and memory, so the history and memory
        // read below belong to this size alone.
        test_support::reset_run_state();
        {
            std::lock_guard lock(APP_STATE().mutex);
            APP_STATE().value = engine::types::AppState{};
        }
        engine::memory_manager::init_memory(true);
        // Two-byte characters: the limit counts bytes.
        std::string text;
        while (text.size() + 2 <= bytes) text += "é";
        // The text is built from two-byte é and padded with one x when a byte is left over, so it
        // is exactly `bytes` long.
        if (text.size() < bytes) text += "x";
        const AgentAction action{ActionType::TypeText, {}, {}, Parameters{{"text", text}}, "type the report"};
        // The carry starts with a known last result, so the test can show that a redirect leaves
        // it unchanged.
        AgentLoopCarry carry{.last_action_result = "earlier"};

        handle_agent_action(run.context, action, {}, {}, carry);

        const auto entries = history();
        ASSERT_FALSE(entries.empty());
        const bool redirected = bytes > kLongestTypedText;
        // A redirected type is logged by its byte count instead of its text.
        EXPECT_EQ(entries.back().action == fmt::format("TYPE:{} chars → redirected to MEMORY_SAVE (too long for "
                                                      "character typing)",
                                                      bytes),
                  redirected);
        EXPECT_EQ(engine::memory_manager::get_memory_contents().find(text) != std::string::npos, redirected);
        if (redirected) {
            EXPECT_EQ(carry.last_action_result, "earlier") << "a redirect leaves the executor's last result alone";
            EXPECT_FALSE(carry.observation);
        }
    }
}

TEST(FullTextForExecutor, IsCutAtItsLimitOnACharacterBoundary) {
    const std::string whole(kFullTextForExecutor, 'a');
    EXPECT_EQ(full_text_for_executor(whole), "📄 FULL TEXT CONTENT (400000 chars):\n" + whole);

    // At exactly kFullTextForExecutor bytes the text passes whole under its header. A final é
    // takes it to 400001 bytes, and the cut drops that whole character rather than half of it. It
    // keeps the first limit-minus-one bytes and adds a note with the full size.
    const std::string longer = std::string(kFullTextForExecutor - 1, 'a') + "é";
    const auto cut = full_text_for_executor(longer);
    EXPECT_EQ(cut, "📄 FULL TEXT CONTENT (400001 chars):\n" + std::string(kFullTextForExecutor - 1, 'a') +
                       "...\n[Text truncated - 400001 total chars]");
}

TEST(ExecutedDescription, MarksTerminalAndOfficeOutcomes) {
    const struct {
        ActionType type;
        std::string output;
        std::string description;
    } cases[] = {
        {ActionType::TerminalRun, "Command completed (exit 0)\nerror: none", "ls | ✓ Command completed (exit 0)\nerror: none"},
        {ActionType::TerminalRun, "Command completed (exit 1)", "ls | ❌ Command completed (exit 1)"},
        {ActionType::TerminalRead, "build failed", "ls | ❌ build failed"},
        {ActionType::ExcelCommand, "A1: 42", "ls | | A1: 42"},
        {ActionType::WordCommand, "parse error", "ls | ❌ parse error"},
        {ActionType::GoogleSearch, "error", "ls"},
        {ActionType::ClickElement, "Command completed (exit 0)", "ls"},
    };
    // Terminal runs, terminal reads and Word commands get ✓ or ❌ from their output; exit 0 counts
    // as success even when the output mentions "error". Excel output gets a plain separator. Other
    // action types keep only the bare reasoning.
    for (const auto& c : cases)
        EXPECT_EQ(executed_description({c.type, {}, {}, {}, "ls"}, c.output), c.description)
            << engine::types::to_string(c.type) << " " << c.output;
    // A 5000-byte reasoning is cut to its first 2000 bytes, followed by its full size, before the
    // outcome.
    EXPECT_EQ(executed_description({ActionType::TerminalRun, {}, {}, {}, std::string(5000, 'r')}, "exit 1"),
              std::string(2000, 'r') + "... [5000 bytes in all] | ❌ exit 1")
        << "the history keeps a huge reasoning as an echo";
}

}  // namespace
