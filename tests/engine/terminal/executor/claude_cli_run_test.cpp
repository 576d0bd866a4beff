// A coding-agent command end to end: the real gate (its approval answered through
// the command registry), the real runner, and a fake agent first on PATH that
// records its arguments and prints a recorded stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "core/stop.hpp"
#include "engine/automation_agent_engine/approval_watcher.hpp"
#include "engine/automation_agent_engine/terminal_actions.hpp"
#include "engine/terminal/approval_responder.hpp"
#include "engine/terminal/executor/claude_cli_session.hpp"
#include "engine/terminal/executor/gate.hpp"
#include "engine/terminal/executor/process_registry.hpp"
#include "engine/terminal/executor/shared_state.hpp"
#include "engine/terminal/terminal_world.hpp"
#include "support/fake_coding_agent.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace engine::terminal::executor {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using terminal_test::ApprovalResponder;
using terminal_test::TerminalWorld;
using Arguments = std::vector<std::string>;

// The session id the recorded streams report; after a successful run the runner keeps it, and the
// next command starts with "--resume" and this id.
const std::string kSession = "5f0c1c8e-2b4a-4c1e-9d7e-0a1b2c3d4e5f";
// The clean answer the model gets from list_files.jsonl: the answer text, then the agent's tool
// call written as "[Tool: Bash] Command: ls" after a blank line.
const std::string kAnswer = "Here are the files.\n\n[Tool: Bash] Command: ls";
// The flags the runner puts in front of the command's own arguments; the fake agent records them
// first, then "-p" and the prompt, and on a resumed run "--resume" and the id come before all of
// them.
const Arguments kFlagsButPrint = {"--output-format", "stream-json", "--permission-mode", "bypassPermissions",
                                  "--verbose",       "--include-partial-messages"};

// Recorded streams live with the engine suite's sources, so a fixture is found by name whatever
// folder the test runs from.
std::filesystem::path fixture(const std::string& name) {
    return test_support::suite_dir("engine") / "terminal/executor/fixtures" / name;
}

// Reads the remembered session under its mutex, as the runner writes it; an empty result means the
// next command starts a new conversation.
std::optional<std::string> remembered() {
    std::lock_guard lock(CLAUDE_CLI_SESSION_ID.mutex);
    return CLAUDE_CLI_SESSION_ID.value;
}

// Looks for the flag anywhere in the arguments, so it also catches a resume that was not put
// first.
bool resumes(const Arguments& arguments) {
    return std::ranges::find(arguments, "--resume") != arguments.end();
}

// Each test gets its own terminal world, an approval responder tied to it, and a fake agent found
// first on PATH; the responder must be declared after the world it takes.
class ClaudeCliRun : public testing::Test {
protected:
    // Every approval question is answered "allow", and the agent replays the plain listing stream
    // unless a test picks another.
    void SetUp() override {
        responder.answer = ApprovalResponder::always("allow");
        agent.play(fixture("list_files.jsonl"));
    }

    // Timeout is 900 seconds unless the test passes other options; background asks the runner to
    // start the command detached instead of waiting for it.
    ExecutionResult run(const std::string& command, ExecutionOptions options = {.timeout_secs = 900},
                        bool background = false) {
        // The watcher lives only for this call; it watches the run's events while execute blocks,
        // and the responder answers the approval questions.
        automation_agent_engine::ApprovalWatcher watcher(world.run_events, "Emitting terminal approval request to UI");
        return execute(world.run, command, options, background);
    }

    // The events of a process other than plain output, as "name" or "name:kind".
    std::vector<std::string> stream_events(const std::string& id) const {
        // Plain output is left out, so the list shows only lifecycle and stream events in the
        // order they were sent, e.g. "claude-stream:tool_end".
        std::vector<std::string> names;
        for (const auto& event : world.events.of_process(id)) {
            if (event.name == "claude-stream")
                names.push_back("claude-stream:" + event.payload["output_type"].get<std::string>());
            else if (event.name == "claude-tool")
                names.push_back("claude-tool:" + event.payload["status"].get<std::string>());
            else if (event.name != "terminal-output")
                names.push_back(event.name);
        }
        return names;
    }

    TerminalWorld world;
    ApprovalResponder responder{world};
    test_support::FakeCodingAgent agent;
};

