// Chat messages from intake to the last reply: tasks and their completion
// replies, schedules, questions before and during a run, the queues, and the
// one-run-at-a-time rule.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <future>
#include <mutex>
#include <stdexcept>

#include "chat_bot/chat_bot_fixture.hpp"
#include "engine/automation_agent_engine/controls.hpp"
#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/chat_bot/message_text.hpp"
#include "engine/discord_bot/discord_bot.hpp"
#include "engine/telegram_bot/telegram_bot.hpp"
#include "repository/automation_execution_repository.hpp"
#include "repository/automation_repository.hpp"
#include "repository/schedule_repository/schedule_repository.hpp"
#include "support/event_recorder.hpp"
#include "support/run_state_reset.hpp"

namespace {

using namespace chat_bot_test;
namespace tg = engine::telegram_bot;
namespace dc = engine::discord_bot;
namespace run_engine = engine::automation_agent_engine;

// Recognizes the help reply by its start, since the full text is long.
constexpr const char* kHelpStart = "Vestrel commands:";

class MessageHandlingTest : public ChatBotTest {
protected:
    MessageHandlingTest() {
        // Run slot and clarification state are process-wide. Resetting them before and after each
        // test keeps a previous or failed test's run out of this one.
        test_support::reset_run_state();
        choose_claude();
        set("telegram_allowed_users", "5");
        set("discord_allowed_users", "u5");
    }
    ~MessageHandlingTest() override { test_support::reset_run_state(); }

    void tell(std::int64_t chat, const std::string& text) {
        // Sender 5 matches the allowed list set in the constructor, so every message told is
        // admitted.
        tg::receive_message(app, "T", {.chat = {chat}, .from = tg::TgUser{5}, .text = text});
    }
    void tell(const std::string& channel, const std::string& text) {
        dc::receive_message(app, "T",
                            {.id = "m", .channel_id = channel, .content = text, .author = {.id = "u5", .username = "ann"}});
    }

    // An automation whose one run ended as given.
    std::int64_t automation_with_run(const std::string& status, const std::optional<std::string>& message) {
        namespace runs = repository::automation_execution_repository;
        // Saves the automation, creates its one run and sets the status, then stores the
        // completion message only when one is given. Any failing step fails the result, and
        // value() throws.
        return state
            ->db([&](SQLite::Database& db) -> core::Result<std::int64_t> {
                const auto id = TRY(repository::automation_repository::save_automation(db, "Mail", "o", "", ""));
                const auto run = TRY(runs::create_execution_run(db, id, std::nullopt));
                TRY_VOID(runs::update_execution_run_status_with_clipboard(db, run, status, std::nullopt, std::nullopt));
                if (message) TRY(runs::update_completion_message(db, run, *message));
                return id;
            })
            .value();
    }
    // Makes the next planning succeed with this automation, so its newest run decides the
    // completion reply.
    void plan_as(std::int64_t automation_id) {
        runs->answer(sa::SyntheticGenerationResponse{.success = true, .automation_id = automation_id});
    }
};

// Telegram strips the markdown, dropping the bold markers and showing the link as "text (url)".
// Discord keeps the stored text as it is. The mention prefix is removed before planning, so
// Discord's request is "do X" as both prompt and name.
TEST_F(MessageHandlingTest, ANewTaskIsAcknowledgedRunAndReportedInEachBotsForm) {
    const auto automation = automation_with_run("completed", "**Sent** the [mail](http://x)");
    plan_as(automation);
    model.reply({R"({"intent":"new_task","confidence":0.9})"});
    const auto chat = fresh_chat();
    tell(chat, "do X");
    EXPECT_EQ(wait_for_sent(chat, 2),
              (std::vector<std::string>{"Got it — starting now...", "Done. Sent the mail (http://x)"}));
    const auto channel = open_channel(fresh_chat());
    tell(channel, "<@42> do X");
    EXPECT_EQ(wait_for_sent(channel, 2),
              (std::vector<std::string>{"Got it — starting now...", "Done. **Sent** the [mail](http://x)"}));
    ASSERT_EQ(runs->requests().size(), 2U);
    EXPECT_EQ(runs->requests()[1], (std::pair<std::string, std::string>{"do X", "do X"}));
    EXPECT_EQ(runs->runs().size(), 2U);
}

// A text of megabytes reaches the router's request, the chat's history and the
// task's request only as its first bytes with its length, from either bot.
TEST_F(MessageHandlingTest, AHugeMessageIsCutWithItsLength) {
    // Ten MiB is 10485760 bytes, so the expected suffix reads "... [10485760 bytes in all]".
    const std::string huge(std::size_t{10} << 20, 'w');
    const std::string cut = fmt::format("... [{} bytes in all]", huge.size());
    plan_as(automation_with_run("completed", std::nullopt));
    model.reply({R"({"intent":"new_task","confidence":0.9})"});
    const auto chat = fresh_chat();
    const auto channel = open_channel(fresh_chat());
    tell(chat, huge);
    ASSERT_EQ(wait_for_sent(chat, 2).size(), 2u);
    tell(channel, "<@42> " + huge);
    ASSERT_EQ(wait_for_sent(channel, 2).size(), 2u);
    // The third message makes the model see the chat's history, which must hold the huge message
    // only in its cut form.
    tell(chat, "and again");
    ASSERT_EQ(wait_for_sent(chat, 4).size(), 4u);

    // A 64 KiB ceiling for each request body; the full text is 160 times larger.
    constexpr std::size_t kBound = 64 * 1024;
    const auto asked = model.asked();
    ASSERT_EQ(asked.size(), 3u);
    for (const auto& request : asked) {
        EXPECT_LT(request.body.size(), kBound);
        EXPECT_NE(request.user.find(cut), std::string::npos) << "the message itself or the chat's history";
    }
    const auto tasks = runs->requests();
    ASSERT_EQ(tasks.size(), 3u);
    // Only the first two task requests carried the huge text. The third, "and again", is short and
    // is left unchecked.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_LE(tasks[i].first.size(), engine::chat_bot::kMaxMessageTextBytes + cut.size());
        EXPECT_TRUE(tasks[i].first.ends_with(cut));
    }
}

