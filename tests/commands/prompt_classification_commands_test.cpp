// The two prompt classifiers through the registry, against the loopback Claude
// service: what the model is sent, how its labels come back, and the
// fallbacks when it cannot be asked.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "engine/remote_bridge/classifier_prompts.hpp"
#include "support/log_capture.hpp"
#include "support/mock_claude.hpp"
#include "support/temp_dir.hpp"
#include "test_app.hpp"

namespace {

using nlohmann::json;

// The fixture selects Claude in SetUp, so each classifier call that asks a model reaches the
// loopback mock. A test can then read the exact request back from the mock.
class PromptClassification : public testing::Test {
protected:
    void SetUp() override { app.choose_claude(); }
    void set(const std::string& key, const std::string& value) { app.set(key, value); }
    // Sends the arguments as JSON text and expects success. The answer is parsed as ordered_json
    // so that dump() keeps the command's own key order. A failed call parses "null" instead, so
    // the test goes on and reports the mismatch.
    nlohmann::ordered_json call(const std::string& command, const json& args) {
        auto answer = app.call(command, args.dump());
        EXPECT_TRUE(answer.ok) << answer.text;
        return nlohmann::ordered_json::parse(answer.ok ? answer.text : "null");
    }
    // Both helpers discard the classification and return the user message of the newest request
    // the mock received. That is the context text the command built from the arguments.
    std::string desktop_message(const json& args) {
        call("classify_desktop_prompt", args);
        return claude.asked().back().user;
    }
    std::string continuation_message(const json& args) {
        call("classify_continuation_prompt", args);
        return claude.asked().back().user;
    }

