#pragma once
// The built `vestrel` program and `vestrel-invoke` started as the user would,
// in private runtime, data and home folders under one temporary root, with a
// fake login shell (VestrelProcess), as this process's account or another one
// that owns that root; and runs of automations in both on the program's data
// folder (VestrelRuns).

#include <SQLiteCpp/Database.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/process.hpp"
#include "support/mock_http_server.hpp"
#include "support/step_rows.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

extern char** environ;

namespace startup_test {

using namespace std::chrono_literals;
using test_support::read_file;

inline const std::string kVestrel = (test_support::build_dir() / "src" / "vestrel").string();
inline const std::string kInvokeTool = (test_support::build_dir() / "tools" / "vestrel-invoke").string();

template <class Predicate>
bool wait_until(Predicate done, std::chrono::milliseconds limit = 10s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

// Each test's own root, with the program's and the tool's environment.
class VestrelProcess : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "run");
        std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
        auto shell = dir.write("login-shell", "#!/bin/sh\nexec /bin/sh -c \"$2\"\n");
        std::filesystem::permissions(shell, std::filesystem::perms::owner_all);
        if (account)
            for (const auto& made : {dir.path(), dir / "run", shell})
                ASSERT_EQ(::chown(made.c_str(), *account, *account), 0) << made;
        env = {{"XDG_RUNTIME_DIR", (dir / "run").string()},
               {"XDG_DATA_HOME", (dir / "data").string()},
               {"HOME", (dir / "home").string()},
               {"SHELL", shell.string()},
               {"VESTREL_BRIDGE_LISTEN", "127.0.0.1:0"},
               {"DISPLAY", std::nullopt},
               {"WAYLAND_DISPLAY", std::nullopt}};
    }

    void TearDown() override {
        for (pid_t pid : running) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    struct Started {
        pid_t pid;
        std::filesystem::path out;
        std::filesystem::path err;
    };

    Started start(const std::string& name, std::vector<std::string> args = {}) {
        return spawn(kVestrel, name, std::move(args));
    }

    // How `argv` is started: through `through`, then as the account.
    std::vector<std::string> command_line(std::vector<std::string> argv) const {
        if (account) {
            const auto id = std::to_string(*account);
            argv.insert(argv.begin(),
                        {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"});
        }
        argv.insert(argv.begin(), through.begin(), through.end());
        return argv;
    }

    Started spawn(const std::string& program, const std::string& name, std::vector<std::string> args) {
        Started s{-1, dir / (name + ".out"), dir / (name + ".err")};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, s.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, s.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        args.insert(args.begin(), program);
        args = command_line(std::move(args));
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        auto environment = environment_entries();
        std::vector<char*> envp;
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        EXPECT_EQ(::posix_spawn(&s.pid, args.front().c_str(), &actions, nullptr, argv.data(), envp.data()),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        running.push_back(s.pid);
        return s;
    }

    // The exit code, or none when the process is still running at the limit.
    std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit = 10s) {
        int status = 0;
        bool ended = wait_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit);
        if (!ended) return std::nullopt;
        std::erase(running, pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    bool wait_ready(const Started& s, std::chrono::milliseconds limit = 10s) {
        return wait_until([&] { return read_file(s.out).find("stop-request listener") != std::string::npos; },
                          limit);
    }

    std::filesystem::path lock_file() const { return dir / "run" / "dorvan_notes.lock"; }

    test_support::TempDir dir;
    std::map<std::string, std::optional<std::string>> env;
    std::vector<pid_t> running;
    // The account that owns `dir` and runs the programs, set before SetUp;
    // none: this process's.
    std::optional<uid_t> account;
    // A command (run as this process's account) that the next programs are
    // started through, ending with the program's vector: a mount namespace of
    // their own, say. Empty: none.
    std::vector<std::string> through;

private:
    std::vector<std::string> environment_entries() const {
        std::vector<std::string> entries;
        for (char** e = environ; *e; ++e) {
            std::string entry(*e);
            if (!env.contains(entry.substr(0, entry.find('=')))) entries.push_back(entry);
        }
        for (const auto& [name, value] : env)
            if (value) entries.push_back(name + "=" + *value);
        return entries;
    }
};

// Runs of automations in the program and in the command-line tool on one data
// folder. The model on loopback never answers, so a run stays in its first
// model call until it is stopped; the scheduler (first look 30 s after the
// start) starts the program's run.
class VestrelRuns : public VestrelProcess {
protected:
    void SetUp() override {
        VestrelProcess::SetUp();
        model.on("POST", "/v1/messages",
                 test_support::MockResponse::with_fault(test_support::Fault::stall_before_headers));
        for (const auto& [name, value] : run_env) env[name] = value;
        auto chosen = tool("update_settings", R"({"settings": {"api_choice": "claude",
            "api_key_claude": "sk-test-key", "api_key_open_ai": "", "api_key_grok": "", "api_key_gemini": "",
            "model_claude": "", "model_openai": "", "model_grok": "", "model_gemini": "", "interval": "30",
            "is_dev_mode": false}})");
        ASSERT_EQ(chosen.exit_code, 0) << chosen.stderr_text;
        auto saved = tool("save_automation", R"({"name": "Sign up", "objective": "Sign up", "steps": []})");
        ASSERT_EQ(saved.exit_code, 0) << saved.stderr_text;
    }

    std::filesystem::path data_folder() const { return dir / "data" / "com.vestrel.dev"; }

    core::process::Output tool(const std::string& name, const std::string& payload) {
        return tool_on(data_folder(), name, payload);
    }

    core::process::Output tool_on(const std::filesystem::path& data, const std::string& name,
                                  const std::string& payload) {
        auto output =
            core::process::run(command_line({kInvokeTool, "--data-dir", data.string(), name, payload}),
                               {.extra_env = run_env, .timeout = std::chrono::seconds(60)});
        EXPECT_TRUE(output) << output.error();
        return output.value_or(core::process::Output{});
    }

    Started play_in_tool(const std::string& name) {
        return spawn(kInvokeTool, name,
                     {"--data-dir", data_folder().string(), "play_automation", R"({"automationId": 1})"});
    }

    // Due now: the program's scheduler starts it at its first look.
    void schedule_now() {
        auto created =
            tool("create_schedule",
                 R"({"automationId": 1, "recurrenceType": "daily", "executionHour": 0, "timezone": "UTC"})");
        ASSERT_EQ(created.exit_code, 0) << created.stderr_text;
        SQLite::Database db(store().string(), SQLite::OPEN_READWRITE);
        db.exec("UPDATE automation_schedules SET next_run_at = '2000-01-01T00:00:00+00:00'");
    }

    std::filesystem::path store() const { return data_folder() / "vestrelworkflows.sqlite"; }

    // The statuses of every run row, oldest first.
    std::vector<std::string> run_statuses() const {
        SQLite::Database db(store().string(), SQLite::OPEN_READONLY, 5000);
        SQLite::Statement query(db, "SELECT status FROM automation_execution_runs ORDER BY id");
        std::vector<std::string> statuses;
        while (query.executeStep()) statuses.push_back(query.getColumn(0).getString());
        return statuses;
    }

    std::vector<test_support::StepRow> step_rows() const {
        SQLite::Database db(store().string(), SQLite::OPEN_READONLY, 5000);
        return test_support::step_rows(db);
    }

    bool run_in_model_call() {
        return wait_until([&] { return model.request_count() > 0; }, 120s) &&
               wait_until([&] { return run_statuses() == std::vector<std::string>{"running"}; });
    }

    test_support::MockHttpServer model;
    std::map<std::string, std::string> run_env{
        {"VESTREL_SIM_DESKTOP", (test_support::suite_dir("desktop") / "fixtures" / "browser.json").string()},
        {"VESTREL_ANTHROPIC_URL", model.base_url()},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vestrel-test-bus"}};
};

}  // namespace startup_test
