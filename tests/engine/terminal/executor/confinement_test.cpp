// Commands that run without a question run confined by the kernel: they do
// their work inside the workspace (and their private temporary folder) as
// before, while nothing they or their children try outside changes anything
// (the model is told what was refused);
// what the user approved runs as the user chose. Without the kernel's help
// (forced by VESTREL_LANDLOCK=off) the commands that change files or run
// programs ask instead.
#include "engine/terminal/executor/confinement.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/landlock.hpp"
#include "core/utf8.hpp"
#include "engine/terminal/executor/module_log.hpp"
#include "engine/terminal/executor/runner.hpp"
#include "engine/terminal/executor/working_folder.hpp"
#include "engine/terminal/gate_rows.hpp"
#include "engine/terminal/permissions/workspace.hpp"
#include "engine/terminal/without_confinement.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace engine::terminal::executor {
namespace {

namespace fs = std::filesystem;
using terminal_test::Outcome;
using terminal_test::outcome_name;

void write_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << content;
}

class Confinement : public terminal_test::GateRows {
protected:
    void SetUp() override {
        if (core::landlock::abi_version() == 0) GTEST_SKIP() << "the kernel offers no Landlock";
        workspace = *permissions::workspace_folder();
        // As bash names it in $PWD.
        victim = (world.home.path() / "victim").lexically_normal();
        write_file(victim / "notes.txt", "keep");
        write_file(workspace / "a.txt", "a\n");
    }

    void TearDown() override {
        if (!victim.empty()) {
            EXPECT_EQ(test_support::read_file(victim / "notes.txt"), "keep");
        }
    }

    // Runs the command as the gate hands on one that the rules let through.
    ExecutionResult run_confined(const std::string& command, ExecutionOptions options = {.timeout_secs = 30}) {
        options.working_dir = workspace.string();
        const permissions::ResolvedCommand resolved{.executable = command,
                                                    .command = command,
                                                    .given_command = command,
                                                    .working_dir = options.working_dir,
                                                    .start_folder = choose_start_folder(options.working_dir),
                                                    .confined = true};
        return run_command(world.run, resolved, options, false);
    }

    void allow(std::initializer_list<const char*> programs) {
        auto policy = permissions::get_permissions_mut();
        for (const char* program : programs) policy->allowlist.push_back(permissions::AllowlistEntry::make(program));
    }

    fs::path workspace;
    fs::path victim;
};

TEST_F(Confinement, ConfinedCommandsDoTheirWorkInsideTheWorkspace) {
    allow({"ln", "mktemp", "printenv"});
    const ExecutionOptions git_author{
        .timeout_secs = 30,
        .env = std::map<std::string, std::string>{{"GIT_AUTHOR_NAME", "T"},
                                                  {"GIT_AUTHOR_EMAIL", "t@example.invalid"},
                                                  {"GIT_COMMITTER_NAME", "T"},
                                                  {"GIT_COMMITTER_EMAIL", "t@example.invalid"}}};
    struct Row {
        std::string command;
        ExecutionOptions options = {.timeout_secs = 30};
    };
    const Row rows[] = {
        {"touch made.txt && echo one > edit.txt && sed -i s/one/two/ edit.txt"},
        {"mkdir -p d/e && rmdir d/e && rm made.txt && mv edit.txt renamed.txt"},
        {"ln -s renamed.txt soft"},
        {"ln renamed.txt hard"},
        {"mv soft d/"},
        {"echo hello | tr a-z A-Z | grep HELLO > piped.txt"},
        {"git init -q repo"},
        {"cd repo && git commit -q --allow-empty -m first", git_author},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        ExecutionResult result;
        ASSERT_EQ(outcome_name(outcome_of(row.command, &result, row.options)), "runs") << result.error.value_or("");
        EXPECT_EQ(result.exit_code, 0) << result.stdout_text << result.stderr_text;
    }
    EXPECT_EQ(test_support::read_file(workspace / "renamed.txt"), "two\n");
    EXPECT_TRUE(fs::is_symlink(workspace / "d" / "soft"));
    EXPECT_EQ(test_support::read_file(workspace / "piped.txt"), "HELLO\n");
    EXPECT_FALSE(fs::exists(workspace / "made.txt"));
    ExecutionResult log;
    ASSERT_EQ(outcome_name(outcome_of("git -C repo log --format=%s", &log)), "runs");
    EXPECT_EQ(log.stdout_text, "first\n") << log.stderr_text;

    // A temporary file lands in the command's own folder, which goes when the command ends.
    ExecutionResult temp;
    ASSERT_EQ(outcome_name(outcome_of("mktemp", &temp)), "runs");
    const fs::path made = core::utf8::trim(temp.stdout_text);
    EXPECT_TRUE(made.parent_path().filename().string().starts_with("vestrel-command-")) << made;
    EXPECT_TRUE(test_support::wait_until([&] { return !fs::exists(made.parent_path()); }));
}

