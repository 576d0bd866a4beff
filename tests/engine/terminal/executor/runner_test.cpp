// The process runner with real children: output streamed line by line (and in
// chunks), a pseudo-terminal for package and build commands, the foreground wait
// with its time limit, stop and hand-off to the background, the process registry
// and its queries, the remembered folder and the child's environment.
#include "engine/terminal/executor/runner.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "core/stop.hpp"
#include "engine/terminal/executor/process_registry.hpp"
#include "engine/terminal/executor/shared_state.hpp"
#include "engine/terminal/executor/working_folder.hpp"
#include "engine/terminal/terminal_world.hpp"
#include "support/process_probe.hpp"

namespace engine::terminal::executor {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using terminal_test::TerminalWorld;

class Runner : public testing::Test {
protected:
    ExecutionResult run(const std::string& command, const ExecutionOptions& options = {},
                        bool background = false) {
        const permissions::ResolvedCommand resolved{.executable = command,
                                                    .resolved_path = std::nullopt,
                                                    .command = command,
                                                    .given_command = command,
                                                    .working_dir = options.working_dir,
                                                    .start_folder = choose_start_folder(options.working_dir)};
        return run_command(world.run, resolved, options, background);
    }

    std::optional<json> completion(const std::string& id) {
        return world.events.wait_for("terminal-process-completed",
                                     [&](const json& p) { return p["process_id"] == id; });
    }

    static std::optional<std::string> remembered() {
        std::lock_guard lock(LAST_TERMINAL_CWD.mutex);
        return LAST_TERMINAL_CWD.value;
    }

    TerminalWorld world;
};

TEST_F(Runner, OutputArrivesLineByLineOrInChunks) {
    const std::string zeros80(80, '0'), zeros81(81, '0');
    struct Case {
        std::string script;
        bool background;
        std::string stream;
        std::vector<std::string> lines;
        std::string recorded;
    };
    const Case cases[] = {
        {"printf 'a\\r\\nb\\n' >&2", false, "stderr", {"a", "b"}, "a\nb\n"},
        {"printf 'a\\rb\\n' >&2", false, "stderr", {"a", "b"}, "a\nb\n"},
        {"printf 'a\\r\\nb\\n'", false, "stdout", {"a\r", "b"}, "a\r\nb\n"},
        {"printf '\\n\\n' >&2", false, "stderr", {}, ""},
        {"printf '\\n\\n'", false, "stdout", {"", ""}, "\n\n"},
        {"printf '%080d' 0; sleep 0.3; printf 'tail\\n'",
         false,
         "stdout",
         {zeros80 + "tail"},
         zeros80 + "tail\n"},
        {"printf '%081d' 0; sleep 0.3; printf 'tail\\n'",
         false,
         "stdout",
         {zeros81, "tail"},
         zeros81 + "tail\n"},
        {"printf 'no end'", false, "stdout", {"no end"}, "no end"},
        {"printf 'a\\r\\nb\\n' >&2", true, "stderr", {"a\r", "b"}, "a\r\nb\n"},
        {"printf '%081d' 0; sleep 0.3; printf 'tail\\n'",
         true,
         "stdout",
         {zeros81, "tail"},
         zeros81 + "tail\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script + (c.background ? " (background)" : ""));
        auto result = run(c.script, {}, c.background);
        ASSERT_FALSE(result.process_id.empty()) << result.error.value_or("");
        ASSERT_TRUE(completion(result.process_id));
        // The background readers may still be handing out the last line.
        for (int i = 0; i < 1000 && world.events.lines(result.process_id, c.stream).size() < c.lines.size();
             ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(world.events.lines(result.process_id, c.stream), c.lines);
        auto record = REGISTRY.get(result.process_id);
        ASSERT_TRUE(record);
        EXPECT_EQ(c.stream == "stdout" ? record->stdout_text : record->stderr_text, c.recorded);
        if (!c.background) {
            EXPECT_EQ(c.stream == "stdout" ? result.stdout_text : result.stderr_text, c.recorded);
        }
    }
}

TEST_F(Runner, ACharacterSplitBetweenTwoReadsArrivesWhole) {
    // 255 ASCII bytes, then the two bytes of "é": the first read ends inside it.
    auto result = run("printf '%0255d\\303\\251\\n' 0");
    ASSERT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.stdout_text, std::string(255, '0') + "é\n");
    EXPECT_EQ(world.events.lines(result.process_id, "stdout"),
              (std::vector<std::string>{std::string(255, '0'), "é"}));
}

TEST_F(Runner, PackageAndBuildCommandsSeeATerminal) {
    auto on_terminal =
        run("git --version > /dev/null; test -t 1 && echo terminal; test -t 2 && echo too >&2");
    EXPECT_EQ(on_terminal.exit_code, 0);
    EXPECT_EQ(on_terminal.stdout_text, "terminal\ntoo\n");
    EXPECT_EQ(on_terminal.stderr_text, "");
    auto on_pipes = run("test -t 1 || echo pipe");
    EXPECT_EQ(on_pipes.stdout_text, "pipe\n");
    EXPECT_TRUE(wants_terminal("npm install"));
    for (auto other : {"npm", "NPM install", " npm install", "cd app && npm install"})
        EXPECT_FALSE(wants_terminal(other)) << other;
}

TEST_F(Runner, ExitCodesAndSignals) {
    auto failed = run("echo oops >&2; exit 3");
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.exit_code, 3);
    EXPECT_EQ(failed.error, "Process exited with code 3");
    EXPECT_EQ(failed.stderr_text, "oops\n");
    auto killed = run("kill -9 $$");
    EXPECT_EQ(killed.exit_code, -1);
    EXPECT_EQ(killed.error, "Process exited with code -1");
    auto ok = run("true");
    EXPECT_TRUE(ok.success);
    EXPECT_FALSE(ok.error);
    auto record = REGISTRY.get(ok.process_id);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->is_running);
    EXPECT_EQ(record->exit_code, 0);
    EXPECT_TRUE(record->ended_at);
    EXPECT_TRUE(world.events.wait_for("terminal-process-started", [&](const json& p) {
        return p["process_id"] == ok.process_id && p["command"] == "true";
    }));
}