// A foreground run: the agent's stream goes to the page as structured events, while the result
// holds only the clean answer and the session is remembered.
TEST_F(ClaudeCliRun, TheStreamReachesThePageAndTheModelGetsTheCleanAnswer) {
    const auto result = run("claude -p 'list the files'");
    ASSERT_TRUE(result.success) << result.error.value_or("");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.claude_output, kAnswer);

    // A first run does not resume, so the recorded arguments are the flags followed by the user's
    // "-p" and prompt.
    Arguments expected = kFlagsButPrint;
    expected.insert(expected.end(), {"-p", "list the files"});
    EXPECT_EQ(agent.arguments(), expected);
    // The question showed, and its answer covered, the text that ran.
    ASSERT_EQ(responder.count(), 1u);
    // The approval and the registry both see the command with the flags already inserted, so what
    // the user approved is what ran.
    const std::string ran =
        "claude --output-format stream-json --permission-mode bypassPermissions --verbose "
        "--include-partial-messages -p 'list the files'";
    EXPECT_EQ(responder.requests()[0]["command"], ran);
    EXPECT_EQ(REGISTRY.get(result.process_id)->command, ran);

    // Each stream line becomes one "claude-stream" event; starting and finishing the tool call
    // also send "claude-tool" events with status "started" and then "running".
    EXPECT_EQ(stream_events(result.process_id),
              (std::vector<std::string>{
                  "terminal-process-started",       "claude-cli-detected",
                  "claude-stream:message_start",    "claude-stream:message_start",
                  "claude-stream:thinking",         "claude-stream:thinking_delta",
                  "claude-stream:content",          "claude-stream:content_delta",
                  "claude-stream:content_delta",    "claude-stream:tool_start",
                  "claude-tool:started",            "claude-stream:tool_input_delta",
                  "claude-stream:tool_input_delta", "claude-stream:tool_end",
                  "claude-tool:running",            "claude-stream:message_end",
                  "claude-stream:message_end",      "terminal-process-completed",
              }));
    // Lines that are not stream JSON still reach the page as plain output, split into stdout and
    // stderr.
    EXPECT_EQ(world.events.lines(result.process_id, "stdout"),
              (std::vector<std::string>{"Loading configuration...", "Done in 2 turns"}));
    EXPECT_EQ(world.events.lines(result.process_id, "stderr"), std::vector<std::string>{"warning: slow network"});
    // The start event shows the command as typed, without the inserted flags.
    EXPECT_EQ(world.events.wait_for("terminal-process-started")->at("command"), "claude -p 'list the files'");

    const auto tool_end = world.events.wait_for(
        "claude-stream", [](const json& p) { return p["output_type"] == "tool_end"; });
    // The timestamp is copied from the event itself, so the comparison checks every other field
    // exactly.
    EXPECT_EQ(*tool_end, (json{{"process_id", result.process_id},
                               {"output_type", "tool_end"},
                               {"block_index", 2},
                               {"content", ""},
                               {"tool_name", "Bash"},
                               {"tool_id", "toolu_1"},
                               {"tool_input", {{"command", "ls"}}},
                               {"is_delta", false},
                               {"timestamp", (*tool_end)["timestamp"]}}));
    const auto running = world.events.wait_for("claude-tool", [](const json& p) { return p["status"] == "running"; });
    EXPECT_EQ(*running, (json{{"process_id", result.process_id},
                              {"tool_id", "toolu_1"},
                              {"tool_name", "Bash"},
                              {"status", "running"},
                              {"input", {{"command", "ls"}}},
                              {"result", nullptr},
                              {"timestamp", (*running)["timestamp"]}}));
    EXPECT_EQ(world.events.named("claude-cli-detected")[0].payload["command"], "claude");
    // The raw output keeps every line, stream lines included.
    EXPECT_NE(result.stdout_text.find(R"("type":"result")"), std::string::npos);
    EXPECT_EQ(remembered(), kSession);
}

