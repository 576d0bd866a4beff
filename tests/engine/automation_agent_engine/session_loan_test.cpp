// The run's conversation lent to a model call: the call sees what a copy of
// the whole conversation would send, and the conversation keeps every message.
#include "engine/automation_agent_engine/session_loan.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/usage_tracker.hpp"

namespace {

namespace agent = engine::automation_agent_engine;
using engine::types::LLMSession;
using engine::types::Message;

std::optional<LLMSession>& held_session() { return engine::usage_tracker::LLM_SESSION().session; }

void hold(std::optional<LLMSession> session) {
    std::lock_guard lock(engine::usage_tracker::LLM_SESSION().mutex);
    held_session() = std::move(session);
}

// A conversation of `exchanges` answered turns after the first prompt.
LLMSession conversation(int exchanges) {
    LLMSession session("loan", "SYSTEM", "prompt 0");
    for (int n = 1; n <= exchanges; ++n) {
        session.add_assistant_response("reply " + std::to_string(n - 1));
        session.add_user_message("prompt " + std::to_string(n));
    }
    return session;
}

class SessionLoanTest : public ::testing::Test {
protected:
    void TearDown() override { hold(std::nullopt); }
};

TEST_F(SessionLoanTest, ACallSendsWhatTheWholeConversationWouldAndAllIsKept) {
    for (int exchanges : {0, 1, 5}) {
        SCOPED_TRACE(exchanges);
        LLMSession whole = conversation(exchanges);
        whole.usage.input_tokens = 7;
        hold(whole);

        auto loan = agent::lend_session();
        ASSERT_TRUE(loan);
        EXPECT_EQ(loan->session.system_prompt(), whole.system_prompt());
        EXPECT_EQ(loan->session.usage, whole.usage);
        // The call adds its prompt, sends the newest two, then adds the reply.
        whole.add_user_message("next");
        loan->session.add_user_message("next");
        EXPECT_EQ(loan->session.get_messages_for_api(), whole.get_messages_for_api());
        whole.add_assistant_response("answer");
        loan->session.add_assistant_response("answer");
        whole.usage.input_tokens = 9;
        loan->session.usage.input_tokens = 9;

        agent::take_back_session(std::move(*loan));
        std::lock_guard lock(engine::usage_tracker::LLM_SESSION().mutex);
        ASSERT_TRUE(held_session());
        EXPECT_EQ(held_session()->messages, whole.messages);
        EXPECT_EQ(held_session()->usage, whole.usage);
    }
}

TEST_F(SessionLoanTest, AFailedCallLeavesTheConversationAsItWas) {
    hold(conversation(2));
    auto loan = agent::lend_session();
    ASSERT_TRUE(loan);
    loan->session.add_user_message("never answered");
    loan.reset();  // the call failed: nothing is taken back
    std::lock_guard lock(engine::usage_tracker::LLM_SESSION().mutex);
    EXPECT_EQ(held_session()->messages, conversation(2).messages);
}

TEST_F(SessionLoanTest, NothingIsLentOrTakenBackWithoutAConversation) {
    EXPECT_FALSE(agent::lend_session());
    hold(conversation(1));
    auto loan = agent::lend_session();
    ASSERT_TRUE(loan);
    hold(std::nullopt);  // the run ended meanwhile
    agent::take_back_session(std::move(*loan));
    std::lock_guard lock(engine::usage_tracker::LLM_SESSION().mutex);
    EXPECT_FALSE(held_session()) << "an ended run's conversation stays dropped";
}

}  // namespace
