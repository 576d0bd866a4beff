// The chat router: command words, the model's reply read as an intent, the
// task block and the routing call each bot makes.

#include <gtest/gtest.h>

#include "chat_bot/chat_bot_fixture.hpp"
#include "engine/chat_bot/chat_intent.hpp"
#include "engine/chat_bot/router.hpp"
#include "engine/discord_bot/profile.hpp"
#include "engine/telegram_bot/profile.hpp"
#include "repository/automation_execution_repository.hpp"
#include "repository/automation_repository.hpp"

namespace {

using namespace chat_bot_test;
namespace cb = engine::chat_bot;
namespace in = engine::chat_bot::intent;

// Adds a helper that stores a named automation with one execution run of a given status in the
// fixture's database.
class RouterTest : public ChatBotTest {
protected:
    // An automation with one run; its id.
    std::int64_t add_run(const std::string& name, const std::string& status,
                         const std::optional<std::string>& message = std::nullopt) {
        namespace runs = repository::automation_execution_repository;
        // All steps share one database callback, and TRY returns the first failure out of the
        // lambda.
        return state
            ->db([&](SQLite::Database& db) -> core::Result<std::int64_t> {
                const auto id = TRY(repository::automation_repository::save_automation(db, name, "o", "", ""));
                const auto run = TRY(runs::create_execution_run(db, id, std::nullopt));
                TRY_VOID(runs::update_execution_run_status_with_clipboard(db, run, status, std::nullopt, std::nullopt));
                // The completion message is written only when one is given, so a run can have no
                // message or an empty one, as run D below shows.
                if (message) TRY(runs::update_completion_message(db, run, *message));
                // Runs made within one second must still come in their order.
                db.exec("UPDATE automation_execution_runs SET started_at = '2026-01-01T00:00:0" +
                        std::to_string(++runs_made_) + "Z' WHERE id = " + std::to_string(run));
                return id;
            })
            .value();
    }