TEST_F(Runner, ALongCommandGoesOnInTheBackgroundAndReportsItsEnd) {
    ExecutionOptions options;
    options.timings.auto_background_after = 300ms;
    auto result = run("echo start; sleep 1; echo end", options);
    EXPECT_TRUE(result.backgrounded);
    EXPECT_TRUE(result.success);
    EXPECT_FALSE(result.exit_code);
    EXPECT_EQ(result.stdout_text, "start\n");
    EXPECT_TRUE(REGISTRY.get(result.process_id)->is_background);
    EXPECT_TRUE(is_process_running(result.process_id));

    auto done = completion(result.process_id);
    ASSERT_TRUE(done);
    EXPECT_EQ((*done)["exit_code"], 0);
    EXPECT_EQ((*done)["success"], true);
    EXPECT_FALSE(is_process_running(result.process_id));
    EXPECT_EQ(get_process_output(result.process_id)->first, "start\nend\n");
}

TEST_F(Runner, TheTimeLimitKillsTheWholeGroupAndReturns) {
    const auto started = std::chrono::steady_clock::now();
    auto result = run("sleep 30 & echo $!; sleep 30", {.timeout_secs = 1});
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(result.exit_code, -1);
    EXPECT_EQ(result.error, "Process timed out after 1 seconds");
    EXPECT_TRUE(result.stderr_text.ends_with("\n[Process timed out after 1 seconds]"));
    ASSERT_FALSE(result.stdout_text.empty());
    EXPECT_TRUE(test_support::ends_soon(std::stoi(result.stdout_text))) << "the grandchild held the pipe";
    auto done = completion(result.process_id);
    ASSERT_TRUE(done);
    EXPECT_EQ((*done)["exit_code"], -1);
}

TEST_F(Runner, AStopEndsTheWaitAndTheGroup) {
    auto waiting = std::async(std::launch::async, [&] { return run("sleep 30 & echo $!; sleep 30"); });
    auto line = world.events.wait_for("terminal-output");
    ASSERT_TRUE(line);
    world.stop.request_stop();
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    auto result = waiting.get();
    EXPECT_EQ(result.error, core::kStoppedText);
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(test_support::ends_soon(std::stoi((*line)["line"].get<std::string>())));
    EXPECT_FALSE(is_process_running(result.process_id));
}

TEST_F(Runner, OutputHeldOpenByADescendantGetsAShortGrace) {
    const auto started = std::chrono::steady_clock::now();
    auto result = run("sleep 30 & echo $!");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_EQ(result.exit_code, 0);
    ASSERT_FALSE(result.stdout_text.empty());
    ::kill(std::stoi(result.stdout_text), SIGKILL);
}

