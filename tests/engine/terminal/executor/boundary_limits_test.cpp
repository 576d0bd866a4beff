// Where the boundary cannot hold, commands ask as without the kernel's help,
// and the Tools note's answer (get_terminal_permissions) says why: a helper
// that others than the user can change, and a workspace that is the home
// folder or `/`, or holds or lies in the program's folder, its data folder or
// the policy's folder. A sound helper in a sound workspace confines as before.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "core/landlock.hpp"
#include "core/process.hpp"
#include "core/running_executable.hpp"
#include "engine/terminal/boundary_files.hpp"
#include "engine/terminal/executor/confinement.hpp"
#include "engine/terminal/executor/module_log.hpp"
#include "engine/terminal/gate_rows.hpp"
#include "engine/terminal/permissions/policy_format.hpp"
#include "engine/terminal/permissions/workspace.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace engine::terminal::executor {
namespace {

namespace fs = std::filesystem;
using terminal_test::Outcome;
using terminal_test::outcome_name;

class BoundaryLimits : public terminal_test::GateRows {
protected:
    void SetUp() override {
        if (core::landlock::abi_version() == 0) GTEST_SKIP() << "the kernel offers no Landlock";
        terminal_test::boundary_write(*permissions::workspace_folder() / "a.txt", "a\n");
    }

    void TearDown() override {
        use_helper_for_tests(std::nullopt);
        set_own_places({}, {});
    }

    // A change inside the workspace: runs when the boundary holds, asks when not.
    void expect(Outcome outcome, std::string_view reason) {
        EXPECT_EQ(outcome_name(outcome_of("touch new.txt")), outcome_name(outcome));
        const auto answer = responder.app.value("get_terminal_permissions");
        EXPECT_EQ(answer["kernel_confinement"], outcome == Outcome::Runs);
        if (reason.empty())
            EXPECT_TRUE(answer["kernel_confinement_reason"].is_null()) << answer["kernel_confinement_reason"];
        else
            EXPECT_NE(answer["kernel_confinement_reason"].get<std::string>().find(reason), std::string::npos)
                << answer["kernel_confinement_reason"];
    }

    static void set_workspace(const fs::path& folder) {
        permissions::get_permissions_mut()->default_cwd = folder.string();
    }
};

TEST_F(BoundaryLimits, AHelperOthersCanChangeCountsAsMissing) {
    struct Row {
        std::string name;
        fs::perms file_modes;
        fs::perms folder_modes;
        std::optional<uid_t> owner;  // of the file; ours when none
        Outcome outcome;
        std::string_view reason;
    };
    const auto owner_only = fs::perms::owner_all;
    const auto everyone_reads = owner_only | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec;
    const Row rows[] = {
        {"only the user can change it", everyone_reads, owner_only, std::nullopt, Outcome::Runs, ""},
        {"group-writable file", everyone_reads | fs::perms::group_write, owner_only, std::nullopt, Outcome::Asks,
         "others can change"},
        {"world-writable file", everyone_reads | fs::perms::others_write, owner_only, std::nullopt, Outcome::Asks,
         "others can change"},
        {"world-writable folder", everyone_reads, fs::perms::all, std::nullopt, Outcome::Asks, "others can change"},
        {"world-writable folder with the sticky bit", everyone_reads, fs::perms::all | fs::perms::sticky_bit,
         std::nullopt, Outcome::Runs, ""},
        {"file of another user", everyone_reads, owner_only, 65534, Outcome::Asks, "belongs to another user"},
    };
    const auto original = test_support::build_dir() / "src" / "vestrel-confine";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.owner && ::geteuid() != 0) continue;  // only root gives a file away
        test_support::TempDir place;
        const auto folder = place.path() / "bin";
        fs::create_directory(folder);
        const auto helper = folder / "vestrel-confine";
        fs::copy_file(original, helper);
        fs::permissions(helper, row.file_modes);
        if (row.owner) {
            ASSERT_EQ(::chown(helper.c_str(), *row.owner, static_cast<gid_t>(-1)), 0);
        }
        fs::permissions(folder, row.folder_modes);
        use_helper_for_tests(helper);
        expect(row.outcome, row.reason);
    }
}

