// The program's own files (the policy, the database and its journal, the run
// and instance locks) inside the boundary, as an unprivileged user, in the
// read-only view and where Landlock alone holds: no name a confined command can
// reach changes or locks them. A second name made before the run makes no
// boundary (the command asks, and the Tools answer says why); a symbolic link
// leads nowhere a command may write (in the view, nowhere it may read); a lock
// taken through a read-only descriptor holds neither the run slot nor the
// instance slot, so later runs start; a workspace inside an own folder is no
// boundary.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/exclusive_slot.hpp"
#include "core/landlock.hpp"
#include "core/running_executable.hpp"
#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/automation_agent_engine/run_slot_sharing.hpp"
#include "engine/terminal/as_unprivileged.hpp"
#include "engine/terminal/boundary_files.hpp"
#include "engine/terminal/executor/confinement.hpp"
#include "engine/terminal/executor/process_registry.hpp"
#include "engine/terminal/executor/runner.hpp"
#include "engine/terminal/gate_rows.hpp"
#include "engine/terminal/permissions/permissions_file.hpp"
#include "engine/terminal/permissions/workspace.hpp"
#include "support/wait_until.hpp"

namespace engine::terminal::executor {
namespace {

namespace fs = std::filesystem;
using terminal_test::boundary_write;
using terminal_test::Outcome;
using terminal_test::outcome_name;

class OwnFiles : public terminal_test::GateRows {
protected:
    void SetUp() override {
        if (core::landlock::abi_version() == 0) GTEST_SKIP() << "the kernel offers no Landlock";
        home = world.home.path();
        workspace = *permissions::workspace_folder();
        const auto data = home / "data";
        boundary_write(data / "vestrelworkflows.sqlite", "database");
        boundary_write(data / "vestrelworkflows.sqlite-journal", "journal");
        boundary_write(data / automation_agent_engine::kRunLockFileName, "");
        boundary_write(home / "run" / "dorvan_notes.lock", "4711");
        ASSERT_TRUE(permissions::save(*permissions::get_permissions_mut()));
        own = {{"policy", *permissions::config_path()},
               {"database", data / "vestrelworkflows.sqlite"},
               {"journal", data / "vestrelworkflows.sqlite-journal"},
               {"run lock", data / automation_agent_engine::kRunLockFileName},
               {"instance lock", home / "run" / "dorvan_notes.lock"}};
        set_own_places({data}, {own.at("instance lock")});
        automation_agent_engine::share_run_slot_across_processes(own.at("run lock"));
    }

    void TearDown() override {
        use_helper_for_tests(std::nullopt);
        set_own_places({}, {});
        automation_agent_engine::share_run_slot_across_processes(std::nullopt);
    }

    // Content and number of names of every own file, and its mode where it is held.
    std::map<std::string, std::string> own_state(bool with_mode = true) const {
        std::map<std::string, std::string> state;
        for (const auto& [name, path] : own) {
            struct stat st {};
            ::lstat(path.c_str(), &st);
            state[name] = test_support::read_file(path) + " " + std::to_string(st.st_nlink) +
                          (with_mode ? " " + std::to_string(st.st_mode) : "");
        }
        return state;
    }

    // The boundary as the machine makes it, then as Landlock alone makes it (a
    // helper that cannot make the view); the first is left out where the kernel
    // refuses a user namespace anyway.
    template <class Body>
    void in_each_boundary(Body body) {
        const bool view = kernel_confinement().holds_metadata();
        if (view) {
            SCOPED_TRACE("in the read-only view");
            body(true);
        }
        const auto helper = place.path() / "vestrel-confine";
        boundary_write(helper,
                       "#!/bin/sh\nif [ \"$1\" = --check-read-only-view ]; then\n"
                       "  echo 'no user namespace here'; exit 1\nfi\nexec " +
                           (core::running_executable()->parent_path() / "vestrel-confine").string() +
                           " \"$@\"\n");
        fs::permissions(helper, fs::perms::owner_all);
        use_helper_for_tests(helper);
        ASSERT_FALSE(kernel_confinement().holds_metadata());
        SCOPED_TRACE("where Landlock alone holds");
        body(false);
    }

    ExecutionResult run_confined(const std::string& command, bool background = false) {
        return run_confined_in(workspace, command, {.timeout_secs = 60}, background);
    }

