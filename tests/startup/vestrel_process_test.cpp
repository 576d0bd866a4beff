// Starts the built `vestrel` program as the user would, in private runtime,
// data and home folders, with a fake login shell.

#include <SQLiteCpp/Database.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "core/exclusive_slot.hpp"
#include "core/landlock.hpp"
#include "core/process.hpp"
#include "program_processes.hpp"
#include "support/claude_reply.hpp"
#include "support/mock_http_server.hpp"
#include "support/routed_claude.hpp"
#include "support/step_rows.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace {

using namespace std::chrono_literals;
using startup_test::kInvokeTool;
using startup_test::VestrelProcess;
using startup_test::VestrelRuns;
using startup_test::wait_until;
using test_support::read_file;

TEST_F(VestrelProcess, SecondInstanceIsRefusedAndTerminationCleansUp) {
    auto first = start("first");
    ASSERT_TRUE(wait_ready(first)) << read_file(first.out) << read_file(first.err);
    EXPECT_EQ(read_file(lock_file()), std::to_string(first.pid));

    auto second = start("second");
    EXPECT_EQ(wait_exit(second.pid), 1);
    EXPECT_EQ(read_file(second.err), "Error: Another instance is already running\n");
    // Without a display the running copy hears the second start but has no window to show.
    EXPECT_TRUE(wait_until([&] { return read_file(first.out).find("there is no window to show") != std::string::npos; }))
        << read_file(first.out);

    ASSERT_EQ(::kill(first.pid, SIGTERM), 0);
    EXPECT_EQ(wait_exit(first.pid), 0);
    EXPECT_FALSE(std::filesystem::exists(lock_file()));
    EXPECT_FALSE(std::filesystem::exists(dir / "run" / "vestrel-reopen.sock"));

    // The log (standard output and the log file) shows the setup in its order.
    auto log_file = read_file(dir / "data" / "com.vestrel.dev" / "logs" / "vestrel.log");
    for (const std::string& log : {read_file(first.out), log_file}) {
        std::size_t at = 0;
        for (const char* line :
             {"Setup step 1: quit menu", "Setup step 2: tray icon", "Setup step 3: initial window",
              "Setup step 4: terminal handle", "Setup step 5: data folders and clean-up",
              "Directories created successfully.", "Setup step 16: command-line tool probe",
              "Setup step 18: stop-request listener"}) {
            auto found = log.find(line, at);
            ASSERT_NE(found, std::string::npos) << line << " missing or out of order in:\n" << log;
            at = found;
        }
    }

    auto again = start("again", {"--minimized"});
    ASSERT_TRUE(wait_ready(again)) << read_file(again.err);
    ASSERT_EQ(::kill(again.pid, SIGINT), 0);
    EXPECT_EQ(wait_exit(again.pid), 0);
}

TEST_F(VestrelProcess, StaleLockFileIsTakenOver) {
    for (const std::string& stale : {std::to_string(::getpid()), std::string("not a pid\n")}) {
        std::filesystem::create_directories(lock_file().parent_path());
        dir.write("run/dorvan_notes.lock", stale);
        auto s = start("stale");
        ASSERT_TRUE(wait_ready(s)) << read_file(s.err);
        EXPECT_EQ(read_file(lock_file()), std::to_string(s.pid));
        ::kill(s.pid, SIGTERM);
        EXPECT_EQ(wait_exit(s.pid), 0);
    }
}

TEST_F(VestrelProcess, KilledInstanceLeavesALockThatTheNextStartReplaces) {
    auto killed = start("killed");
    ASSERT_TRUE(wait_ready(killed));
    ::kill(killed.pid, SIGKILL);
    wait_exit(killed.pid);
    EXPECT_TRUE(std::filesystem::exists(lock_file()));

    auto next = start("next");
    ASSERT_TRUE(wait_ready(next)) << read_file(next.err);
    // The socket the killed copy left behind was replaced: a later start reaches this copy.
    auto later = start("later");
    EXPECT_EQ(wait_exit(later.pid), 1);
    EXPECT_TRUE(wait_until([&] { return read_file(next.out).find("Vestrel was started again") != std::string::npos; }))
        << read_file(next.out);
    ::kill(next.pid, SIGTERM);
    EXPECT_EQ(wait_exit(next.pid), 0);
}

