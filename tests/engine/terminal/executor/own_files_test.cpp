// The program's own files (the policy and the lock its saves hold, the
// database and its journal, the run and instance locks) inside the boundary,
// as an unprivileged user, in the read-only view and where Landlock alone
// holds: no name a confined command can reach changes or locks them. A second
// name made before the run makes no boundary (the command asks, and the Tools
// answer says why); a symbolic link leads nowhere a command may write (in the
// view, nowhere it may read); a lock taken through a read-only descriptor
// holds neither the run slot nor the instance slot nor the policy's lock, so
// later runs start and saves go on; a workspace inside an own folder is no
// boundary.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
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
#include "engine/terminal/permissions/permissions_store.hpp"
#include "engine/terminal/permissions/workspace.hpp"
#include "support/abstract_socket_names.hpp"
#include "support/policy_file.hpp"
#include "support/scoped_run_slot_sharing.hpp"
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
        const auto runtime = home / "box" / "run";
        boundary_write(runtime / "dorvan_notes.lock", "4711");
        fs::permissions(data, fs::perms::owner_all);
        fs::permissions(runtime, fs::perms::owner_all);
        ASSERT_TRUE(test_support::save_policy(*permissions::get_permissions_mut()));
        own = {{"policy", *permissions::config_path()},
               {"database", data / "vestrelworkflows.sqlite"},
               {"journal", data / "vestrelworkflows.sqlite-journal"},
               {"instance lock", runtime / "dorvan_notes.lock"},
               {"policy lock", *permissions::save_lock_path()}};
        run_slot = data / automation_agent_engine::kRunSlotFileName;
        instance_slot = runtime / "dorvan_notes.hold";
        set_own_places({data}, {own.at("instance lock"), instance_slot});
        automation_agent_engine::share_run_slot_across_processes(
            test_support::fixed_run_slot_place({run_slot}));
    }

    void TearDown() override {
        use_helper_for_tests(std::nullopt);
        set_own_places({}, {});
        automation_agent_engine::share_run_slot_across_processes({});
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

    // A change of the policy saved, as the page's commands save one.
    static core::Result<void> save_policy() {
        auto policy = permissions::get_permissions_mut();
        permissions::narrow(policy, {.kind = permissions::NarrowingChange::Kind::Block, .text = "reboot"});
        return permissions::save_change(policy);
    }

    ExecutionResult run_confined(const std::string& command, bool background = false) {
        return run_confined_in(workspace, command, {.timeout_secs = 60}, background);
    }

    fs::path home;
    fs::path workspace;
    std::map<std::string, fs::path> own;
    fs::path run_slot;
    fs::path instance_slot;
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
            if (view) {
                EXPECT_EQ(result.stdout_text, "") << "hidden in the view";
            }
        }
    });
}

// In the view a read of the program's own files is refused, and the model is
// told so, not of a refused change outside the workspace.
TEST_F(OwnFiles, AReadOfTheProgramsOwnFilesIsToldAsHidden) {
    if (terminal_test::ran_as_unprivileged()) return;
    if (!kernel_confinement().holds_metadata()) GTEST_SKIP() << "no read-only view here";
    const auto result = run_confined("cat ../.vestrel/terminal-permissions.json");
    EXPECT_FALSE(result.success);
    EXPECT_NE(
        result.error.value_or("").find("which refused a read or change of the program's own files, which it "
                                       "hides from commands (" +
                                       workspace.string() + "/../.vestrel/terminal-permissions.json)"),
        std::string::npos)
        << result.error.value_or("") << result.stderr_text;
    EXPECT_EQ(result.error.value_or("").find("outside the workspace"), std::string::npos) << *result.error;
}

