// Dispatch: unknown names go back to the shell, UI bodies answer before dispatch
// returns, task bodies answer once from the runtime, whatever happens to them.

#include "commands/registry.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <latch>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "answer_recorder.hpp"
#include "commands/command_table.hpp"
#include "commands/invocation.hpp"
#include "core/events.hpp"
#include "core/runtime.hpp"
#include "test_app.hpp"

namespace {

using commands::Call;
using commands::Kind;
using commands::Payload;
using commands::Runs;
using commands_test::AnswerRecorder;

// Set by CallsAreServedWhileATaskIsStillRunning before it dispatches task_waiting. It stays null
// otherwise, and waits_for_release dereferences it, so task_waiting must only be dispatched once
// this points at a live latch.
std::latch* g_release = nullptr;

core::Result<nlohmann::ordered_json> echo_id(const commands::Invocation& call) {
    // nlohmann::json keeps object keys sorted, so after conversion to ordered_json the text reads
    // "command" before "id". That is why the table test can compare the exact string
    // {"command":"task_echo","id":7}.
    return nlohmann::json{{"id", call.arg<std::int64_t>("id")}, {"command", call.command()}};
}
core::Result<nlohmann::ordered_json> failing(const commands::Invocation&) {
    // The failure text reaches the caller verbatim as the answer text, as
    // AnswerOnceFromTheRuntimeWhateverTheBodyDoes checks.
    return core::fail("Body failed: disk full");
}
core::Result<nlohmann::ordered_json> throwing(const commands::Invocation&) {
    // The registry has to turn this exception into a failed answer whose text is the exception's
    // message, "boom".
    throw std::runtime_error("boom");
}
core::Result<nlohmann::ordered_json> waits_for_release(const commands::Invocation&) {
    // Blocks the runtime worker running it until the test counts the latch down, holding the task
    // open while other calls are dispatched.
    g_release->wait();
    return nlohmann::json("released");
}

// Atomic because task bodies write it from a runtime thread while the test thread reads it.
std::atomic<std::thread::id> g_body_thread;
core::Result<nlohmann::ordered_json> notes_its_thread(const commands::Invocation&) {
    g_body_thread = std::this_thread::get_id();
    // A null result is answered as the JSON text "null", as
    // UiBodiesRunOnTheCallingThreadAndTaskBodiesOnTheRuntime checks.
    return nullptr;
}

// Each entry gives a name, its arguments with their kinds, where the body runs, a result
// description and the body. ui_unbuilt has no body, so it answers "not available yet", but only
// after its arguments decode.
const std::vector<commands::CommandDefinition> kTestTable = {
    {"ui_where", {}, Runs::Ui, "nothing", notes_its_thread},
    {"task_where", {}, Runs::Task, "nothing", notes_its_thread},
    {"ui_echo", {{"id", Kind::Int64}}, Runs::Ui, "JSON object", echo_id},
    {"task_echo", {{"id", Kind::Int64}}, Runs::Task, "JSON object", echo_id},
    {"task_failing", {}, Runs::Task, "nothing", failing},
    {"task_throwing", {}, Runs::Task, "nothing", throwing},
    {"task_waiting", {}, Runs::Task, "text", waits_for_release},
    {"ui_unbuilt", {{"id", Kind::Int64}}, Runs::Ui, "nothing", nullptr},
};

class RegistryTest : public testing::Test {
protected:
    Call call(std::string name, const std::string& payload, AnswerRecorder& recorder) {
        // value() assumes the payload text parses, so a malformed literal in a test fails here
        // rather than inside dispatch.
        return Call{std::move(name), Payload::parse(payload).value(), recorder.channel()};
    }

    commands_test::TestApp app;
    // Two workers, so one task can stay blocked on g_release while another task is still served.
    core::Runtime runtime{2};
    // Declared after app and runtime, so both are constructed before the registry that takes them
    // and outlive it.
    commands::Registry registry{kTestTable, app.context, runtime};
};

TEST_F(RegistryTest, UnknownNamesAreLeftToTheShell) {
    // Uses the real command table: camel case, other casing, near names, a trailing space and the
    // empty name must all be unmatched.
    commands::Registry real(commands::command_table(), app.context, runtime);
    for (const char* name : {"getLatestSettings", "Get_Latest_Settings", "get_settings", "set_settings",
                             "get_latest_settings ", ""}) {
        AnswerRecorder recorder;
        Call c = call(name, "{}", recorder);
        EXPECT_FALSE(real.dispatch(c)) << name;
        // Still pending means dispatch left the answer untouched, so the shell can reply with
        // not_found_text itself.
        EXPECT_TRUE(c.answer.pending()) << "the shell still owns the answer of " << name;
        EXPECT_EQ(recorder.count(), 0u);
    }
    EXPECT_EQ(commands::not_found_text("getLatestSettings"), "Command getLatestSettings not found");
}

TEST_F(RegistryTest, UiCommandIsAnsweredBeforeDispatchReturns) {
    AnswerRecorder recorder;
    Call c = call("ui_echo", R"({"id": 42})", recorder);
    ASSERT_TRUE(registry.dispatch(c));
    // Counting exactly one answer straight after dispatch shows that UI bodies answer
    // synchronously.
    ASSERT_EQ(recorder.count(), 1u);
    auto answer = recorder.wait().value();
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(nlohmann::json::parse(answer.text), nlohmann::json({{"command", "ui_echo"}, {"id", 42}}));
}

TEST_F(RegistryTest, UiBodiesRunOnTheCallingThreadAndTaskBodiesOnTheRuntime) {
    AnswerRecorder ui, task;
    Call ui_call = call("ui_where", "{}", ui);
    registry.dispatch(ui_call);
    EXPECT_EQ(g_body_thread.load(), std::this_thread::get_id());
    Call task_call = call("task_where", "{}", task);
    registry.dispatch(task_call);
    // Waiting for the answer first matters: the body writes g_body_thread before its answer is
    // sent, so the read below sees the task's thread.
    ASSERT_TRUE(task.wait());
    EXPECT_NE(g_body_thread.load(), std::this_thread::get_id());
    EXPECT_EQ(task.wait()->text, "null");
}

TEST_F(RegistryTest, ArgumentFailureIsAnsweredAndTheBodyDoesNotRun) {
    AnswerRecorder recorder;
    // A string for an Int64 argument fails decoding. The answer names the argument and the
    // command, and the body never runs.
    Call c = call("ui_echo", R"({"id": "x"})", recorder);
    ASSERT_TRUE(registry.dispatch(c));
    auto answer = recorder.wait().value();
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text,
              "invalid args `id` for command `ui_echo`: invalid type: string \"x\", expected i64");
}