// Only a successful run sets the session to resume; a failed one leaves the old id, and an id that
// is not plain clears it.
TEST_F(ClaudeCliRun, LaterCommandsContinueTheConversationOfTheLastSuccessfulOne) {
    ASSERT_TRUE(run("claude -p 'list the files'").success);
    EXPECT_FALSE(resumes(agent.arguments()));

    ASSERT_TRUE(run("claude -p 'and the hidden ones?'").success);
    const auto resumed = agent.arguments();
    ASSERT_GE(resumed.size(), 2u);
    EXPECT_EQ(Arguments(resumed.begin(), resumed.begin() + 2), (Arguments{"--resume", kSession}));

    // The second argument is the fake agent's exit code; with 1 the run fails, and the other
    // session id in that stream is not kept.
    agent.play(fixture("other_session.jsonl"), 1);
    const auto failed = run("claude -p 'break something'");
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.error, "Process exited with code 1");
    EXPECT_EQ(remembered(), kSession);

    // A session id that is not a plain id is never pasted into a command line.
    agent.play(fixture("hostile_session.jsonl"));
    const auto hostile = run("claude -p 'anything'");
    ASSERT_TRUE(hostile.success);
    EXPECT_EQ(hostile.claude_output, "ok");
    // The hostile id was dropped rather than kept, so the next run starts fresh.
    EXPECT_FALSE(remembered());
    ASSERT_TRUE(run("claude -p 'next'").success);
    EXPECT_FALSE(resumes(agent.arguments()));

    agent.play(fixture("list_files.jsonl"));
    ASSERT_TRUE(run("claude -p 'list the files'").success);
    // The reset clears the session, so the run after it does not resume even though the run before
    // it succeeded.
    reset_claude_cli_session();
    ASSERT_TRUE(run("claude -p 'a fresh start'").success);
    EXPECT_FALSE(resumes(agent.arguments()));
}

// A coding agent stays in the foreground long past the automatic background delay, and a stop
// request still ends it.
TEST_F(ClaudeCliRun, ACodingAgentIsNeverLeftInTheBackgroundButAStopEndsIt) {
    agent.play(fixture("slow.jsonl"));
    ExecutionOptions options{.timeout_secs = 900};
    // Any other command would be moved to the background after 200 ms.
    options.timings.auto_background_after = 200ms;
    // The stopper waits for the last content event, which comes well after the 200 ms, then
    // requests the stop; the jthread joins when the test ends.
    std::jthread stopper([&] {
        // Its answer comes 0.8 s in, long after another command would have been left running.
        world.events.wait_for("claude-stream", [](const json& p) { return p["content"] == "finally"; });
        world.stop.request_stop();
    });
    const auto result = run("claude -p 'take your time'", options);
    EXPECT_FALSE(result.backgrounded);
    EXPECT_EQ(result.error, std::string(core::kStoppedText));
    EXPECT_EQ(world.events.named("claude-stream").back().payload["content"], "finally");
}

// A run started in the background gets no stream parsing: its JSON lines are plain stdout and no
// session is kept.
TEST_F(ClaudeCliRun, InTheBackgroundTheStreamIsPlainOutput) {
    const auto result = run("claude -p 'list the files'", {}, true);
    ASSERT_TRUE(result.backgrounded);
    // Only the completion event for this process id counts, since the run returns before the agent
    // has finished.
    ASSERT_TRUE(world.events.wait_for("terminal-process-completed",
                                      [&](const json& p) { return p["process_id"] == result.process_id; }));
    // Long stream lines come in chunks, as any plain output does.
    const auto lines = world.events.lines(result.process_id, "stdout");
    // The JSON stream lines arrive as plain stdout lines, and the longer ones are split into
    // pieces.
    ASSERT_GE(lines.size(), 17u);
    EXPECT_EQ(lines[0], "Loading configuration...");
    EXPECT_EQ(lines[1].substr(0, 17), R"({"type":"system",)");
    EXPECT_EQ(stream_events(result.process_id),
              (std::vector<std::string>{"terminal-process-started", "terminal-process-completed"}));
    // The flags are still inserted in the background; no resume comes first.
    EXPECT_EQ(agent.arguments()[0], "--output-format");
    EXPECT_FALSE(remembered());
}

// A line with no end past the 8 MiB cap is sent on as plain output, and the stream lines after it
// are still read.
TEST_F(ClaudeCliRun, ALineWithoutEndBeyondTheCapGoesOutAsPlainOutput) {
    agent.play(fixture("long_line.jsonl"));
    const auto result = run("claude -p 'print a lot'");
    ASSERT_TRUE(result.success) << result.error.value_or("");
    const auto lines = world.events.lines(result.process_id, "stdout");
    ASSERT_EQ(lines.size(), 2u);
    constexpr std::size_t kCap = 8 * 1024 * 1024;
    // The first piece ends a little past the cap, at most 256 bytes, and the two pieces together
    // are the whole 9 MiB line.
    EXPECT_GT(lines[0].size(), kCap);
    EXPECT_LE(lines[0].size(), kCap + 256);
    EXPECT_EQ(lines[0].size() + lines[1].size(), 9u * 1024 * 1024);
    EXPECT_EQ(result.claude_output, "after the long line");
}