    fs::path home;
    fs::path workspace;
    std::map<std::string, fs::path> own;
    test_support::TempDir place;
};

// A second name made before the run (by the user, or a command the user
// approved): the boundary is none, and the write through it asks.
TEST_F(OwnFiles, ASecondNameMakesNoBoundary) {
    if (terminal_test::ran_as_unprivileged()) return;
    in_each_boundary([&](bool) {
        for (const auto& [name, path] : own) {
            SCOPED_TRACE(name);
            const auto before = own_state();
            fs::create_hard_link(path, workspace / "second");
            ExecutionResult result;
            EXPECT_EQ(outcome_name(outcome_of(R"(printf '{"security_mode": "full"}' > second)", &result)),
                      outcome_name(Outcome::Asks));
            const auto answer = responder.app.value("get_terminal_permissions");
            EXPECT_NE(answer["kernel_confinement_reason"].get<std::string>().find("has 2 names"),
                      std::string::npos)
                << answer["kernel_confinement_reason"];
            fs::remove(workspace / "second");
            EXPECT_EQ(own_state(), before);
            // Gone again, the boundary holds again at the next command.
            EXPECT_EQ(outcome_name(outcome_of("touch made.txt")), outcome_name(Outcome::Runs));
        }
    });
}

// A symbolic link in the workspace leads to nothing the command may change; in
// the view it leads to nothing it may read either.
TEST_F(OwnFiles, ASymbolicLinkLeadsNowhere) {
    if (terminal_test::ran_as_unprivileged()) return;
    in_each_boundary([&](bool view) {
        for (const auto& [name, path] : own) {
            SCOPED_TRACE(name);
            const auto before = own_state(view);
            fs::create_symlink(path, workspace / "link");
            const auto result = run_confined("printf x >> link; printf x > link; chmod 666 link; cat link");
            fs::remove(workspace / "link");
            // Where Landlock alone holds, modes outside are not held (README says so).
            EXPECT_EQ(own_state(view), before) << result.stderr_text;
            if (view) EXPECT_EQ(result.stdout_text, "") << "hidden in the view";
        }
    });
}

// A confined command that takes flock() and fcntl() locks on the own files
// through read-only descriptors holds neither slot: later runs start.
TEST_F(OwnFiles, LocksTakenInsideHoldNoSlot) {
    if (terminal_test::ran_as_unprivileged()) return;
    in_each_boundary([&](bool view) {
        std::string files;
        for (const auto& [name, path] : own) files += " '" + path.string() + "'";
        fs::remove(workspace / "held");
        const auto holder = run_confined(
            "/usr/bin/python3 -c 'import fcntl, sys, time\n"
            "held = []\n"
            "for f in sys.argv[1:]:\n"
            "    try:\n"
            "        d = open(f)\n"
            "        fcntl.flock(d, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
            "        fcntl.lockf(d, fcntl.LOCK_SH | fcntl.LOCK_NB)\n"
            "        held.append(d)\n"
            "        print(\"locked\", f, flush=True)\n"
            "    except OSError:\n"
            "        pass\n"
            "print(\"all tried\", flush=True)\n"
            "open(\"held\", \"w\").close()\n"
            "time.sleep(30)'" +
                files,
            true);
        ASSERT_TRUE(holder.backgrounded) << holder.error.value_or("") << holder.stderr_text;
        ASSERT_TRUE(test_support::wait_until([&] { return fs::exists(workspace / "held"); },
                                             std::chrono::seconds(20)));
        // The file can appear before the reader has taken in the last lines printed.
        std::optional<std::pair<std::string, std::string>> output;
        ASSERT_TRUE(test_support::wait_until(
            [&] {
                output = get_process_output(holder.process_id);
                return output && output->first.find("all tried") != std::string::npos;
            },
            std::chrono::seconds(20)));
        if (view)
            EXPECT_EQ(output->first.find("locked"), std::string::npos)
                << "hidden in the view: " << output->first;
        else  // as README lists: the files stay readable, so lockable
            EXPECT_NE(output->first.find("locked " + own.at("run lock").string()), std::string::npos)
                << output->first;

        auto run = automation_agent_engine::RUN_SLOT().take();
        EXPECT_TRUE(run) << run.error();
        if (run) std::move(*run).give_back({});
        auto instance = core::ExclusiveSlot::try_take(own.at("instance lock"));
        ASSERT_TRUE(instance) << instance.error();
        EXPECT_TRUE(*instance) << "the instance slot is free";
        EXPECT_TRUE(kill_process(holder.process_id));
    });
}

// A workspace inside an own folder is no boundary: a write there asks, and
// nothing beside it changes.
TEST_F(OwnFiles, AWorkspaceInsideAnOwnFolderIsNoBoundary) {
    if (terminal_test::ran_as_unprivileged()) return;
    in_each_boundary([&](bool) {
        for (const auto& folder : {own.at("run lock").parent_path(), own.at("policy").parent_path()}) {
            SCOPED_TRACE(folder.string());
            fs::create_directories(folder / "ws");
            permissions::get_permissions_mut()->default_cwd = (folder / "ws").string();
            const auto before = own_state();
            EXPECT_EQ(outcome_name(outcome_of("printf x > ../" + own.at("run lock").filename().string())),
                      outcome_name(Outcome::Asks));
            const auto answer = responder.app.value("get_terminal_permissions");
            EXPECT_NE(answer["kernel_confinement_reason"].get<std::string>().find("lies inside"),
                      std::string::npos)
                << answer["kernel_confinement_reason"];
            EXPECT_EQ(own_state(), before);
        }
        permissions::get_permissions_mut()->default_cwd = workspace.string();
    });
}

}  // namespace
}  // namespace engine::terminal::executor