TEST_F(RegistryTest, CommandWithoutBodyAnswersNotAvailableAfterDecoding) {
    AnswerRecorder missing_key, decoded;
    Call bad = call("ui_unbuilt", "{}", missing_key);
    Call good = call("ui_unbuilt", R"({"id": 1})", decoded);
    // Both calls go to the same bodiless command. The one missing "id" fails in decoding, so only
    // the decoded call reaches the "not available yet" text.
    registry.dispatch(bad);
    registry.dispatch(good);
    EXPECT_EQ(missing_key.wait()->text,
              "invalid args `id` for command `ui_unbuilt`: command ui_unbuilt missing required key id");
    EXPECT_EQ(decoded.wait()->text, "ui_unbuilt is not available yet");
}

TEST(TaskCommands, AnswerOnceFromTheRuntimeWhateverTheBodyDoes) {
    struct Case {
        const char* command;
        const char* payload;
        bool ok;
        const char* text;
    } cases[] = {
        {"task_echo", R"({"id": 7})", true, R"({"command":"task_echo","id":7})"},
        {"task_echo", R"({"id": 7.5})", false,
         "invalid args `id` for command `task_echo`: invalid type: floating point `7.5`, expected i64"},
        {"task_failing", "{}", false, "Body failed: disk full"},
        {"task_throwing", "{}", false, "boom"},
    };
    commands_test::TestApp app;
    for (const auto& c : cases) {
        AnswerRecorder recorder;
        {
            // Each case gets its own runtime in this block, so leaving the block waits for its
            // tasks before answers are counted.
            core::Runtime runtime(2);
            commands::Registry registry(kTestTable, app.context, runtime);
            Call task{c.command, Payload::parse(c.payload).value(), recorder.channel()};
            ASSERT_TRUE(registry.dispatch(task));
            // Dispatch has moved the answer into the task, so the call no longer holds it.
            EXPECT_FALSE(task.answer.pending()) << "the task owns the answer now";
            auto answer = recorder.wait();
            ASSERT_TRUE(answer) << c.command << " never answered";
            EXPECT_EQ(answer->ok, c.ok) << c.command;
            EXPECT_EQ(answer->text, c.text);
        }  // the runtime has finished every task here
        // Exactly one answer after the runtime finished shows that no path, not even a throw,
        // answers twice.
        EXPECT_EQ(recorder.count(), 1u) << c.command;
    }
}

TEST_F(RegistryTest, CallsAreServedWhileATaskIsStillRunning) {
    std::latch release(1);
    g_release = &release;
    AnswerRecorder slow, ui, other_task;
    Call waiting = call("task_waiting", "{}", slow);
    Call ui_call = call("ui_echo", R"({"id": 1})", ui);
    Call task_call = call("task_echo", R"({"id": 2})", other_task);
    registry.dispatch(waiting);
    registry.dispatch(ui_call);
    registry.dispatch(task_call);
    EXPECT_TRUE(ui.wait());
    EXPECT_TRUE(other_task.wait());
    // The slow task is still blocked after the UI call and the second task have both answered.
    EXPECT_EQ(slow.count(), 0u);
    release.count_down();
    // The body's JSON string "released" is answered in its serialized form, with quotes.
    EXPECT_EQ(slow.wait()->text, "\"released\"");
}

TEST(TaskCommands, ATaskDroppedAtShutdownStillAnswersOnce) {
    commands_test::TestApp app;
    AnswerRecorder recorder;
    {
        // A single worker, which the spawned job below occupies so that the dispatched task can
        // only queue.
        core::Runtime runtime(1);
        commands::Registry registry(kTestTable, app.context, runtime);
        std::latch started(1), release(1);
        runtime.spawn([&] {
            started.count_down();
            release.wait();
        });
        // Waiting until the worker is busy guarantees the task dispatched next cannot start before
        // the io context is stopped.
        started.wait();
        Call c{"task_echo", Payload::parse(R"({"id": 1})").value(), recorder.channel()};
        registry.dispatch(c);
        runtime.io().stop();  // the queued task will never run
        release.count_down();
    }
    // The dropped task never ran its body, yet its answer was sent once, as a failure, when the
    // runtime was destroyed.
    ASSERT_EQ(recorder.count(), 1u);
    EXPECT_FALSE(recorder.wait()->ok);
}

}  // namespace