// A helper that does not answer the protocol the program was built with (one
// left from a version whose helper was another) may lack what this one relies on.
TEST_F(BoundaryLimits, AHelperOfAnotherProtocolCountsAsMissing) {
    struct Row {
        std::string name;
        std::string script;
        std::string_view reason;
    };
    const Row rows[] = {
        {"another protocol", "#!/bin/sh\necho 0123-old\n", "does not fit the program (its protocol 0123-old,"},
        {"no answer", "#!/bin/sh\nexit 2\n", "does not tell its protocol"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::TempDir place;
        const auto helper = place.path() / "vestrel-confine";
        terminal_test::boundary_write(helper, row.script);
        fs::permissions(helper, fs::perms::owner_all);
        use_helper_for_tests(helper);
        expect(Outcome::Asks, row.reason);
    }
}

// The helper runs from the file that was checked: a file put in its place
// afterwards does not run in its stead, and is itself checked before the next
// command.
TEST_F(BoundaryLimits, TheHelperThatRunsIsTheFileThatWasChecked) {
    test_support::TempDir place;
    const auto helper = place.path() / "vestrel-confine";
    fs::copy_file(test_support::build_dir() / "src" / "vestrel-confine", helper);
    use_helper_for_tests(helper);
    expect(Outcome::Runs, "");
    const auto start = confined_start({"/bin/sh", "-c", "echo inside"});
    ASSERT_TRUE(start) << start.error();
    const auto stand_in = place.path() / "stand-in";
    terminal_test::boundary_write(stand_in, "#!/bin/sh\necho stand-in\n");
    fs::permissions(stand_in, fs::perms::owner_all);
    fs::rename(stand_in, helper);
    const auto ran = core::process::run(start->argv, {.executable_fd = start->helper_file->get()});
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(ran->stdout_text, "inside\n") << ran->stderr_text;
    expect(Outcome::Asks, "does not fit the program (its protocol stand-in,");
}

TEST_F(BoundaryLimits, AWorkspaceThatHoldsOwnFilesIsNoBoundary) {
    const auto home = world.home.path();
    const auto data = home / ".local" / "share" / "vestrel-data";
    fs::create_directories(data);
    set_own_places({data}, {});
    const auto program = core::running_executable()->parent_path();
    const auto projects = home / "projects";
    fs::create_directories(projects);
    struct Row {
        fs::path workspace;
        Outcome outcome;
        std::string reason;
    };
    const Row rows[] = {
        {projects, Outcome::Runs, ""},
        {home, Outcome::Asks, "is the home folder"},
        {"/", Outcome::Asks, "is the root folder /"},
        {home / ".local", Outcome::Asks, "holds the program's data folder " + fs::canonical(data).string()},
        {data, Outcome::Asks, "holds the program's data folder"},
        {program, Outcome::Asks, "holds the program's own folder " + program.string()},
        {program.parent_path(), Outcome::Asks, "holds the program's own folder"},
        {home / ".vestrel", Outcome::Asks, "holds the terminal policy's folder"},
        {data / "inner", Outcome::Asks,
         "lies inside the program's data folder " + fs::canonical(data).string()},
        {home / ".vestrel" / "inner", Outcome::Asks, "lies inside the terminal policy's folder"},
        {home / "projects" / "..", Outcome::Asks, "is the home folder"},
    };
    fs::create_directories(home / ".vestrel" / "inner");
    fs::create_directories(data / "inner");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.workspace.string());
        set_workspace(row.workspace);
        expect(row.outcome, row.reason);
    }
    // A link to the home folder is the home folder.
    fs::create_directory_symlink(home, projects / "home-link");
    set_workspace(projects / "home-link");
    expect(Outcome::Asks, "is the home folder");
    // The policy file kept as a link into the workspace (a dotfiles layout) is judged where it lies.
    const auto kept = projects / "dotfiles" / "terminal-permissions.json";
    terminal_test::boundary_write(kept,
                                  permissions::to_file_text(permissions::TerminalPermissions::defaults()));
    fs::create_symlink(kept, home / ".vestrel" / "terminal-permissions.json");
    set_workspace(projects);
    expect(Outcome::Asks, "holds the terminal policy " + fs::canonical(kept).string());
    // set_terminal_default_cwd answers as before: the folder exists, so it is taken.
    EXPECT_TRUE(responder.app.value("set_terminal_default_cwd", {{"cwd", home.string()}}).is_null());
}

// Where the kernel refuses the helper a user namespace, Landlock alone holds
// the commands: they still run without a question, and the log and the Tools
// note say that modes and times outside are not held.
TEST_F(BoundaryLimits, WithoutAUserNamespaceLandlockAloneHoldsAndSaysSo) {
    const auto real = test_support::build_dir() / "src" / "vestrel-confine";
    const auto sound = confined_start({"/bin/true"});
    ASSERT_TRUE(sound) << sound.error();
    EXPECT_EQ(sound->argv[1] == "--read-only-view", kernel_confinement().holds_metadata());

    test_support::TempDir place;
    const auto helper = place.path() / "vestrel-confine";
    terminal_test::boundary_write(helper, "#!/bin/sh\nif [ \"$1\" = --check-read-only-view ]; then\n"
                                          "  echo 'the kernel refuses a user namespace: Operation not permitted'; exit 1\n"
                                          "fi\nexec " + real.string() + " \"$@\"\n");
    fs::permissions(helper, fs::perms::owner_all);
    test_support::LogCapture log(logger());
    use_helper_for_tests(helper);
    expect(Outcome::Runs, "");
    const auto answer = responder.app.value("get_terminal_permissions");
    EXPECT_EQ(answer["kernel_holds_metadata"], false);
    EXPECT_EQ(answer["kernel_metadata_reason"], "the kernel refuses a user namespace: Operation not permitted");
    const auto start = confined_start({"/bin/true"});
    ASSERT_TRUE(start) << start.error();
    EXPECT_EQ(std::ranges::count(start->argv, "--read-only-view"), 0);
    std::size_t warnings = 0;
    for (const auto& line : log.lines())
        warnings +=
            line.find("modes and times outside it are not held here, nor owners") != std::string::npos;
    EXPECT_EQ(warnings, 1u);
}

}  // namespace
}  // namespace engine::terminal::executor