    test_support::TempDir dir;
    commands_test::TestApp app{dir / "data"};
    test_support::MockClaude claude;
};

TEST_F(PromptClassification, DesktopRequestCarriesTheContext) {
    // The mock gives this reply to the next request. The command answers it unchanged, as the next
    // check shows.
    claude.reply(
        {R"({"classification":"new_task","reply":null,"clarification_question":null,"confidence":0.9})"});
    const auto result = call("classify_desktop_prompt", {{"prompt", "Open the \"Q3\" sheet"}});
    EXPECT_EQ(result.dump(),
              R"({"classification":"new_task","reply":null,"clarification_question":null,"confidence":0.9})");
    const auto asked = claude.asked().at(0);
    // A token cap of 500 on the request.
    EXPECT_EQ(asked.max_tokens, 500);
    // Pins the length of the desktop classifier's system prompt, so any edit to that prompt shows
    // up here.
    EXPECT_EQ(asked.system.size(), 3032U);
    // With only a prompt, the context says there is no previous task. The prompt is quoted, and
    // its own quotes are not escaped.
    EXPECT_EQ(asked.user,
              "Context:\nNo previous task in this session.\n\nUser prompt: \"Open the \"Q3\" sheet\"\n\n"
              "Classify this prompt.");

    // A previous objective without a completion message gets the "(no completion message)" filler.
    // "Completed:" stays empty when no elapsed time is given.
    EXPECT_EQ(
        desktop_message({{"prompt", "p"}, {"lastObjective", "Find flights"}}),
        "Context:\nPrevious task: Find flights\nCompletion message: (no completion message)\nCompleted: "
        "\n\nUser prompt: \"p\"\n\nClassify this prompt.");
    // 1999 ms becomes "1 seconds ago": the elapsed time is cut to whole seconds. The chat history
    // lines follow under "Recent conversation", one per line, in the given order.
    EXPECT_EQ(
        desktop_message({{"prompt", "p"},
                         {"lastObjective", "Find flights"},
                         {"lastCompletionMessage", "Found 3"},
                         {"timeSinceCompletionMs", 1999},
                         {"chatHistory", {"user: hi", "assistant: hello"}}}),
        "Context:\nPrevious task: Find flights\nCompletion message: Found 3\nCompleted: 1 seconds ago\n\n"
        "Recent conversation:\nuser: hi\nassistant: hello\n\nUser prompt: \"p\"\n\nClassify this prompt.");
}

TEST_F(PromptClassification, DesktopFallsBackToTheHeuristic) {
    const json hello{{"prompt", "hello"}};
    const std::string heuristic =
        R"({"classification":"quick_reply","reply":"I can help with that! What desktop )"
        R"(task would you like me to perform?","clarification_question":null,"confidence":0.7})";
    struct Case {
        std::string why;
        std::string api_choice;
        // An empty reply here stands for a failed call, made with claude.fail(500) below.
        std::string reply;  // empty: the service fails
    };
    // Each case must end in the same quick_reply heuristic. "Claude" with a capital letter counts
    // as an unknown choice, so the choice is matched case-sensitively. An empty choice is unknown
    // too.
    const Case cases[] = {
        {"unreadable reply", "claude", "}{"},
        {"no confidence", "claude", R"({"classification":"new_task"})"},
        {"failed call", "claude", ""},
        {"unknown choice", "Claude", R"({"classification":"new_task","confidence":1})"},
        {"no choice", "", R"({"classification":"new_task","confidence":1})"},
    };
    // Captures the remote bridge logger, so the warnings for an unknown choice and an unreadable
    // reply can be checked.
    test_support::LogCapture log(core::logger_for("Vestrel::engine::remote_bridge"));
    for (const auto& c : cases) {
        set("api_choice", c.api_choice);
        if (c.reply.empty())
            claude.fail(500);
        else
            claude.reply({c.reply});
        // The heuristic answer for "hello" is a quick_reply with a fixed reply and a confidence of
        // 0.7.
        EXPECT_EQ(call("classify_desktop_prompt", hello).dump(), heuristic) << c.why;
    }
    // Only the three cases whose choice is "claude" reach the mock. The two unknown choices fall
    // back before any request.
    EXPECT_EQ(claude.request_count(), 3U) << "unknown choices ask no model";
    // The warning quotes the choice as stored; here it is the empty one from the last case.
    EXPECT_TRUE(log.contains("warning [RemoteBridge] Unknown API choice '', falling back to heuristics"));
    EXPECT_TRUE(
        log.contains("warning [RemoteBridge] Failed to parse LLM response '}{', falling back to heuristics: "
                     "Invalid JSON boundaries"));

    set("api_choice", "claude");
    set("api_key_claude", "");
    // With an empty Claude key, and then with the proxy choice and no sign-in, the command falls
    // back to the heuristic without a request. The count below stays at 3.
    EXPECT_EQ(call("classify_desktop_prompt", hello).dump(), heuristic);
    set("api_choice", "proxy");
    EXPECT_EQ(call("classify_desktop_prompt", hello).dump(), heuristic);
    EXPECT_EQ(claude.request_count(), 3U) << "no credential, no request";
}