// A copy that cannot answer (stopped here) holds up a second start for a moment
// only; the request waits in the socket and is heard once the copy goes on.
TEST_F(VestrelProcess, AStartAgainstAStuckCopyIsRefusedWithoutWaitingForIt) {
    auto stuck = start("stuck");
    ASSERT_TRUE(wait_ready(stuck)) << read_file(stuck.err);
    ASSERT_EQ(::kill(stuck.pid, SIGSTOP), 0);
    auto second = start("second");
    EXPECT_EQ(wait_exit(second.pid, 10s), 1);
    EXPECT_EQ(read_file(second.err), "Error: Another instance is already running\n");
    ASSERT_EQ(::kill(stuck.pid, SIGCONT), 0);
    EXPECT_TRUE(wait_until([&] { return read_file(stuck.out).find("Vestrel was started again") != std::string::npos; }))
        << read_file(stuck.out);
    ::kill(stuck.pid, SIGTERM);
    EXPECT_EQ(wait_exit(stuck.pid), 0);
}

TEST_F(VestrelProcess, OfTwoSimultaneousStartsExactlyOneRuns) {
    auto a = start("a");
    auto b = start("b");
    // The refused one ends by itself; the other keeps running.
    std::optional<int> a_code, b_code;
    ASSERT_TRUE(wait_until([&] {
        if (!a_code) a_code = wait_exit(a.pid, 0ms);
        if (!b_code) b_code = wait_exit(b.pid, 0ms);
        return a_code || b_code;
    }));
    ASSERT_FALSE(a_code && b_code) << "both ended";
    EXPECT_EQ(a_code.value_or(b_code.value_or(-1)), 1);
    auto& survivor = a_code ? b : a;
    ASSERT_TRUE(wait_ready(survivor));
    ::kill(survivor.pid, SIGTERM);
    EXPECT_EQ(wait_exit(survivor.pid), 0);
}

TEST_F(VestrelProcess, AStartAsksTheUpdateServerOnce) {
    test_support::MockHttpServer updates;
    updates.on("GET", "/latest_app/latest.json",
               test_support::MockResponse::json(200, R"({"version":"9.9.9","notes":"Everything new"})"));
    env["VESTREL_UPDATE_URL"] = updates.base_url() + "/";
    auto s = start("updating");
    ASSERT_TRUE(wait_ready(s)) << read_file(s.err);
    EXPECT_TRUE(wait_until([&] {
        return read_file(s.out).find("Update available: 9.9.9") != std::string::npos;
    })) << read_file(s.out);
    EXPECT_EQ(updates.request_count(), 1u);
    ::kill(s.pid, SIGTERM);
    EXPECT_EQ(wait_exit(s.pid), 0);
}

// A profile slower than the import's time limit, or one that leaves a job in
// the background holding the shell's output, never keeps the program from
// starting; the slow one costs the imported environment and says so.
TEST_F(VestrelProcess, SlowOrBackgroundJobProfileStillStarts) {
    struct Case {
        const char* name;
        std::string profile;
        bool warns;
    };
    const Case cases[] = {
        {"slow", "sleep 15\n", true},
        {"background", "sleep 60 &\necho $! > '" + (dir / "job").string() + "'\n", false},
    };
    const std::string warning = "Login shell environment not loaded";
    for (const auto& c : cases) {
        auto shell = dir.write(std::string("profile-") + c.name,
                               "#!/bin/sh\n" + c.profile + "exec /bin/sh -c \"$2\"\n");
        std::filesystem::permissions(shell, std::filesystem::perms::owner_all);
        env["SHELL"] = shell.string();
        auto s = start(c.name);
        ASSERT_TRUE(wait_until(
            [&] { return read_file(s.out).find("stop-request listener") != std::string::npos; }, 60s))
            << c.name << "\n" << read_file(s.out) << read_file(s.err);
        EXPECT_EQ(read_file(s.out).find(warning) != std::string::npos, c.warns) << c.name << read_file(s.out);
        EXPECT_EQ(read_file(lock_file()), std::to_string(s.pid)) << c.name;
        ASSERT_EQ(::kill(s.pid, SIGTERM), 0);
        EXPECT_EQ(wait_exit(s.pid), 0) << c.name;
    }
    const auto job = read_file(dir / "job");
    ASSERT_FALSE(job.empty());
    const pid_t job_pid = static_cast<pid_t>(std::stol(job));
    EXPECT_EQ(::kill(job_pid, 0), 0) << "the profile's own job is left running";
    ::kill(job_pid, SIGKILL);
}