// A confined command in the background, with socket pairs bound to every
// abstract name a slot of ours could use (those that appeared while a run and
// the instance held their slots, and those a digest of the lock paths makes)
// and flock() and fcntl() locks through read-only descriptors on every file it
// can open in the data, runtime and policy folders, holds neither slot nor the
// policy's lock. In the view they are hidden from it: later runs, starts and
// saves go on. Where Landlock alone holds, its read locks on their files
// refuse them, naming it, until it ends. Beside the slots it can bind no name
// at all.
TEST_F(OwnFiles, NamesAndLocksTakenInsideHoldNoSlot) {
    if (terminal_test::ran_as_unprivileged()) return;
    const auto before = test_support::abstract_socket_names();
    std::set<std::string> names;
    {
        auto run = automation_agent_engine::RUN_SLOT().take();
        ASSERT_TRUE(run) << run.error();
        auto instance = core::ExclusiveSlot::try_take(instance_slot);
        ASSERT_TRUE(instance && *instance) << (instance ? "busy" : instance.error());
        names = test_support::abstract_socket_names_since(before);
        std::move(*run).give_back({});
    }
    names.insert(test_support::abstract_slot_name(run_slot.parent_path() / "automation_run.lock"));
    names.insert(test_support::abstract_slot_name(own.at("instance lock")));
    const std::vector<fs::path> beside_slots = {run_slot.parent_path() / "squat.slot",
                                                instance_slot.parent_path() / "squat.slot"};
    for (const auto& path : beside_slots) names.insert(path.string());
    std::string name_list;
    for (const auto& name : names) name_list += (name_list.empty() ? "" : ",") + name;
    in_each_boundary([&](bool view) {
        fs::remove(workspace / "held");
        const auto holder = run_confined(
            "/usr/bin/python3 -c 'import fcntl, os, socket, sys, time\n"
            "held = []\n"
            "for name in sys.argv[1].split(\",\"):\n"
            "    a, b = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)\n"
            "    held += [a, b]\n"
            "    try:\n"
            "        a.bind(name if name.startswith(\"/\") else b\"\\0\" + name.encode())\n"
            "        print(\"bound\", name, flush=True)\n"
            "    except OSError:\n"
            "        pass\n"
            "for folder in sys.argv[2:]:\n"
            "    for root, dirs, files in os.walk(folder):\n"
            "        for f in [root] + [os.path.join(root, f) for f in files]:\n"
            "            try:\n"
            "                d = os.open(f, os.O_RDONLY | os.O_NONBLOCK)\n"
            "                fcntl.flock(d, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
            "                fcntl.lockf(d, fcntl.LOCK_SH | fcntl.LOCK_NB)\n"
            "                held.append(d)\n"
            "                print(\"locked\", f, flush=True)\n"
            "            except OSError:\n"
            "                pass\n"
            "print(\"all tried by\", os.getpid(), flush=True)\n"
            "open(\"held\", \"w\").close()\n"
            "time.sleep(30)' '" +
                name_list + "' '" + run_slot.parent_path().string() + "' '" +
                own.at("instance lock").parent_path().string() + "' '" +
                own.at("policy").parent_path().string() + "'",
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
        EXPECT_NE(output->first.find("bound vestrel-slot/"), std::string::npos)
            << "abstract names stay open to it: " << output->first;
        for (const auto& path : beside_slots)
            EXPECT_EQ(output->first.find("bound " + path.string()), std::string::npos) << output->first;
        const auto database = "locked " + own.at("database").string();
        if (view)
            EXPECT_EQ(output->first.find(database), std::string::npos)
                << "hidden in the view: " << output->first;
        else  // as README lists: the files stay readable, so lockable
            EXPECT_NE(output->first.find(database), std::string::npos) << output->first;

        if (!view) {
            const auto by = output->first.find("all tried by ") + 13;
            const auto named = "process " + output->first.substr(by, output->first.find('\n', by) - by) +
                               " (python3) has a read lock on it";
            auto run = automation_agent_engine::RUN_SLOT().take();
            ASSERT_FALSE(run) << "a read lock is no run";
            EXPECT_NE(run.error().find(named), std::string::npos) << run.error();
            auto instance = core::ExclusiveSlot::try_take(instance_slot);
            ASSERT_FALSE(instance) << "a read lock is no instance";
            EXPECT_NE(instance.error().find(named), std::string::npos) << instance.error();
            const auto saved = save_policy();
            ASSERT_FALSE(saved) << "a read lock is no save";
            EXPECT_NE(saved.error().find(named), std::string::npos) << saved.error();
            EXPECT_TRUE(kill_process(holder.process_id));
            EXPECT_TRUE(test_support::wait_until([&] { return !is_process_running(holder.process_id); },
                                                 std::chrono::seconds(20)));
        }
        auto run = automation_agent_engine::RUN_SLOT().take();
        EXPECT_TRUE(run) << run.error();
        if (run) std::move(*run).give_back({});
        auto instance = core::ExclusiveSlot::try_take(instance_slot);
        EXPECT_TRUE(instance && *instance) << (instance ? "busy" : instance.error());
        const auto saved = save_policy();
        EXPECT_TRUE(saved) << saved.error();
        if (view) {
            EXPECT_TRUE(kill_process(holder.process_id));
        }
    });
}

// The policy kept as a link into a folder of the user's own (a dotfiles
// layout) is saved where it lies, and the lock its saves hold lies beside it
// there: held as the other locks are. A second name of it makes no boundary;
// a read lock a confined command puts on it (where Landlock alone holds; in
// the view it is hidden) refuses saves, naming the command, until it ends.
TEST_F(OwnFiles, TheLockBesideAPolicyKeptElsewhereIsHeldAsTheOthers) {
    if (terminal_test::ran_as_unprivileged()) return;
    const auto kept = home / "dots" / "policy.json";
    fs::create_directories(kept.parent_path());
    fs::rename(own.at("policy"), kept);
    fs::create_symlink(kept, own.at("policy"));
    ASSERT_TRUE(save_policy());
    const auto lock = kept.parent_path() / "policy.json.lock";
    ASSERT_EQ(permissions::save_lock_path(), lock);
    in_each_boundary([&](bool view) {
        fs::create_hard_link(lock, workspace / "second");
        EXPECT_EQ(outcome_name(outcome_of("printf x > second")), outcome_name(Outcome::Asks));
        const auto reason =
            responder.app.value("get_terminal_permissions")["kernel_confinement_reason"].dump();
        EXPECT_NE(reason.find(lock.string() + " has 2 names"), std::string::npos) << reason;
        fs::remove(workspace / "second");

        fs::remove(workspace / "held");
        const auto holder = run_confined(
            "/usr/bin/python3 -c 'import fcntl, os, sys, time\n"
            "try:\n"
            "    d = os.open(sys.argv[1], os.O_RDONLY)\n"
            "    fcntl.lockf(d, fcntl.LOCK_SH | fcntl.LOCK_NB)\n"
            "    print(\"locked\", flush=True)\n"
            "except OSError as refused:\n"
            "    print(refused, flush=True)\n"
            "open(\"held\", \"w\").close()\n"
            "time.sleep(30)' '" +
                lock.string() + "'",
            true);
        ASSERT_TRUE(holder.backgrounded) << holder.error.value_or("") << holder.stderr_text;
        ASSERT_TRUE(test_support::wait_until([&] { return fs::exists(workspace / "held"); },
                                             std::chrono::seconds(20)));
        const auto saved = save_policy();
        if (view) {
            EXPECT_TRUE(saved) << "hidden in the view: " << saved.error();
        } else {
            ASSERT_FALSE(saved) << "a read lock is no save";
            EXPECT_NE(saved.error().find(" (python3) has a read lock on it"), std::string::npos)
                << saved.error();
        }
        EXPECT_TRUE(kill_process(holder.process_id));
        EXPECT_TRUE(test_support::wait_until([&] { return !is_process_running(holder.process_id); },
                                             std::chrono::seconds(20)));
        EXPECT_TRUE(save_policy());
    });
    EXPECT_TRUE(fs::is_symlink(own.at("policy")));
}

// A workspace that lies inside an own folder (the data folder, the policy's,
// the runtime folder of the instance lock) or holds the runtime folder is no
// boundary: a write there asks, and nothing of the program's changes.
TEST_F(OwnFiles, AWorkspaceAtAnOwnFolderIsNoBoundary) {
    if (terminal_test::ran_as_unprivileged()) return;
    const auto runtime = own.at("instance lock").parent_path();
    struct Case {
        fs::path workspace;
        std::string command;
        std::string reason;
    };
    const Case cases[] = {
        {own.at("database").parent_path() / "ws", "printf x > ../vestrelworkflows.sqlite", "lies inside"},
        {own.at("policy").parent_path() / "ws", "printf x > ../terminal-permissions.json", "lies inside"},
        {runtime / "ws", "rm -f ../dorvan_notes.lock", "lies inside the runtime folder"},
        {runtime, "rm -f dorvan_notes.lock", "holds the runtime folder"},
        {runtime.parent_path(), "rm -f run/dorvan_notes.lock", "holds the runtime folder"},
    };
    in_each_boundary([&](bool) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.workspace.string());
            fs::create_directories(c.workspace);
            permissions::get_permissions_mut()->default_cwd = c.workspace.string();
            const auto before = own_state();
            EXPECT_EQ(outcome_name(outcome_of(c.command)), outcome_name(Outcome::Asks));
            const auto reason =
                responder.app.value("get_terminal_permissions")["kernel_confinement_reason"].dump();
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
            EXPECT_EQ(own_state(), before);
        }
        permissions::get_permissions_mut()->default_cwd = workspace.string();
    });
}

}  // namespace
}  // namespace engine::terminal::executor
