#include "engine/terminal/executor/shared_state.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/scoped_terminal_handle.hpp"

namespace engine::terminal::executor {
namespace {

TEST(TerminalSharedState, EventsBeforeTheHandleIsSetAreDroppedAfterwardsDelivered) {
    test_support::ScopedTerminalHandle none(nullptr);
    auto handle = std::make_shared<core::AppHandle>();
    std::vector<std::string> lines;
    handle->listen("terminal-output", [&](const nlohmann::json& p) { lines.push_back(p.at("line")); });

    emit_event("terminal-output", {{"line", "lost"}});
    set_app_handle(handle);
    emit_event("terminal-output", {{"line", "delivered"}});
    auto replacement = std::make_shared<core::AppHandle>();
    set_app_handle(replacement);
    emit_event("terminal-output", {{"line", "to the new handle"}});

    EXPECT_EQ(lines, std::vector<std::string>{"delivered"});
}

TEST(TerminalSharedState, ResetsClearOnlyTheirOwnValue) {
    {
        std::scoped_lock lock(LAST_TERMINAL_CWD.mutex, CLAUDE_CLI_SESSION_ID.mutex);
        LAST_TERMINAL_CWD.value = "/home/u/project";
        CLAUDE_CLI_SESSION_ID.value = "session-1";
    }
    reset_terminal_state();
    EXPECT_FALSE(LAST_TERMINAL_CWD.value);
    EXPECT_EQ(CLAUDE_CLI_SESSION_ID.value, "session-1");
    reset_claude_cli_session();
    EXPECT_FALSE(CLAUDE_CLI_SESSION_ID.value);
}

}  // namespace
}  // namespace engine::terminal::executor