// Another user's copy holding its lock file in a shared $TMPDIR does not refuse
// this user's start: the lock lives in this user's own folder inside it.
TEST_F(VestrelProcess, ForeignLockFileInASharedTmpdirDoesNotBlock) {
    const auto shared = dir / "shared-tmp";
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    const auto foreign = dir.write("shared-tmp/dorvan_notes.lock", "1");
    ASSERT_EQ(::chown(foreign.c_str(), ::getuid() + 1, ::getgid()), 0) << "needs root";
    const int held = ::open(foreign.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    env["XDG_RUNTIME_DIR"] = std::nullopt;
    env["TMPDIR"] = shared.string();

    auto s = start("shared");
    ASSERT_TRUE(wait_ready(s)) << read_file(s.err);
    EXPECT_EQ(read_file(shared / ("vestrel-" + std::to_string(::getuid())) / "dorvan_notes.lock"),
              std::to_string(s.pid));
    ::kill(s.pid, SIGTERM);
    EXPECT_EQ(wait_exit(s.pid), 0);
    ::close(held);
}

// Another account's folder where this user's own folder in a shared $TMPDIR
// goes refuses the start, saying whose it is, and is left as it was.
TEST_F(VestrelProcess, AnotherAccountsFolderInASharedTmpdirRefusesTheStartAndSaysWhose) {
    if (::geteuid() != 0) GTEST_SKIP() << "a folder of another account can only be made here as root";
    const auto shared = dir / "shared-tmp";
    const auto own = shared / ("vestrel-" + std::to_string(::getuid()));
    std::filesystem::create_directories(own);
    ::chmod(shared.c_str(), 01777);
    ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
    env["XDG_RUNTIME_DIR"] = std::nullopt;
    env["TMPDIR"] = shared.string();

    auto s = start("refused");
    EXPECT_EQ(wait_exit(s.pid), 1);
    EXPECT_EQ(read_file(s.err), "Error: Failed to create lock file: " + own.string() +
                                    ": a folder of another account (user nobody, uid 65534) stands there\n");
    struct stat info {};
    ASSERT_EQ(::stat(own.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_TRUE(std::filesystem::is_empty(own));
}

// An exit signal that comes while the program starts, before its loop listens
// (here while the login shell runs, which sends it), ends the program as one
// at any other time does: once started, with exit code 0 and the lock removed.
TEST_F(VestrelProcess, ASignalDuringStartUpEndsTheProgramAsAtAnyOtherTime) {
    for (const char* signal : {"INT", "TERM", "HUP"}) {
        SCOPED_TRACE(signal);
        auto shell = dir.write(std::string("signalling-shell-") + signal,
                               fmt::format("#!/bin/sh\nkill -{} $PPID\nexec /bin/sh -c \"$2\"\n", signal));
        std::filesystem::permissions(shell, std::filesystem::perms::owner_all);
        env["SHELL"] = shell.string();
        auto s = start(std::string("signalled-") + signal);
        EXPECT_EQ(wait_exit(s.pid, 30s), 0) << read_file(s.out) << read_file(s.err);
        EXPECT_FALSE(std::filesystem::exists(lock_file()));
        EXPECT_NE(read_file(s.out).find("Setup step 18: stop-request listener"), std::string::npos)
            << "the start went on to its end first: " << read_file(s.out);
    }
}

// A second exit signal 10 ms after the first comes somewhere in the exit the
// first began, after the shell's loop has ended too (the gaps move it about):
// it ends the program as the first would have, with exit code 0 and the lock
// file removed, never with the signal's own status.
TEST_F(VestrelProcess, ASecondSignalDuringTheExitEndsItWithZeroAndNoLockFile) {
    for (int ms = 0; ms <= 20; ++ms) {
        const std::chrono::milliseconds gap(ms == 0 ? 10 : ms - 1);
        SCOPED_TRACE(gap.count());
        auto s = start(fmt::format("twice-{}", gap.count()));
        ASSERT_TRUE(wait_ready(s)) << read_file(s.err);
        ASSERT_EQ(::kill(s.pid, SIGTERM), 0);
        std::this_thread::sleep_for(gap);
        ::kill(s.pid, SIGTERM);
        EXPECT_EQ(wait_exit(s.pid, 30s), 0) << read_file(s.out) << read_file(s.err);
        EXPECT_FALSE(std::filesystem::exists(lock_file()));
    }
}

TEST_F(VestrelProcess, BrokenLoginShellEndsTheStart) {
    auto broken = dir.write("broken-shell", "#!/bin/sh\necho 'profile line 3: syntax error' >&2\nexit 1\n");
    std::filesystem::permissions(broken, std::filesystem::perms::owner_all);
    env["SHELL"] = broken.string();
    auto s = start("broken");
    EXPECT_EQ(wait_exit(s.pid), 101);
    EXPECT_EQ(read_file(s.err), "Failed to load env: EchoFailed(\"profile line 3: syntax error\\n\")\n");
}

// The window's libraries are mapped only when a display is named: then the
// window module embedded in the program is loaded, with every symbol it takes
// from the program bound at once, so one the program lacks fails here. The
// named display does not exist, so the program goes on without a window.
TEST_F(VestrelProcess, WindowModuleIsLoadedOnlyWhenADisplayIsNamed) {
    struct Case {
        const char* name;
        std::optional<std::string> display;
        bool loads_module;
    };
    const Case cases[] = {
        {"no-display", std::nullopt, false},
        {"empty-display", "", false},
        {"unreachable-display", ":64917", true},
    };
    for (const auto& c : cases) {
        env["DISPLAY"] = c.display;
        auto s = start(c.name);
        // Loading WebKit and its libraries takes a while on a loaded machine.
        ASSERT_TRUE(wait_ready(s, 60s)) << c.name << "\n" << read_file(s.out) << read_file(s.err);
        const auto maps = read_file("/proc/" + std::to_string(s.pid) + "/maps");
        EXPECT_EQ(maps.find("vestrel-window") != std::string::npos, c.loads_module) << c.name;
        EXPECT_EQ(maps.find("libwebkit2gtk") != std::string::npos, c.loads_module) << c.name;
        EXPECT_EQ(maps.find("libgtk-3") != std::string::npos, c.loads_module) << c.name;
        EXPECT_EQ(read_file(s.out).find("window module"), std::string::npos) << c.name << "\n" << read_file(s.out);
        ASSERT_EQ(::kill(s.pid, SIGTERM), 0);
        EXPECT_EQ(wait_exit(s.pid), 0) << c.name;
    }
}

// The command-line tool knows both data folders, its own and the window's: a
// workspace that holds either, or reaches it through "..", is no boundary (the
// changes the gate reads there ask), and the policy's answer says why.
TEST_F(VestrelProcess, AWorkspaceThatHoldsTheToolsDataFolderIsNoBoundary) {
    if (core::landlock::abi_version() == 0) GTEST_SKIP() << "the kernel offers no Landlock";
    const auto data = dir / "tool-data";
    std::filesystem::create_directories(data / "sub");
    std::filesystem::create_directories(dir / "home");  // where the policy with the workspace is kept
    const auto invoke = [&](const std::string& name, const std::string& call, const std::string& payload) {
        auto s = spawn(kInvokeTool, name, {"--data-dir", data.string(), call, payload});
        EXPECT_EQ(wait_exit(s.pid, 60s), 0) << read_file(s.err);
        return read_file(s.out);
    };
    // The window's, beneath XDG_DATA_HOME, with its database.
    const auto window_data = dir / "data" / "com.vestrel.dev";
    std::filesystem::create_directories(window_data);
    std::ofstream(window_data / "vestrelworkflows.sqlite") << "window";
    const std::pair<std::filesystem::path, std::filesystem::path> rows[] = {
        {data, data}, {data / "sub" / "..", data}, {dir / "data", window_data}};
    for (const auto& [workspace, held] : rows) {
        SCOPED_TRACE(workspace.string());
        invoke("set", "set_terminal_default_cwd", nlohmann::json{{"cwd", workspace.string()}}.dump());
        const auto answer = nlohmann::json::parse(invoke("ask", "get_terminal_permissions", "{}"), nullptr, false);
        EXPECT_EQ(answer.value("kernel_confinement", true), false) << answer.dump();
        EXPECT_NE(answer.value("kernel_confinement_reason", "").find(
                      "holds the program's data folder " + std::filesystem::canonical(held).string()),
                  std::string::npos)
            << answer.dump();
    }
    EXPECT_EQ(read_file(window_data / "vestrelworkflows.sqlite"), "window");
}

// SIGTERM during a run: the run is stopped as the stop button stops it, the
// process exits 0 once its rows are closed, and until then it is the running
// copy (a second one is refused; the lock file goes last).
TEST_F(VestrelRuns, ASignalDuringARunStopsItAndEndsTheProcessAfterIt) {
    schedule_now();
    auto first = start("first");
    ASSERT_TRUE(wait_ready(first)) << read_file(first.err);
    ASSERT_TRUE(run_in_model_call()) << read_file(first.out);

    auto refused = tool("play_automation", R"({"automationId": 1})");
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_TRUE(refused.stderr_text.ends_with("Another automation is already running\n")) << refused.stderr_text;

    // Held still, the program has the signal pending while a second copy starts.
    ASSERT_EQ(::kill(first.pid, SIGSTOP), 0);
    ASSERT_EQ(::kill(first.pid, SIGTERM), 0);
    auto second = start("second");
    EXPECT_EQ(wait_exit(second.pid, 30s), 1);
    EXPECT_EQ(read_file(second.err), "Error: Another instance is already running\n");

    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(first.pid, SIGCONT), 0);
    std::optional<int> code;
    ASSERT_TRUE(wait_until(
        [&] {
            if (!std::filesystem::exists(lock_file()) && !code) {
                EXPECT_EQ(run_statuses(), std::vector<std::string>{"stopped"})
                    << "the lock file went before the run ended";
            }
            code = wait_exit(first.pid, 0ms);
            return code.has_value();
        },
        30s))
        << read_file(first.out);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 20s);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(run_statuses(), std::vector<std::string>{"stopped"});
    EXPECT_FALSE(std::filesystem::exists(lock_file()));
    EXPECT_NE(read_file(first.out).find("Stopping the running automation before exiting"), std::string::npos);

    auto again = start("again");
    ASSERT_TRUE(wait_ready(again)) << read_file(again.err);
    EXPECT_EQ(run_statuses(), std::vector<std::string>{"stopped"});
    ::kill(again.pid, SIGTERM);
    EXPECT_EQ(wait_exit(again.pid, 30s), 0);
}

// While the run stops, the program is still the running copy: a second copy is
// refused. A second signal then ends the process at once; the next start closes
// the run it left as interrupted. The run cannot close its row meanwhile: the
// test holds the store's write lock.
TEST_F(VestrelRuns, ASecondSignalWhileStoppingEndsTheProcessAtOnce) {
    schedule_now();
    auto first = start("first");
    ASSERT_TRUE(wait_ready(first)) << read_file(first.err);
    ASSERT_TRUE(run_in_model_call()) << read_file(first.out);

    SQLite::Database blocker(store().string(), SQLite::OPEN_READWRITE);
    blocker.exec("BEGIN EXCLUSIVE");
    ASSERT_EQ(::kill(first.pid, SIGTERM), 0);
    ASSERT_TRUE(wait_until([&] {
        return read_file(first.out).find("Stopping the running automation before exiting") != std::string::npos;
    }));
    auto second = start("second");
    EXPECT_EQ(wait_exit(second.pid, 30s), 1);
    EXPECT_EQ(read_file(second.err), "Error: Another instance is already running\n");
    ASSERT_FALSE(wait_exit(first.pid, 0ms)) << "the refusal came during the stopping wait\n" << read_file(first.out);

    ASSERT_EQ(::kill(first.pid, SIGINT), 0);
    // Well within the store's 5 s busy wait, which the run is stuck in.
    EXPECT_EQ(wait_exit(first.pid, 4s), 0) << read_file(first.out);
    EXPECT_NE(read_file(first.out).find("exiting now"), std::string::npos) << read_file(first.out);
    EXPECT_FALSE(std::filesystem::exists(lock_file()));
    blocker.exec("ROLLBACK");
    EXPECT_EQ(run_statuses(), std::vector<std::string>{"running"});

    auto next = start("next");
    ASSERT_TRUE(wait_ready(next)) << read_file(next.err);
    EXPECT_EQ(run_statuses(), std::vector<std::string>{"interrupted"});
    ::kill(next.pid, SIGTERM);
    EXPECT_EQ(wait_exit(next.pid, 30s), 0);
}

// An agent-mode run in the tool, ended while it extracts the task data (that
// model call does not answer): the run was stored completed with its closing
// message before the extraction began, so after SIGTERM, and after SIGKILL too,
// it stays completed with its message, and the next start does not call it
// interrupted.
TEST_F(VestrelRuns, AQuitDuringAgentModesDataExtractionLeavesTheRunCompleted) {
    auto kept = tool("update_settings", R"({"settings": {"api_choice": "claude",
        "api_key_claude": "sk-test-key", "api_key_open_ai": "", "api_key_grok": "", "api_key_gemini": "",
        "model_claude": "", "model_openai": "", "model_grok": "", "model_gemini": "", "interval": "30",
        "is_dev_mode": false, "store_task_data": true}})");
    ASSERT_EQ(kept.exit_code, 0) << kept.stderr_text;
    const auto runs = [&] {
        SQLite::Database db(store().string(), SQLite::OPEN_READONLY, 5000);
        SQLite::Statement query(db, "SELECT status || ' / ' || ifnull(completion_message, '-') FROM automation_execution_runs");
        std::vector<std::string> rows;
        while (query.executeStep()) rows.push_back(query.getColumn(0).getString());
        return rows;
    };
    const std::vector<std::string> completed{"completed / Signed up."};
    const struct {
        const char* name;
        int signal;
        int exit_code;
    } cases[] = {{"term", SIGTERM, 0}, {"kill", SIGKILL, 128 + SIGKILL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::RoutedClaude model;
        model.answer(test_support::kPlannerPrompt, {"PHASE 1: Open\n1. Open the page", "COMPLETE: opened"});
        model.answer(test_support::kExecutorPrompt, {"MEMORY_SAVE:The newsletter costs 42 euros a year || keep the price",
                                                     "PLAN || Phase Complete || done"});
        // The closing message, then the extraction, held.
        model.answer_each(test_support::kNoSystemPrompt, {{.text = "Signed up."}, {.text = "(held)", .held = true}});
        env["VESTREL_ANTHROPIC_URL"] = model.base_url();
        auto s = spawn(kInvokeTool, c.name,
                       {"--data-dir", data_folder().string(), "play_automation", R"({"automationId": 1, "agentMode": true})"});
        ASSERT_TRUE(wait_until([&] { return model.asked(test_support::kNoSystemPrompt).size() == 2; }, 120s))
            << read_file(s.err);
        EXPECT_EQ(runs(), completed) << "stored before the extraction";

        ASSERT_EQ(::kill(s.pid, c.signal), 0);
        EXPECT_EQ(wait_exit(s.pid, 30s), c.exit_code) << read_file(s.err);
        auto next = start(std::string("next-") + c.name);
        ASSERT_TRUE(wait_ready(next)) << read_file(next.err);
        EXPECT_EQ(runs(), completed);
        ::kill(next.pid, SIGTERM);
        EXPECT_EQ(wait_exit(next.pid, 30s), 0);
        SQLite::Database db(store().string(), SQLite::OPEN_READWRITE, 5000);
        db.exec("DELETE FROM automation_execution_steps; DELETE FROM automation_execution_runs");
    }
}