// The schedule gets minute 0 and the "Local" timezone, which the model did not give. Its days are
// stored as the JSON text "[1,3]". A single schedule_changed event with action "created" is
// emitted.
TEST_F(MessageHandlingTest, AScheduledIntentStoresAScheduleAtTheFullHourInLocalTime) {
    const auto automation = automation_with_run("completed", std::nullopt);
    plan_as(automation);
    model.reply({R"({"intent":"new_task","schedule":{"recurrence_type":"weekly","execution_hour":8,)"
                 R"("recurrence_days":[1,3],"label":"Mon/Wed at 8am"}})"});
    test_support::EventRecorder recorder(*events);
    const auto chat = fresh_chat();
    tell(chat, "check mail every Monday and Wednesday at 8");
    EXPECT_EQ(wait_for_sent(chat, 2),
              (std::vector<std::string>{"Got it — running it now and scheduling: Mon/Wed at 8am.",
                                        "Done.\n\n✅ Scheduled: Mon/Wed at 8am"}));
    const auto schedules = state
                               ->db([&](SQLite::Database& db) {
                                   return repository::schedule_repository::get_schedules_for_automation(db, automation);
                               })
                               .value();
    ASSERT_EQ(schedules.size(), 1U);
    EXPECT_EQ(schedules[0].recurrence_type, "weekly");
    EXPECT_EQ(schedules[0].recurrence_days, "[1,3]");
    EXPECT_EQ(schedules[0].execution_hour, 8);
    EXPECT_EQ(schedules[0].execution_minute, 0);
    EXPECT_EQ(schedules[0].timezone, "Local");
    const auto changed = recorder.named("schedule_changed");
    ASSERT_EQ(changed.size(), 1U);
    EXPECT_EQ(changed[0].payload, (nlohmann::json{{"action", "created"}}));
}