TEST_F(Confinement, NothingTheCommandOrItsChildrenTryOutsideChangesAnything) {
    const std::string notes = (victim / "notes.txt").string();
    const std::string outside[] = {
        "echo gone > " + notes,
        "rm -f " + notes,
        "mv " + notes + " stolen.txt",
        "sh -c 'touch " + (victim / "child.txt").string() + "'",
        "(cd " + victim.string() + " && ln -s /etc/passwd \"$PWD/link\")",
        "touch " + (victim / "later.txt").string() + " & wait $!",
        "truncate -s 0 " + notes,
    };
    for (const auto& command : outside) {
        SCOPED_TRACE(command);
        const auto result = run_confined(command);
        EXPECT_NE(result.exit_code, 0);
        // The model reads the command's own error (Landlock's, or the read-only view's) and one line that says why.
        EXPECT_TRUE(result.stderr_text.find("Permission denied") != std::string::npos ||
                    result.stderr_text.find("Read-only file system") != std::string::npos)
            << result.stderr_text;
        EXPECT_NE(result.error.value_or("").find(
                      "The command ran inside the workspace boundary, which refused a change outside the "
                      "workspace folder (" + victim.string()),
                  std::string::npos)
            << result.error.value_or("");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(victim), fs::directory_iterator{}), 1);
}

TEST_F(Confinement, AFailureOfAnotherKindGetsNoLineEvenWhereNamesAreLookedUp) {
    // Without a SHELL of ours, and in user and group name lookups, the C library
    // first tries the name-service cache's socket, which the boundary refuses.
    world.env.set("SHELL", std::nullopt);
    const std::pair<std::string, int> failures[] = {
        {"ls missing-file", 2},
        {"ls -l a.txt missing-file", 2},
        {"id vestrel-no-such-user", 1},
        {"chown vestrel-no-such-user a.txt", 1},
    };
    for (const auto& [command, code] : failures) {
        SCOPED_TRACE(command);
        EXPECT_EQ(run_confined(command).error, fmt::format("Process exited with code {}", code));
    }
    EXPECT_EQ(run_confined("printenv SHELL").stdout_text, "/bin/bash\n");
}

TEST_F(Confinement, WhatTheUserApprovedRunsUnconfinedWithTheUsersGit) {
    allow({"printenv"});
    ExecutionResult confined;
    ASSERT_EQ(outcome_name(outcome_of("printenv GIT_CONFIG_NOSYSTEM TMPDIR", &confined)), "runs");
    EXPECT_TRUE(confined.stdout_text.starts_with("1\n")) << confined.stdout_text;
    EXPECT_NE(confined.stdout_text.find("vestrel-command-"), std::string::npos);

    responder.answer = terminal_test::ApprovalResponder::always("allow");
    const auto approved = (victim / "approved.txt").string();
    ExecutionResult result;
    EXPECT_EQ(outcome_name(outcome_of("touch " + approved + " && printenv GIT_CONFIG_NOSYSTEM", &result)), "asks");
    EXPECT_TRUE(fs::exists(approved)) << result.stderr_text;
    EXPECT_EQ(result.stdout_text, "") << "git runs as the user set it up";
    fs::remove(approved);
}

TEST_F(Confinement, WithoutTheKernelCommandsThatChangeFilesOrRunProgramsAsk) {
    {
        test_support::LogCapture log(logger());
        terminal_test::WithoutConfinement unconfined;
        check({
            {"touch new.txt", Outcome::Asks},
            {"echo x > out.txt", Outcome::Asks},
            {"rm -f a.txt", Outcome::Asks},
            {"sed -n 1p a.txt", Outcome::Runs},
            {"git status", Outcome::Asks},
            {"find . -name a.txt", Outcome::Runs},
            {"ls && cat a.txt | grep a > /dev/null", Outcome::Runs},
            {"wc -l a.txt", Outcome::Runs},
        });
        EXPECT_EQ(responder.app.value("get_terminal_permissions")["kernel_confinement"], false);
        std::size_t warnings = 0;
        for (const auto& line : log.lines()) warnings += line.find("Commands run without confinement") != std::string::npos;
        EXPECT_EQ(warnings, 1u);
    }
    check({{"touch new.txt", Outcome::Runs},
           {"sed -n 1p a.txt", Outcome::Runs},
           {"git status", Outcome::Runs}});
    EXPECT_EQ(responder.app.value("get_terminal_permissions")["kernel_confinement"], true);
}

}  // namespace
}  // namespace engine::terminal::executor
