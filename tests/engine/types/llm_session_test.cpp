#include "engine/types/llm_session.hpp"

#include <gtest/gtest.h>

#include "core/text_cut.hpp"

namespace {

using engine::types::LLMSession;
using engine::types::Message;

const std::string kCommandHeader =
    "\n## APP-SPECIFIC COMMANDS AVAILABLE\n"
    "\u26A0\uFE0F The following commands are available ONLY for this application and are MORE "
    "RELIABLE than clicking UI elements:\n";

TEST(LLMSession, NewSessionHoldsSystemAndFirstUserMessage) {
    LLMSession s("run-1", "SYS", "Ready to begin automation execution.");
    EXPECT_EQ(s.messages, (std::vector<Message>{{"system", "SYS"}, {"user", "Ready to begin automation execution."}}));
    EXPECT_EQ(s.base_system_prompt, "SYS");
    EXPECT_FALSE(s.current_app.has_value());
    EXPECT_EQ(s.usage, entity::token_usage::TokenUsage{});
}

TEST(LLMSession, WindowGrowsToTwoAndNeverIncludesTheSystemMessage) {
    LLMSession s("id", "SYS", "u1");
    EXPECT_EQ(s.get_messages_for_api(), (std::vector<Message>{{"user", "u1"}}));
    s.add_assistant_response("a1");
    EXPECT_EQ(s.get_messages_for_api(), (std::vector<Message>{{"user", "u1"}, {"assistant", "a1"}}));
    s.add_user_message("u2");
    EXPECT_EQ(s.get_messages_for_api(), (std::vector<Message>{{"assistant", "a1"}, {"user", "u2"}}));
    s.add_assistant_response("a2");
    s.add_user_message("u3");
    EXPECT_EQ(s.get_messages_for_api(), (std::vector<Message>{{"assistant", "a2"}, {"user", "u3"}}));
    EXPECT_EQ(s.messages.size(), 6u) << "earlier turns stay in the session";
}

// The next call sends the kept reply back: a reply within the echo bound is kept
// byte for byte, a longer one as its echo.
TEST(LLMSession, AReplyIsKeptWholeUpToTheEchoBoundAndAsAnEchoPastIt) {
    const std::size_t bound = core::text_cut::kEchoBytes;
    const std::string within(bound, 'a'), past = std::string(bound, 'b') + "é";
    const std::pair<std::string, std::string> cases[] = {
        {"CLICK:3 || press OK\n", "CLICK:3 || press OK\n"},
        {within, within},
        {past, std::string(bound, 'b') + "... [2002 bytes in all]"},
    };
    for (const auto& [reply, kept] : cases) {
        LLMSession s("id", "SYS", "u1");
        s.add_assistant_response(reply);
        EXPECT_EQ(s.messages.back(), (Message{"assistant", kept})) << reply.size();
    }
}

TEST(LLMSession, AppCommandsAreAppliedOncePerApplication) {
    LLMSession s("id", "BASE", "u1");
    s.apply_app_commands("Excel", "EXCEL_TYPE ...");
    EXPECT_EQ(s.messages[0].content, "BASE" + kCommandHeader + "EXCEL_TYPE ...\n");
    EXPECT_EQ(s.current_app, "Excel");

    // Same application again: the block is not rebuilt even if the commands differ.
    s.apply_app_commands("Excel", "OTHER");
    EXPECT_EQ(s.messages[0].content, "BASE" + kCommandHeader + "EXCEL_TYPE ...\n");

    // Switching to an application without commands restores the bare prompt.
    s.apply_app_commands("Safari", std::nullopt);
    EXPECT_EQ(s.messages[0].content, "BASE");
    EXPECT_EQ(s.current_app, "Safari");

    s.apply_app_commands(std::nullopt, std::nullopt);
    EXPECT_FALSE(s.current_app.has_value());
    s.messages[0].content = "untouched";
    s.apply_app_commands(std::nullopt, "X");  // no app, none current: nothing to do
    EXPECT_EQ(s.messages[0].content, "untouched");
}

TEST(LLMSession, NewBasePromptDropsTheCommandBlock) {
    LLMSession s("id", "OLD", "u1");
    s.apply_app_commands("Word", "WORD_...");
    s.set_base_system_prompt("PHASE 2");
    EXPECT_EQ(s.messages[0].content, "PHASE 2");
    EXPECT_EQ(s.base_system_prompt, "PHASE 2");
    EXPECT_FALSE(s.current_app.has_value());
    // The same application now gets its block again on top of the new prompt.
    s.apply_app_commands("Word", "WORD_...");
    EXPECT_EQ(s.messages[0].content, "PHASE 2" + kCommandHeader + "WORD_...\n");
}

}  // namespace