// SIGHUP (the terminal closed) ends a run as SIGTERM does, in the program and in
// the tool: the run is stopped and its rows closed, the WAIT it was in says how
// long it waited, and the process holds its lock until it exits.
TEST_F(VestrelRuns, AHangUpDuringARunStopsItAndClosesItsRowsBeforeTheLockGoes) {
    model.on("POST", "/v1/messages", [](const test_support::RecordedRequest&) {
        return test_support::MockResponse::json(200,
                                                test_support::claude_reply("WAIT:300 || let the page load"));
    });
    const auto run_slot = data_folder() / "automation_run.hold";
    struct Case {
        const char* name;
        std::function<Started()> start_run;
        // True once the process has let go of the lock that makes it the running copy.
        std::function<bool()> lock_released;
        const char* stop_announcement;  // in its standard output or error
    };
    const Case cases[] = {
        {"tool", [&] { return play_in_tool("tool-run"); },
         [&] {
             auto taken = core::ExclusiveSlot::try_take(run_slot);
             return taken && taken->has_value();
         },
         "Waited"},
        {"program",
         [&] {
             schedule_now();
             auto program = start("program");
             EXPECT_TRUE(wait_ready(program)) << read_file(program.err);
             return program;
         },
         [&] { return !std::filesystem::exists(lock_file()); },
         "Stopping the running automation before exiting"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = c.start_run();
        // The step row is written just before the action starts; a stop in
        // between rightly ends the step unrun, so the hang-up waits for the
        // WAIT's own announcement.
        ASSERT_TRUE(wait_until(
            [&] {
                return (read_file(s.out) + read_file(s.err)).find("Waiting for 300 seconds") !=
                       std::string::npos;
            },
            120s))
            << read_file(s.out) << read_file(s.err);
        ASSERT_EQ(step_rows(), (std::vector<test_support::StepRow>{{"executing", std::nullopt}}));
        ASSERT_EQ(::kill(s.pid, SIGHUP), 0);
        std::optional<int> code;
        ASSERT_TRUE(wait_until(
            [&] {
                if (!code && c.lock_released()) {
                    EXPECT_EQ(run_statuses().back(), "stopped") << "the lock went before the run ended";
                }
                code = wait_exit(s.pid, 0ms);
                return code.has_value();
            },
            30s))
            << read_file(s.out) << read_file(s.err);
        EXPECT_EQ(code, 0) << read_file(s.err);
        EXPECT_TRUE(c.lock_released());
        EXPECT_EQ(run_statuses().back(), "stopped");
        const auto rows = step_rows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].status, "completed");
        EXPECT_TRUE(rows[0].error.value_or("").ends_with("s of 300s before a stop"))
            << rows[0].error.value_or("-");
        EXPECT_NE((read_file(s.out) + read_file(s.err)).find(c.stop_announcement), std::string::npos)
            << read_file(s.out) << read_file(s.err);
        SQLite::Database db(store().string(), SQLite::OPEN_READWRITE, 5000);
        db.exec(
            "DELETE FROM automation_execution_steps; DELETE FROM automation_execution_runs; "
            "DELETE FROM automation_schedules");
    }
}