TEST_F(Runner, ADescendantThatKeepsWritingIsWaitedForOnlyUpToTheCap) {
    ExecutionOptions options;
    options.timings.output_grace = 300ms;
    options.timings.output_wait_cap = 1500ms;
    const auto started = std::chrono::steady_clock::now();
    // The descendant would write for 30 s; once the readers give up, its next
    // write ends it.
    auto result = run("(for i in $(seq 300); do echo tick; sleep 0.1; done) &", options);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, 1400ms) << "the readers were still handing out output";
    EXPECT_LT(took, 15s) << "the readers waited for the descendant's end";
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(result.stdout_text.starts_with("tick\n"));
}

TEST_F(Runner, BackgroundProcessesAreKilledByIdAndReportTheirEnd) {
    auto started = run("sleep 30", {}, true);
    ASSERT_TRUE(started.backgrounded);
    EXPECT_TRUE(started.success);
    EXPECT_TRUE(is_process_running(started.process_id));
    ASSERT_TRUE(kill_process(started.process_id));
    auto done = completion(started.process_id);
    ASSERT_TRUE(done);
    EXPECT_EQ((*done)["exit_code"], -1);
    EXPECT_EQ((*done)["success"], false);
    EXPECT_FALSE(is_process_running(started.process_id));
    EXPECT_EQ(kill_process(started.process_id).error(), "Process is not running");
    EXPECT_EQ(kill_process("nope").error(), "Process not found: nope");
    EXPECT_FALSE(get_process_output("nope"));
    EXPECT_FALSE(is_process_running("nope"));

    auto limited = run("sleep 30", {.timeout_secs = 1}, true);
    auto ended = completion(limited.process_id);
    ASSERT_TRUE(ended);
    EXPECT_EQ((*ended)["exit_code"], -1);
    EXPECT_EQ(REGISTRY.get(limited.process_id)->exit_code, -1);
}

TEST_F(Runner, FoldersAreRememberedOnlyWhenTheyExist) {
    std::filesystem::create_directories(world.workspace() / "sub");
    auto first = run("cd sub && ls");
    EXPECT_EQ(remembered(), (world.workspace() / "sub").string());
    auto next = run("pwd");
    EXPECT_EQ(next.stdout_text, (world.workspace() / "sub").string() + "\n");
    run("cd missing && ls");
    EXPECT_EQ(remembered(), (world.workspace() / "sub").string()) << "a cd that fails moves nothing";
    run("cd \"" + world.workspace().string() + "\"; ls");
    EXPECT_EQ(remembered(), world.workspace().string()) << "quotes are stripped";

    reset_terminal_state();
    auto relative = run("pwd", {.working_dir = "sub"});
    EXPECT_EQ(relative.stdout_text, (world.workspace() / "sub").string() + "\n")
        << "relative to the workspace";
    auto spawn_failed = run("pwd", {.working_dir = "/nonexistent/vestrel-folder"});
    EXPECT_EQ(spawn_failed.error, "Failed to spawn process: No such file or directory");
    EXPECT_TRUE(spawn_failed.process_id.empty());
}

TEST_F(Runner, TheChildsEnvironmentRunsNothingBeforeTheCommand) {
    const auto workspace = world.workspace();
    std::filesystem::create_directories(workspace / "relbin");
    std::ofstream(workspace / "startup.sh") << "echo sourced\n";
    std::ofstream(workspace / "relbin" / "ls") << "#!/bin/sh\necho impostor\n";
    std::filesystem::permissions(workspace / "relbin" / "ls", std::filesystem::perms::owner_all);
    world.env.set("BASH_ENV", (workspace / "startup.sh").string());
    world.env.set("ENV", (workspace / "startup.sh").string());
    world.env.set("BASH_FUNC_ls%%", "() { echo hijacked; }");
    world.env.set("PATH", "relbin:" + std::string(std::getenv("PATH")));

    auto result = run("ls -d .; echo \"$CI $TERM\"; case \"$PATH\" in relbin*) echo relative;; esac",
                      {.env = std::map<std::string, std::string>{{"TERM", "dumb"}}});
    EXPECT_EQ(result.stdout_text, ".\ntrue dumb\n");
}

}  // namespace
}  // namespace engine::terminal::executor