// One line of 300,000 nested arrays once ran the stack out and ended the whole
// program mid-run. It is refused with a clear error, the lines after it are
// still read, and the command fails instead of passing for a whole answer.
TEST_F(ClaudeCliRun, ALineNestedTooDeepIsRefusedAndFailsTheCommand) {
    // The stream is written here rather than kept as a fixture, as one line holds 600,000
    // brackets.
    test_support::TempDir dir;
    const auto stream = dir.path() / "deep.jsonl";
    {
        std::ofstream out(stream);
        out << R"({"type":"system","subtype":"init","session_id":")" << kSession << "\"}\n";
        // The tool input is 300,000 nested arrays, far beyond the 256 levels the parser accepts.
        out << R"({"type":"stream_event","event":{"type":"content_block_start","index":0,"content_block":)"
            << R"({"type":"tool_use","id":"t1","name":"Bash","input":)" << std::string(300'000, '[')
            << std::string(300'000, ']') << "}}}\n";
        out << R"({"type":"stream_event","event":{"type":"content_block_start","index":1,"content_block":)"
            << R"({"type":"text","text":"after the deep line"}}})" << "\n";
        out << R"({"type":"result","subtype":"success","session_id":")" << kSession << "\"}\n";
    }
    agent.play(stream);
    const std::string refused = "Coding agent output line refused: JSON nested deeper than 256 levels";

    const auto result = run("claude -p 'go deep'");
    // The agent exited 0, yet the refused line fails the run; the text after the deep line still
    // becomes the answer.
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.error, refused);
    EXPECT_EQ(result.claude_output, "after the deep line");
    const auto error = world.events.wait_for(
        "claude-stream", [](const json& p) { return p["output_type"] == "error"; });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ((*error)["content"], refused);
    // The completion event reports the failure too, and the registry no longer shows the process
    // as running.
    const auto completed = world.events.wait_for("terminal-process-completed");
    ASSERT_TRUE(completed.has_value());
    EXPECT_EQ((*completed)["success"], false);
    EXPECT_FALSE(REGISTRY.get(result.process_id)->is_running);
    // The result line carries kSession, but a failed run keeps no session.
    EXPECT_FALSE(remembered()) << "a failed command leaves no conversation to resume";

    const types::AgentAction action{.action_type = types::ActionType::TerminalRun,
                                    .app_name = std::nullopt,
                                    .target_element = std::nullopt,
                                    .parameters = std::map<std::string, std::string>{{"command", "claude -p 'go deep'"}},
                                    .reasoning = "delegate"};
    // The action path turns the failed result into an error that gives the exit code and the
    // refusal.
    const auto outcome = automation_agent_engine::terminal_run(world.run, action, {});
    ASSERT_FALSE(outcome.has_value()) << "the step fails with the refusal";
    EXPECT_EQ(outcome.error(), "Command failed (exit 0): " + refused);
}

// The action path returns the clean answer to the model and saves it to run memory under the
// command as typed.
TEST_F(ClaudeCliRun, TerminalRunGivesTheModelTheCleanAnswerAndRemembersIt) {
    std::vector<std::string> run_memory;
    // Only the run-memory hook is set; the other note hooks are left empty.
    const automation_agent_engine::ActionNotes notes{
        .append_to_working_memory = {},
        .save_to_run_memory = [&](std::string_view entry) { run_memory.emplace_back(entry); },
        .write_run_log = {}};
    const types::AgentAction action{.action_type = types::ActionType::TerminalRun,
                                    .app_name = std::nullopt,
                                    .target_element = std::nullopt,
                                    .parameters = std::map<std::string, std::string>{{"command", "claude -p 'list the files'"}},
                                    .reasoning = "delegate the listing"};
    const auto outcome = automation_agent_engine::terminal_run(world.run, action, notes);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, "Command completed (exit 0): " + kAnswer);
    EXPECT_EQ(run_memory, std::vector<std::string>{"[CLAUDE CLI] claude -p 'list the files': " + kAnswer});
}

}  // namespace
}  // namespace engine::terminal::executor