// A schedule the checker could never start is refused by the store: the chat
// hears that scheduling failed, the task runs once and nothing is stored.
TEST_F(MessageHandlingTest, AScheduleThatCouldNeverRunIsNotStored) {
    const auto automation = automation_with_run("completed", std::nullopt);
    plan_as(automation);
    // Unlike the weekly schedule above, this monthly one names no days. The warning comes before
    // the run's "Done.".
    model.reply({R"({"intent":"new_task","schedule":{"recurrence_type":"monthly","execution_hour":8,)"
                 R"("label":"Monthly"}})"});
    test_support::EventRecorder recorder(*events);
    const auto chat = fresh_chat();
    tell(chat, "pay the rent every month");
    EXPECT_EQ(wait_for_sent(chat, 3),
              (std::vector<std::string>{"Got it — running it now and scheduling: Monthly.",
                                        "⚠️ Task created but scheduling failed — it will run once now.",
                                        "Done."}));
    const auto schedules = state
                               ->db([&](SQLite::Database& db) {
                                   return repository::schedule_repository::get_schedules_for_automation(db, automation);
                               })
                               .value();
    EXPECT_TRUE(schedules.empty());
    EXPECT_TRUE(recorder.named("schedule_changed").empty());
}

// Dropping the schedules table makes storing the schedule fail. Discord's warning has no leading
// symbol, unlike Telegram's. The run hook fails, and its error text is passed through into the
// final reply.
TEST_F(MessageHandlingTest, AFailedRunWithoutAStoredScheduleDoesNotCallTheScheduleActive) {
    plan_as(automation_with_run("failed", "x"));
    exec("DROP TABLE automation_schedules");
    model.reply({R"({"intent":"new_task","schedule":{"recurrence_type":"hourly","label":"Hourly"}})"});
    runs->when_run([](const RunLease&, std::int64_t) -> core::Result<void> { return core::fail("crashed"); });
    const auto channel = open_channel(fresh_chat());
    tell(channel, "ping every hour");
    EXPECT_EQ(wait_for_sent(channel, 3),
              (std::vector<std::string>{"Got it — running it now and scheduling: Hourly.",
                                        "Task created but scheduling failed — it will run once now.",
                                        "Task failed: crashed"}));
}