TEST_F(PromptClassification, ContinuationContextKeepsTheFirstStepsAndLines) {
    // One reply, used for the first continuation call.
    claude.reply({R"({"classification":"continuation","reply":null,"confidence":0.9})"});
    json steps = json::array();
    // 25 steps and 12 chat lines: more of each than the message keeps.
    for (int i = 1; i <= 25; ++i) steps.push_back("step " + std::to_string(i));
    json chat = json::array();
    for (int i = 1; i <= 12; ++i) chat.push_back("line " + std::to_string(i));

    const std::string message = continuation_message({{"prompt", "and then?"},
                                                      {"previousObjective", "Collect prices"},
                                                      {"previousCompletionMessage", "Done"},
                                                      {"recentSteps", steps},
                                                      {"chatHistory", chat},
                                                      {"isPlaying", true}});
    // Only the first 20 steps and the first 10 chat lines go into the message. It is the earliest
    // ones that are kept, not the latest.
    EXPECT_NE(message.find("- step 20\n"), std::string::npos);
    EXPECT_EQ(message.find("- step 21"), std::string::npos);
    EXPECT_NE(message.find("line 10\n"), std::string::npos);
    EXPECT_EQ(message.find("line 11"), std::string::npos);
    // The sections come in a fixed order: objective, last completion message, then the steps, each
    // as "- " plus the step.
    EXPECT_TRUE(
        message.starts_with("Previous task objective:\nCollect prices\n\nLast completion message:\nDone\n\n"
                            "Recent execution steps (most recent last):\n- step 1\n"));
    // With isPlaying true, the message ends with the RUNNING note, then the quoted follow-up and
    // the closing instruction.
    EXPECT_TRUE(message.ends_with(
        "\nThe task is currently RUNNING — the user's message may be an interrupt/redirect.\n"
        "---\n\nUser's follow-up message:\n\"and then?\"\n\n"
        "Classify as continuation or quick_reply."));
    const auto asked = claude.asked().back();
    // The continuation classifier sends its fixed system prompt and the same token cap as the
    // desktop one.
    EXPECT_EQ(asked.system, engine::remote_bridge::kContinuationClassifierSystemPrompt);
    EXPECT_EQ(asked.max_tokens, 500);

    // An empty completion message drops its section entirely. Without steps, chat or isPlaying,
    // only the objective remains, followed by the COMPLETED note.
    EXPECT_EQ(
        continuation_message(
            {{"prompt", "x"}, {"previousObjective", "o"}, {"previousCompletionMessage", ""}}),
        "Previous task objective:\no\n\nThe task has COMPLETED — the user's message may extend it or just "
        "chat.\n---\n\nUser's follow-up message:\n\"x\"\n\nClassify as continuation or quick_reply.");
}

// How the model's labels map. "Continue" and "continue_task" become continuation. "QUICK_REPLY" is
// passed through as sent. Any other label becomes continuation with its reply dropped but its
// clarification question kept. A missing clarification question is added as null. A reply without
// confidence is replaced by the default: continuation, null reply, confidence 0.5.
TEST_F(PromptClassification, ContinuationLabels) {
    struct Case {
        std::string reply;
        std::string result;
    };
    const Case cases[] = {
        {R"({"classification":"Continue","reply":"r","confidence":0.9})",
         R"({"classification":"continuation","reply":"r","clarification_question":null,"confidence":0.9})"},
        {R"({"classification":"continue_task","reply":null,"confidence":0.3})",
         R"({"classification":"continuation","reply":null,"clarification_question":null,"confidence":0.3})"},
        {R"({"classification":"QUICK_REPLY","reply":"Sure","confidence":0.8})",
         R"({"classification":"QUICK_REPLY","reply":"Sure","clarification_question":null,"confidence":0.8})"},
        {R"({"classification":"new_task","reply":"dropped","clarification_question":"q","confidence":0.4})",
         R"({"classification":"continuation","reply":null,"clarification_question":"q","confidence":0.4})"},
        {R"({"classification":"quick_reply","reply":"no confidence"})",
         R"({"classification":"continuation","reply":null,"clarification_question":null,"confidence":0.5})"},
    };
    const json args{{"prompt", "thanks"}, {"previousObjective", "o"}};
    // Each case queues its reply first, so each call meets its own answer.
    for (const auto& c : cases) {
        claude.reply({c.reply});
        EXPECT_EQ(call("classify_continuation_prompt", args).dump(), c.result) << c.reply;
    }

    set("api_key_claude", "");
    // The request count is taken here, so the check below shows that the keyless call asked
    // nothing.
    const auto before = claude.request_count();
    // Without a Claude key, the answer is the same default as a reply without confidence.
    EXPECT_EQ(
        call("classify_continuation_prompt", args).dump(),
        R"({"classification":"continuation","reply":null,"clarification_question":null,"confidence":0.5})");
    EXPECT_EQ(claude.request_count(), before) << "no credential, no request";
}

// previousObjective is required. The call fails with an error that names both the argument and the
// command.
TEST_F(PromptClassification, ContinuationNeedsThePreviousObjective) {
    const auto answer = app.call("classify_continuation_prompt", R"({"prompt":"x"})");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text,
              "invalid args `previousObjective` for command `classify_continuation_prompt`: command "
              "classify_continuation_prompt missing required key previousObjective");
}

}  // namespace