// A run in the tool is another process's live run: the program starts beside it
// without calling it interrupted, and a second run is refused in either process.
TEST_F(VestrelRuns, ARunInAnotherProcessIsNeitherStaleNorDoubled) {
    auto tool_run = play_in_tool("tool-run");
    ASSERT_TRUE(run_in_model_call()) << read_file(tool_run.err);

    auto program = start("program");
    ASSERT_TRUE(wait_ready(program)) << read_file(program.err);
    EXPECT_EQ(run_statuses(), std::vector<std::string>{"running"});
    EXPECT_NE(read_file(program.out).find("Another process runs an automation in this data folder"), std::string::npos);

    auto second = tool("play_automation", R"({"automationId": 1})");
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_TRUE(second.stderr_text.ends_with("Another automation is already running\n")) << second.stderr_text;
    EXPECT_EQ(run_statuses(), std::vector<std::string>{"running"});

    ::kill(program.pid, SIGTERM);
    EXPECT_EQ(wait_exit(program.pid, 30s), 0);
    ::kill(tool_run.pid, SIGTERM);
    EXPECT_EQ(wait_exit(tool_run.pid, 30s), 0) << read_file(tool_run.err);
    EXPECT_EQ(run_statuses(), std::vector<std::string>{"stopped"});
}

}  // namespace