TEST_F(MessageHandlingTest, CompletionRepliesFollowTheNewestRun) {
    struct Case {
        std::string status;
        std::optional<std::string> message;
        std::string telegram;
    };
    // A completion message is shown only for completed runs, and an empty or missing one gives
    // plain "Done.". A stopped run ignores its message. A failed run without an error, and a run
    // still marked running, both report "unknown error".
    const Case cases[] = {
        {"completed", "**ok**", "Done. ok"},
        {"completed", "", "Done."},
        {"completed", std::nullopt, "Done."},
        {"stopped", "x", "Stopped."},
        {"failed", std::nullopt, "Failed: unknown error"},
        {"running", std::nullopt, "Failed: unknown error"},
    };
    model.reply({R"({"intent":"new_task"})"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        plan_as(automation_with_run(c.status, c.message));
        const auto chat = fresh_chat();
        tell(chat, "go");
        const auto sent = wait_for_sent(chat, 2);
        ASSERT_EQ(sent.size(), 2U);
        EXPECT_EQ(sent[1], c.telegram);
    }
    // A failed run's stored error, exactly as stored; no runs at all.
    const auto failed = state
                            ->db([&](SQLite::Database& db) -> core::Result<std::int64_t> {
                                namespace runs = repository::automation_execution_repository;
                                // The run stores its error as "**disk** full". The reply shows it
                                // unstripped, unlike completion messages.
                                const auto id = TRY(repository::automation_repository::save_automation(db, "F", "o", "", ""));
                                const auto run = TRY(runs::create_execution_run(db, id, std::nullopt));
                                TRY_VOID(runs::update_execution_run_status_with_clipboard(db, run, "failed",
                                                                                          "**disk** full", std::nullopt));
                                return id;
                            })
                            .value();
    // Automation 999999 has no runs, and that counts as done.
    for (const auto& [automation, expected] : {std::pair<std::int64_t, std::string>{failed, "Failed: **disk** full"},
                                               {999'999, "Done."}}) {
        plan_as(automation);
        const auto chat = fresh_chat();
        tell(chat, "go");
        EXPECT_EQ(wait_for_sent(chat, 2).back(), expected);
    }
}

TEST_F(MessageHandlingTest, GenerationFailuresAreReportedAndNothingRuns) {
    struct Case {
        core::Result<sa::SyntheticGenerationResponse> response;
        std::string reply;
    };
    // A failed Result reports its error as a task failure. An unsuccessful response reports its
    // own error or "Unknown error". A success without an automation id cannot be started.
    const Case cases[] = {
        {core::fail("store locked"), "Task failed: store locked"},
        {sa::SyntheticGenerationResponse{.success = false, .error = "no key"}, "Couldn't create task: no key"},
        {sa::SyntheticGenerationResponse{.success = false}, "Couldn't create task: Unknown error"},
        {sa::SyntheticGenerationResponse{.success = true}, "Task was created but couldn't be started."},
    };
    model.reply({R"({"intent":"new_task"})"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        runs->answer(c.response);
        const auto chat = fresh_chat();
        tell(chat, "go");
        EXPECT_EQ(wait_for_sent(chat, 2).back(), c.reply);
    }
    EXPECT_TRUE(runs->runs().empty());
}

// The next run holds the run slot until the test releases it (at the latest
// when the test ends, so a failed test leaves no run behind).
class HeldRun {
public:
    // The hook signals that it started, then blocks on the shared future, so the run keeps the run
    // slot until release.
    explicit HeldRun(FakeTaskRuns& runs) : runs_(runs) {
        runs.when_run([this](const RunLease&, std::int64_t) -> core::Result<void> {
            started_.set_value();
            released_.wait();
            return {};
        });
    }
    // Releases first, because waiting for the slot while the run still blocks would only time out.
    // Clearing the hook afterwards lets later runs in the test finish at once.
    ~HeldRun() {
        release();
        engine::automation_agent_engine::RUN_SLOT().wait_until_free(std::chrono::seconds(60));
        runs_.when_run({});
    }
    bool wait_started() { return started_future_.wait_for(std::chrono::seconds(5)) == std::future_status::ready; }
    void release() {
        // call_once makes release safe to call twice; setting a promise's value a second time
        // would throw std::future_error.
        std::call_once(once_, [this] { release_.set_value(); });
    }

private:
    FakeTaskRuns& runs_;
    std::promise<void> started_;
    std::future<void> started_future_ = started_.get_future();
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
    std::once_flag once_;
};

// Reads the stored answer under its mutex, because chat workers write it.
std::optional<std::string> clarification_answer() {
    auto& answer = run_engine::CLARIFICATION_RESPONSE();
    std::lock_guard lock(answer.mutex);
    return answer.value;
}

// What the run's question action does once an answer came: it takes the answer
// and stops waiting.
void take_answer_and_end_the_wait() {
    {
        auto& answer = run_engine::CLARIFICATION_RESPONSE();
        std::lock_guard lock(answer.mutex);
        answer.value.reset();
    }
    run_engine::CLARIFICATION_AWAITED() = false;
}

TEST_F(MessageHandlingTest, OnlyTheRunningChatsRunAsksAndIsAnswered) {
    plan_as(automation_with_run("completed", std::nullopt));
    model.reply({R"({"intent":"new_task"})"});
    HeldRun run(*runs);
    const auto a = fresh_chat();
    const auto b = fresh_chat();
    tell(a, "do X");
    ASSERT_TRUE(run.wait_started());

    run_engine::CLARIFICATION_AWAITED() = true;  // the run waits for the answer, as its question action does
    // The reasoning is shown in parentheses under the question, and the question goes only to chat
    // a, whose task is running.
    tg::post_clarification_question({{"question", "Which file?"}, {"reasoning", "two match"}});
    EXPECT_EQ(wait_for_sent(a, 2).back(),
              "Question: Which file?\n\n(two match)\n\nReply to this message to continue the task.");
    dc::post_clarification_question({{"question", "Which file?"}});  // the Discord bot started no run

    model.reply({R"({"intent":"quick_reply","reply":"later"})"});
    // Chat b's message is classified as usual and answers nothing; only the asking chat's reply is
    // stored as the answer.
    tell(b, "b's words");
    EXPECT_EQ(wait_for_sent(b, 1), std::vector<std::string>{"later"});
    EXPECT_EQ(clarification_answer(), std::nullopt);
    tell(a, "report.pdf");
    EXPECT_EQ(clarification_answer(), "report.pdf");
    EXPECT_EQ(wait_for_sent(a, 3).back(), "Got it — continuing the task...");
    // Clears the answer and the awaited flag as the run would, so the next question starts from
    // nothing.
    take_answer_and_end_the_wait();

    // The next question is answered in the window (or its wait ends by a stop or
    // its time limit): the chat's next message answers nothing and waits as any
    // message of a busy chat.
    run_engine::CLARIFICATION_AWAITED() = true;
    tg::post_clarification_question({{"question", "Which folder?"}});
    ASSERT_EQ(wait_for_sent(a, 4).size(), 4U);
    // The answer arrives by submit_clarification instead of the chat, so the chat's next message
    // finds no question awaited.
    ASSERT_TRUE(run_engine::submit_clarification("Reports"));
    take_answer_and_end_the_wait();
    model.reply({R"({"intent":"quick_reply","reply":"Noted."})"});
    tell(a, "use the blue folder");
    const std::string busy = "⏳ I'm still working on your previous request. I'll get to this as soon as it's done.";
    EXPECT_EQ(wait_for_sent(a, 5).back(), busy);
    EXPECT_EQ(clarification_answer(), std::nullopt) << "the chat's message answered nothing";

    // After release the task's "Done." comes first, then the held message's reply. Eight requests
    // means seven texts to chat a and one to chat b. The Discord question therefore sent nothing.
    run.release();
    const auto sent = wait_for_sent(a, 7);
    EXPECT_EQ(std::vector<std::string>(sent.begin() + 4, sent.end()),
              (std::vector<std::string>{busy, "Done.", "Noted."}));
    EXPECT_EQ(chat_service.request_count(), 8U);
}

// While the chat's own task runs and has asked nothing, its messages are no
// answers: command words are answered at once (a stop reaches the task), any
// other message gets the busy notice and is handled once the task has ended.
TEST_F(MessageHandlingTest, MessagesDuringTheChatsOwnTaskAreNoAnswersUnlessItAsked) {
    plan_as(automation_with_run("completed", std::nullopt));
    model.reply({R"({"intent":"new_task"})"});
    HeldRun run(*runs);
    const auto chat = fresh_chat();
    tell(chat, "do X");
    ASSERT_TRUE(run.wait_started());
    ASSERT_EQ(wait_for_sent(chat, 1).back(), "Got it — starting now...");

    // "status" and "Stop" are command words answered while the task runs, and the stop reaches the
    // runner exactly once.
    tell(chat, "status");
    EXPECT_EQ(wait_for_sent(chat, 2).back(), "A task is currently running.");
    tell(chat, "Stop");
    EXPECT_EQ(wait_for_sent(chat, 3).back(), "Task stopped.");
    EXPECT_EQ(runs->stops.load(), 1);
    model.reply({R"({"intent":"quick_reply","reply":"Noted."})"});
    tell(chat, "use the blue folder");
    EXPECT_EQ(wait_for_sent(chat, 4).back(),
              "⏳ I'm still working on your previous request. I'll get to this as soon as it's done.");
    EXPECT_EQ(clarification_answer(), std::nullopt) << "no question was asked";

    // Releasing the run lets it report "Done." and then handle the held message with the model's
    // "Noted.".
    run.release();
    EXPECT_EQ(wait_for_sent(chat, 6), (std::vector<std::string>{
                                          "Got it — starting now...", "A task is currently running.",
                                          "Task stopped.",
                                          "⏳ I'm still working on your previous request. I'll get to this as soon "
                                          "as it's done.",
                                          "Done.", "Noted."}));
    EXPECT_EQ(clarification_answer(), std::nullopt);
}

TEST_F(MessageHandlingTest, ADesktopRunsQuestionReachesNoChat) {
    plan_as(automation_with_run("completed", std::nullopt));
    model.reply({R"({"intent":"new_task"})"});
    const auto chat = fresh_chat();
    // The chat must be idle before the slot is taken, otherwise its status request would wait
    // behind its own task.
    tell(chat, "do X");  // leaves its run behind it
    ASSERT_EQ(wait_for_sent(chat, 2).size(), 2U);
    wait_until_idle([&] { return tg::is_chat_busy(chat); });

    // Taking the slot directly stands for a run started outside the chats. Its question reaches no
    // chat, so only three requests are ever sent.
    auto desktop = run_engine::RUN_SLOT().take().value();
    tg::post_clarification_question({{"question", "Which file?"}});
    tell(chat, "status");
    EXPECT_EQ(wait_for_sent(chat, 3).back(), "A task is currently running.");
    std::move(desktop).give_back({});
    EXPECT_EQ(chat_service.request_count(), 3U);
}

TEST_F(MessageHandlingTest, NoTaskIsCreatedWhileARunIsActive) {
    model.reply({R"({"intent":"new_task"})"});
    // With the slot taken, the new task is refused with the running notice and nothing is planned.
    auto desktop = run_engine::RUN_SLOT().take().value();
    const auto chat = fresh_chat();
    tell(chat, "do X");
    EXPECT_EQ(wait_for_sent(chat, 1), std::vector<std::string>{"A task is currently running."});
    std::move(desktop).give_back({});
    EXPECT_TRUE(runs->requests().empty());
}

TEST_F(MessageHandlingTest, APreTaskAnswerCompletesTheRequestEvenWhenItIsACommandWord) {
    plan_as(automation_with_run("completed", std::nullopt));
    // A needs_clarification intent sends its question and keeps the request pending. The next
    // message, even a command word, is taken as the answer and joined to the request with " — ".
    model.reply({R"({"intent":"needs_clarification","question":"Which site?"})"});
    const auto chat = fresh_chat();
    tell(chat, "book a table");
    EXPECT_EQ(wait_for_sent(chat, 1), std::vector<std::string>{"Which site?"});
    wait_until_idle([&] { return tg::is_chat_busy(chat); });  // else the answer gets the busy notice
    tell(chat, "stop");
    EXPECT_EQ(wait_for_sent(chat, 3), (std::vector<std::string>{"Which site?", "Got it — starting now...", "Done."}));
    ASSERT_EQ(runs->requests().size(), 1U);
    EXPECT_EQ(runs->requests()[0].first, "book a table — stop");
    EXPECT_EQ(runs->stops.load(), 0);
}

TEST_F(MessageHandlingTest, AnotherChatsQuestionReplacesThePendingOne) {
    model.reply({R"({"intent":"needs_clarification","question":"Which site?"})",
                 R"({"intent":"needs_clarification","question":"Which day?"})",
                 R"({"intent":"quick_reply","reply":"ok"})"});
    // The second chat's question replaces the first one's. Chat c's reply is classified anew and
    // plans nothing, while d's reply still completes its request.
    const auto c = fresh_chat();
    const auto d = fresh_chat();
    tell(c, "book a table");
    ASSERT_EQ(wait_for_sent(c, 1).size(), 1U);
    tell(d, "book a room");
    ASSERT_EQ(wait_for_sent(d, 1).size(), 1U);
    // Idle chats, so the answers below are handled rather than given the busy notice.
    wait_until_idle([&] { return tg::is_chat_busy(c); });
    wait_until_idle([&] { return tg::is_chat_busy(d); });
    tell(c, "the usual");
    EXPECT_EQ(wait_for_sent(c, 2).back(), "ok");  // classified anew
    EXPECT_EQ(model.request_count(), 3U);
    EXPECT_TRUE(runs->requests().empty());
    tell(d, "Friday");  // consumes d's question
    EXPECT_EQ(wait_for_sent(d, 3), (std::vector<std::string>{"Which day?", "Got it — starting now...", "Done."}));
    ASSERT_EQ(runs->requests().size(), 1U);
    EXPECT_EQ(runs->requests()[0].first, "book a room — Friday");
}

TEST_F(MessageHandlingTest, AChatsMessagesWaitTheirTurnWhileOtherChatsAreServed) {
    plan_as(automation_with_run("completed", std::nullopt));
    model.reply({R"({"intent":"new_task"})"});
    // The planning hook blocks chat a's first task until release, keeping a busy while b is
    // served.
    std::promise<void> planning;
    auto planning_started = planning.get_future();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    runs->when_generating([&] {
        planning.set_value();
        released.wait();
    });
    const auto a = fresh_chat();
    const auto b = fresh_chat();
    tell(a, "first");
    ASSERT_EQ(planning_started.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // Cleared before the second message, so no later planning blocks.
    runs->when_generating({});
    model.reply({R"({"intent":"quick_reply","reply":"second done"})"});
    tell(a, "second");
    tell(b, "help");
    // Chat b's help is answered while a is still planning, so chats are not served one after
    // another.
    EXPECT_TRUE(wait_for_sent(b, 1).at(0).starts_with(kHelpStart));
    const std::string busy = "⏳ I'm still working on your previous request. I'll get to this as soon as it's done.";
    EXPECT_EQ(wait_for_sent(a, 2).back(), busy);
    release.set_value();
    // The held message is handled only after a's task reports done.
    EXPECT_EQ(wait_for_sent(a, 4),
              (std::vector<std::string>{"Got it — starting now...", busy, "Done.", "second done"}));
}

TEST_F(MessageHandlingTest, AThrowingHandlerLeavesTheChatReady) {
    plan_as(automation_with_run("completed", std::nullopt));
    model.reply({R"({"intent":"new_task"})"});
    // The throwing run must still free the run slot and the chat's worker, as the help reply below
    // shows.
    runs->when_run([](const RunLease&, std::int64_t) -> core::Result<void> { throw std::runtime_error("boom"); });
    const auto chat = fresh_chat();
    tell(chat, "do X");
    ASSERT_EQ(wait_for_sent(chat, 1).size(), 1U);
    ASSERT_TRUE(run_engine::RUN_SLOT().wait_until_free(std::chrono::seconds(60)));
    wait_until_idle([&] { return tg::is_chat_busy(chat); });
    tell(chat, "help");
    const auto sent = wait_for_sent(chat, 2);
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_TRUE(sent[1].starts_with(kHelpStart));
}

TEST_F(MessageHandlingTest, CommandWordsAnswerWithoutTheModel) {
    // The rows' timestamps make A the newest and C the oldest, and the list is expected newest
    // first.
    exec("INSERT INTO automations (name, objective, raw_script, generalized_script, created_at, updated_at) VALUES "
         "('C', '', '', '', '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z'),"
         "('A', '', '', '', '2026-03-01T00:00:00Z', '2026-03-01T00:00:00Z'),"
         "('B', '', '', '', '2026-02-01T00:00:00Z', '2026-02-01T00:00:00Z')");
    const auto chat = fresh_chat();
    std::size_t told = 0;
    // Case, surrounding spaces and a leading slash do not matter. Each word waits for its reply
    // and an idle chat, so replies keep their order.
    for (const auto* word : {" /HELP ", "list", "/status", "stop"}) {
        tell(chat, word);
        wait_for_sent(chat, ++told);
        wait_until_idle([&] { return tg::is_chat_busy(chat); });
    }
    const auto sent = sent_to(chat);
    ASSERT_EQ(sent.size(), 4U);
    EXPECT_TRUE(sent[0].starts_with(kHelpStart));
    EXPECT_EQ(sent[1], "Saved tasks:\n\n1. A\n2. B\n3. C\n\nSend the name or describe a new task.");
    EXPECT_EQ(sent[2], "Vestrel is idle — no task running.");
    EXPECT_EQ(sent[3], "Task stopped.");
    // "stop" with no task running still reports a stop and reaches the runner once.
    EXPECT_EQ(runs->stops.load(), 1);
    EXPECT_EQ(model.request_count(), 0U);
}

}  // namespace
