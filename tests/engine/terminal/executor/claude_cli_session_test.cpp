// How a coding-agent command line is prepared to run unattended and to continue
// the run's conversation, and which session ids are remembered_session for that.
#include "engine/terminal/executor/claude_cli_session.hpp"

#include <gtest/gtest.h>

#include "core/log.hpp"
#include "engine/terminal/executor/shared_state.hpp"
#include "support/log_capture.hpp"

namespace engine::terminal::executor {
namespace {

const std::string kFlags =
    "--print --output-format stream-json --permission-mode bypassPermissions --verbose --include-partial-messages";
const std::string kFlagTextButPrint =
    "--output-format stream-json --permission-mode bypassPermissions --verbose --include-partial-messages";

std::optional<std::string> remembered_session() {
    std::lock_guard lock(CLAUDE_CLI_SESSION_ID.mutex);
    return CLAUDE_CLI_SESSION_ID.value;
}

class ClaudeCliSession : public testing::Test {
protected:
    void SetUp() override { reset_claude_cli_session(); }
    void TearDown() override { reset_claude_cli_session(); }
};

TEST_F(ClaudeCliSession, CommandsAreRewrittenToStreamAndResume) {
    struct Case {
        std::string command;
        std::optional<std::string> session;
        std::string expected;
    };
    const Case cases[] = {
        {"claude", std::nullopt, "claude " + kFlags},
        {"claude -p 'list the files'", std::nullopt, "claude " + kFlagTextButPrint + " -p 'list the files'"},
        {"claude -p \"it's late\"", std::nullopt, "claude " + kFlagTextButPrint + " -p 'it'\\''s late'"},
        {"claude --print \"it's\" --output-format json", "s-1",
         "claude --resume s-1 --print 'it'\\''s' --output-format json"},
        {"claude -p 'x' --output-format json", std::nullopt,
         "claude --permission-mode bypassPermissions --verbose --include-partial-messages -p 'x' --output-format "
         "json"},
        {"claude --continue -p 'go on'", "s-1", "claude " + kFlagTextButPrint + " --resume s-1 -p 'go on'"},
        {"claude -p 'go on'", "s-1", "claude --resume s-1 " + kFlagTextButPrint + " -p 'go on'"},
        {"claude --resume s-0 -p 'go on'", "s-1", "claude " + kFlagTextButPrint + " --resume s-0 -p 'go on'"},
        {"cd app && claude -p 'fix it'", std::nullopt, "cd app && claude " + kFlagTextButPrint + " -p 'fix it'"},
        {"/opt/bin/claude", std::nullopt, "/opt/bin/claude " + kFlags},
        // The shell must still expand these prompts.
        {"claude -p \"$(cat /tmp/prompt.txt)\"", std::nullopt,
         "claude " + kFlagTextButPrint + " -p \"$(cat /tmp/prompt.txt)\""},
        {"claude -p \"costs $5\"", std::nullopt, "claude " + kFlagTextButPrint + " -p \"costs $5\""},
        {"claude -p \"say \\\"hi\\\"\"", std::nullopt, "claude " + kFlagTextButPrint + " -p \"say \\\"hi\\\"\""},
        // What follows the prompt stays an argument; --continue is replaced only as a word.
        {"claude -p \"do it\" --continue", "s-1", "claude " + kFlagTextButPrint + " -p 'do it' --resume s-1"},
        {"claude -p 'never --continue here'", "s-1",
         "claude --resume s-1 " + kFlagTextButPrint + " -p 'never --continue here'"},
        {"claude -p \"summarise\" --model opus", std::nullopt,
         "claude " + kFlagTextButPrint + " -p 'summarise' --model opus"},
        // Every coding-agent command of a chain, wherever it stands.
        {"cd app && npm install && claude -p 'fix it'", std::nullopt,
         "cd app && npm install && claude " + kFlagTextButPrint + " -p 'fix it'"},
        {"claude -p 'a' && claude -p 'b'", std::nullopt,
         "claude " + kFlagTextButPrint + " -p 'a' && claude " + kFlagTextButPrint + " -p 'b'"},
        // Not the coding agent: unchanged, blanks included.
        {"  git commit -m 'claude did it' ", "s-1", "  git commit -m 'claude did it' "},
        {"claudette -p x", "s-1", "claudette -p x"},
        // A backslash that ends the text would escape what is added after it: unchanged.
        {"echo a && claude\\", "s-1", "echo a && claude\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        mark_claude_cli_session_active(c.session);
        EXPECT_EQ(ensure_claude_cli_streaming_flags(c.command), c.expected);
    }
}

TEST_F(ClaudeCliSession, TheQuotingFixIsLogged) {
    test_support::LogCapture log(core::logger_for("Vestrel::engine::terminal::executor"));
    ensure_claude_cli_streaming_flags("claude -p \"it's late\"");
    EXPECT_TRUE(log.contains("info Fixed Claude CLI prompt quoting: double-quotes -> single-quotes (12 chars)"));
}

TEST_F(ClaudeCliSession, OnlyPlainSessionIdsAreRemembered) {
    const std::string longest(64, 'a');
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {"5f0c1c8e-2b4a-4c1e-9d7e-0a1b2c3d4e5f", "5f0c1c8e-2b4a-4c1e-9d7e-0a1b2c3d4e5f"},
        {longest, longest},
        {longest + "a", std::nullopt},
        {"x; touch pwned", std::nullopt},
        {"$(id)", std::nullopt},
        {"a b", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [id, stored] : cases) {
        SCOPED_TRACE(id.value_or("(none)"));
        mark_claude_cli_session_active("earlier-session");
        mark_claude_cli_session_active(id);
        EXPECT_EQ(remembered_session(), stored);
        // Nothing is resumed when nothing was stored.
        EXPECT_EQ(ensure_claude_cli_streaming_flags("claude").find("--resume") != std::string::npos,
                  stored.has_value());
    }
}

}  // namespace
}  // namespace engine::terminal::executor