    // Counts the runs made by this fixture. Each run's started_at takes this count as its seconds
    // digit, so the first run starts at second 1 and the second at second 2, and later runs sort
    // as newer.
    int runs_made_ = 0;
};

// Surrounding whitespace and letter case are ignored, and a leading slash is optional. "start" is
// the exception: it counts only as "/start", which maps to Help. Any extra word, as in "help me",
// or empty text gives no command.
TEST(CommandIntent, MatchesWholeWordsAfterLowerCasingAndTrimming) {
    const std::pair<std::string, std::optional<cb::ChatIntent>> cases[] = {
        {" /HELP ", in::Help{}}, {"help", in::Help{}},     {"/start", in::Help{}},   {"start", std::nullopt},
        {"List", in::List{}},    {"/list", in::List{}},    {"status\n", in::Status{}}, {"/status", in::Status{}},
        {"STOP", in::Stop{}},    {"/stop", in::Stop{}},    {"help me", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [text, intent] : cases) EXPECT_EQ(cb::command_intent(text), intent) << text;
}

// A model reply may wrap the JSON in a code fence or in prose, and the object inside is read.
// Missing texts fall back to stock wording. Anything unreadable or unknown, two objects in one
// reply, or a schedule that is not an object all become NewTask.
TEST_F(RouterTest, ParseLlmIntentReadsTheReplyWithDefaults) {
    // Builds the expected ScheduledTask from a type, an hour, optional days and a label.
    const auto schedule = [](std::string type, std::uint32_t hour, std::optional<std::vector<std::uint32_t>> days,
                             std::string label) {
        return cb::ChatIntent(in::ScheduledTask{{std::move(type), hour, std::move(days), std::move(label)}});
    };
    // For schedules, the type defaults to daily, the hour to 9 and the label to the type. An
    // integer hour is clamped into 0..23, so 30 gives 23 and -4 gives 0, but 14.0, "14" or a value
    // too large to read keeps 9. Integer days are clamped into 0..6 and other values are dropped,
    // so [1,"3",9,-2,5.5] gives 1, 6, 0.
    const std::pair<std::string, cb::ChatIntent> cases[] = {
        {R"({"intent":"quick_reply","reply":"Hi!"})", in::QuickReply{"Hi!"}},
        {"```json\n{\"intent\":\"quick_reply\",\"reply\":\"a ``` b\"}\n```", in::QuickReply{"a  b"}},
        {"Sure! {\"intent\":\"quick_reply\",\"reply\":\"x\"} Hope that helps.", in::QuickReply{"x"}},
        {R"({"intent":"quick_reply"})", in::QuickReply{"Hey! What would you like me to do?"}},
        {R"({"intent":"quick_reply","reply":""})", in::QuickReply{""}},
        {R"({"intent":"needs_clarification","question":"Which?"})", in::NeedsClarification{"Which?"}},
        {R"({"intent":"needs_clarification"})", in::NeedsClarification{"Could you provide more details?"}},
        {R"({"intent":"new_task","confidence":0.9})", in::NewTask{}},
        {R"({"intent":"new_task","schedule":null})", in::NewTask{}},
        {R"({"intent":"new_task","schedule":"daily"})", in::NewTask{}},
        {R"({"intent":"new_task","schedule":{}})", schedule("daily", 9, std::nullopt, "daily")},
        {R"({"intent":"new_task","schedule":{"recurrence_type":"weekdays","execution_hour":30}})",
         schedule("weekdays", 23, std::nullopt, "weekdays")},
        {R"({"intent":"new_task","schedule":{"execution_hour":-4,"label":"L"}})", schedule("daily", 0, std::nullopt, "L")},
        {R"({"intent":"new_task","schedule":{"execution_hour":14.0}})", schedule("daily", 9, std::nullopt, "daily")},
        {R"({"intent":"new_task","schedule":{"execution_hour":"14"}})", schedule("daily", 9, std::nullopt, "daily")},
        {R"({"intent":"new_task","schedule":{"execution_hour":18446744073709551615}})",
         schedule("daily", 9, std::nullopt, "daily")},
        {R"({"intent":"new_task","schedule":{"recurrence_type":"weekly","recurrence_days":[1,"3",9,-2,5.5]}})",
         schedule("weekly", 9, std::vector<std::uint32_t>{1, 6, 0}, "weekly")},
        {R"({"intent":"new_task","schedule":{"recurrence_days":[]}})",
         schedule("daily", 9, std::vector<std::uint32_t>{}, "daily")},
        {R"({"intent":"NEW_TASK"})", in::NewTask{}},
        {R"({"intent":"schedule"})", in::NewTask{}},
        {R"({"intent":7})", in::NewTask{}},
        {R"(["intent"])", in::NewTask{}},
        {"} then {", in::NewTask{}},
        {"no json at all", in::NewTask{}},
        {R"({"intent":"quick_reply","reply":"x"} {"intent":"new_task"})", in::NewTask{}},
        {R"({"intent":"continue_task"})", in::NewTask{}},  // no run yet
        {"", in::NewTask{}},
    };
    // The reply text is streamed on failure so the failing case names itself.
    for (const auto& [reply, intent] : cases) EXPECT_EQ(cb::parse_llm_intent(*state, reply), intent) << reply;
}

// The automation_id in the reply does not choose the task. The automation of the newest run, made
// second here, is the one named.
TEST_F(RouterTest, ContinueTaskNamesTheAutomationOfTheMostRecentRun) {
    add_run("Older", "completed");
    const auto recent = add_run("Send report", "completed");
    EXPECT_EQ(cb::parse_llm_intent(*state, R"({"intent":"continue_task","automation_id":1})"),
              cb::ChatIntent(in::ContinueTask{"Send report", recent}));
}

// An empty store gives a placeholder line. With four runs, only the three newest appear, newest
// first. A result is shown only when a message was stored, even an empty one. The long message
// keeps its 119 ASCII letters and drops the two-byte é and the "!", so the cut never splits a
// character.
TEST_F(RouterTest, TheTaskBlockListsTheThreeNewestRuns) {
    EXPECT_EQ(cb::build_task_context(*state), "(No previous tasks)");
    add_run("A", "completed");
    add_run("B", "failed");
    add_run("C", "completed", std::string(119, 'r') + "é!");
    add_run("D", "stopped", "");
    EXPECT_EQ(cb::build_task_context(*state), "- \"D\" (stopped) — Result: \"\"\n"
                                              "- \"C\" (completed) — Result: \"" +
                                                  std::string(119, 'r') + "\"\n"
                                                                          "- \"B\" (failed)");
}

// Pins the system prompt's length, start and end, so any change to its text fails here. The user
// prompt quotes the message without escaping the quotes inside it.
TEST(RouterPrompt, KeepsItsExactTextAndFormat) {
    EXPECT_EQ(cb::router_prompt().size(), 2483U);
    EXPECT_TRUE(cb::router_prompt().starts_with("You are a routing classifier"));
    EXPECT_TRUE(cb::router_prompt().ends_with("do not strip it."));
    EXPECT_EQ(cb::router_user_prompt("h", "t", "m \"q\""),
              "Conversation history:\nh\n\nRecent automation tasks:\nt\n\nNew message: \"m \"q\"\"");
}

// Words split on any whitespace, including tabs and the no-break space U+00A0, and are joined
// again with single spaces. Blank input gives an empty name.
TEST(TaskName, TakesTheFirstFiveWords) {
    EXPECT_EQ(cb::task_name("one two three four five six seven eight"), "one two three four five");
    EXPECT_EQ(cb::task_name("  open\t\t mail \u00A0 "), "open mail");
    EXPECT_EQ(cb::task_name("   "), "");
}

// With the proxy choice, the Discord call falls back to NewTask without reaching the model; the
// one request recorded below comes from Telegram.
TEST_F(RouterTest, EachBotAsksTheModelItOffers) {
    set("api_choice", "proxy");
    set("user_id", "user_a_b_c");
    EXPECT_EQ(cb::llm_classify<engine::discord_bot::Profile>(app, "1", "open mail"), cb::ChatIntent(in::NewTask{}));
    choose_claude();
    model.reply({R"({"intent":"quick_reply","reply":"hello"})"});
    // A message recorded in the Telegram bot's shared state is what appears under "Conversation
    // history" in the prompt.
    cb::Bot<engine::telegram_bot::Profile>::instance().state.record_message(31337, "user", "hi there");
    EXPECT_EQ(cb::classify<engine::telegram_bot::Profile>(app, 31337, "hi there"),
              cb::ChatIntent(in::QuickReply{"hello"}));
    // Only the Telegram classification reached the model, so exactly one request is recorded.
    ASSERT_EQ(model.asked().size(), 1U);
    const auto asked = model.asked().at(0);
    EXPECT_EQ(asked.system, cb::router_prompt());
    // The routing call caps the model's answer at 300 tokens.
    EXPECT_EQ(asked.max_tokens, 300);
    EXPECT_EQ(asked.user, "Conversation history:\nuser: hi there\n\nRecent automation tasks:\n(No previous tasks)\n\n"
                          "New message: \"hi there\"");
    // When the model fails with status 500, classification still yields NewTask and not an error.
    model.fail(500);
    EXPECT_EQ(cb::classify<engine::telegram_bot::Profile>(app, 31337, "and again"), cb::ChatIntent(in::NewTask{}));
}

}  // namespace
