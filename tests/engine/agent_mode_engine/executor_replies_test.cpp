// The executor's hand-back replies, the recent-actions text and the run-memory command.
#include "engine/agent_mode_engine/executor_replies.hpp"

#include <gtest/gtest.h>

#include "engine/agent_mode_engine/agent_mode_state.hpp"
#include "engine/memory_manager/memory_manager.hpp"

namespace {

using namespace engine::agent_mode_engine;

// PLAN counts alone or followed by "||" and a non-empty reason. "PLAN  ||" with nothing after it
// and a single "|" both fail, as does a longer word such as "PLANNING".
TEST(ExecutorReplies, PlanAndStuck) {
    struct Case {
        const char* reply;
        bool plan;
        bool stuck;
    };
    const Case cases[] = {
        {"plan", true, false},
        {"PLAN || done", true, false},
        {"  PLAN||x \n", true, false},
        {"PLANNING", false, false},
        {"PLAN | x", false, false},
        {"PLAN  ||", false, false},
        {"STUCK", false, true},
        {"stuck || tried", false, true},
        {"STUCK|| x", false, true},
        {"CLICK:3 || PLAN", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_plan_command(c.reply), c.plan) << c.reply;
        EXPECT_EQ(is_stuck_command(c.reply), c.stuck) << c.reply;
    }
}

// The summary text is fixed. The detail is the trimmed text after the first " || ", and later "||"
// marks stay in it. When that text is empty or missing, the trimmed whole reply is used instead,
// so " STUCK ||   " gives "STUCK ||".
TEST(ExecutorReplies, StuckBecomesAPlanRequest) {
    const std::string summary = "Executor stuck — needs orchestrator guidance";
    EXPECT_EQ(stuck_to_plan_request("STUCK || tried twice"), (PlanRequest{summary, "tried twice"}));
    EXPECT_EQ(stuck_to_plan_request(" STUCK ||   "), (PlanRequest{summary, "STUCK ||"}));
    EXPECT_EQ(stuck_to_plan_request("STUCK"), (PlanRequest{summary, "STUCK"}));
    EXPECT_EQ(stuck_to_plan_request("STUCK || a || b"), (PlanRequest{summary, "a || b"}));
}

// Only the last N actions are listed, numbered from 1. With 45 actions and N of 30 the list starts
// at CLICK:16 (45 - 30 + 1), and an N of 0 gives the empty-history text.
TEST(ExecutorReplies, RecentActions) {
    std::vector<engine::types::EnhancedAction> history;
    EXPECT_EQ(summarize_recent_actions(history, 30), "No actions taken yet");
    for (int i = 1; i <= 45; ++i)
        history.push_back({.action = "CLICK:" + std::to_string(i), .result = "ok " + std::to_string(i)});
    EXPECT_EQ(summarize_recent_actions(history, 0), "No actions taken yet");
    const std::string text = summarize_recent_actions(history, 30);
    EXPECT_TRUE(text.starts_with("1. CLICK:16 - ok 16\n2. CLICK:17 - ok 17\n")) << text;
    EXPECT_TRUE(text.ends_with("\n30. CLICK:45 - ok 45")) << text;

    std::string long_result(399, 'x');
    long_result += "éy";  // byte 400 falls inside the é
    // A result longer than the limit is cut back to a whole UTF-8 character and "..." is appended,
    // so only the 399 x bytes survive.
    const std::string cut = summarize_recent_actions({{.action = "FULL_TEXT", .result = long_result}}, 5);
    EXPECT_EQ(cut, "1. FULL_TEXT - " + std::string(399, 'x') + "...");
}

// init_memory(true) turns memory on for this test. A lowercase "memory_save:" prefix is not
// stripped, yet the whole text is still saved. Each reply echoes the saved text followed by "...",
// and the contents list one "- " line per save.
TEST(ExecutorReplies, MemoryCommand) {
    engine::memory_manager::init_memory(true);
    EXPECT_EQ(handle_memory_command("MEMORY_SAVE:Price 10"), "Saved to memory: Price 10...");
    EXPECT_EQ(handle_memory_command("memory_save:x"), "Saved to memory: memory_save:x...");
    EXPECT_EQ(engine::memory_manager::get_memory_contents(), "- Price 10\n- memory_save:x\n");
    engine::memory_manager::init_memory(false);
}

}  // namespace
