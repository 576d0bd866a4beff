// One run per store, whoever owns its data folder and whichever path reaches
// it. A run of the tool holds the store; then an administrator gives the folder
// to another account or changes its mode, or the store is reached through a
// bind mount (in a mount namespace of its own, with or without its own
// /tmp/vestrel-<uid>). Every start meanwhile, of a run in the tool or of the
// program, is refused or leaves that run's row "running" until the run ends.
// Only what runs needs the slot: another account's entry at
// /tmp/vestrel-<uid> refuses runs that need it, naming that account, and
// nothing else. The programs run as an unprivileged user; root changes the
// folders as an administrator would.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "program_processes.hpp"
#include "startup/slot_places.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using startup_test::VestrelRuns;
using test_support::read_file;

constexpr uid_t kAnother = 65534;  // user nobody
constexpr std::string_view kBusy = "Another automation is already running\n";

enum class Owner { User, Another };
enum class Path {
    Same,                 // the path of the first run
    BindMount,            // the folder bound elsewhere, in a mount namespace of its own
    BindMountOwnSlotRoot  // the same, with a /tmp/vestrel-<uid> of its own (as a private /tmp)
};

struct Row {
    std::string name;
    Owner owner_at_start;
    mode_t mode_at_start;
    Owner owner_during;
    mode_t mode_during;
    Path second_start;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

const Row kRows[] = {
    {"OursClosedGivenToAnotherAccountStickyAndOpen", Owner::User, 0700, Owner::Another, 01777, Path::Same},
    {"OursClosedGivenToAnotherAccountOpen", Owner::User, 0700, Owner::Another, 0777, Path::Same},
    {"AnotherAccountsStickyFolderThroughABindMount", Owner::Another, 01777, Owner::Another, 01777,
     Path::BindMount},
    {"AnotherAccountsStickyFolderThroughABindMountWithItsOwnSlotFolder", Owner::Another, 01777,
     Owner::Another, 01777, Path::BindMountOwnSlotRoot},
    {"OursClosedOpenedToAll", Owner::User, 0700, Owner::User, 01777, Path::Same},
    {"OursOpenClosedToOthers", Owner::User, 0777, Owner::User, 0700, Path::Same},
};

class OneRunPerStore : public VestrelRuns {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "runs the programs as an account of its own, changes owners and mounts folders: "
                            "root only (CI runs as root)";
        account = claim_account();
        run_env["HOME"] = (dir / "home").string();
        run_env["XDG_RUNTIME_DIR"] = (dir / "run").string();
        VestrelRuns::SetUp();
    }

    void TearDown() override {
        VestrelRuns::TearDown();
        std::error_code error;
        if (account) fs::remove_all(slot_root(), error);
    }

    // An account of the test's own, which no other test or program on this
    // machine uses at once: it has no name here, and the test makes its folder
    // in /tmp (as the program would), so nothing else was there.
    static uid_t claim_account() {
        for (uid_t id = 20000 + static_cast<uid_t>(::getpid()) % 20000;; ++id) {
            const auto folder = slot_root_of(id);
            if (::getpwuid(id) != nullptr || ::mkdir(folder.c_str(), 0700) != 0) continue;
            if (::chown(folder.c_str(), id, id) == 0) return id;
        }
    }

    static fs::path slot_root_of(uid_t user) {
        return fs::path(startup::kSharedRunSlotRoot) / ("vestrel-" + std::to_string(user));
    }
    uid_t user() const { return *account; }
    fs::path slot_root() const { return slot_root_of(user()); }

    void give(Owner owner, mode_t mode) {
        const uid_t id = owner == Owner::User ? user() : kAnother;
        ASSERT_EQ(::chown(data_folder().c_str(), id, id), 0);
        ASSERT_EQ(::chmod(data_folder().c_str(), mode), 0);
    }

    // A folder made for the test, owned by `owner`.
    fs::path folder(const std::string& name, uid_t owner, mode_t mode) {
        const auto made = dir / name;
        fs::create_directories(made);
        EXPECT_EQ(::chown(made.c_str(), owner, owner), 0);
        EXPECT_EQ(::chmod(made.c_str(), mode), 0);
        return made;
    }

    static bool mount_namespaces() {
        const auto tried =
            core::process::run({"/usr/bin/unshare", "--mount", "--propagation", "private", "--", "/bin/true"});
        return tried && tried->success();
    }

    // Starts the programs that follow in a mount namespace of their own where
    // each folder of `mounts` is bound at its place.
    void in_a_namespace(const std::vector<std::pair<fs::path, fs::path>>& mounts) {
        std::string script;
        for (const auto& [from, at] : mounts)
            script += "mount --bind '" + from.string() + "' '" + at.string() + "' && ";
        through = {"/usr/bin/unshare", "--mount", "--propagation",        "private", "--",
                   "/bin/sh",          "-c",      script + "exec \"$@\"", "sh"};
    }

    // Every start while the first run holds the store: runs in the tool,
    // refused with `refusal`, and the program, which says why it leaves the
    // run's row. `data` is the folder as they reach it.
    void every_start_is_kept_out(const fs::path& data, std::string_view refusal,
                                 std::string_view program_says) {
        for (int start = 0; start < 3; ++start) {
            auto second = tool_on(data, "play_automation", R"({"automationId": 1})");
            EXPECT_EQ(second.exit_code, 1) << second.stdout_text;
            EXPECT_TRUE(second.stderr_text.ends_with(refusal)) << second.stderr_text;
            EXPECT_EQ(run_statuses(), std::vector<std::string>{"running"});
        }
        env["XDG_DATA_HOME"] = data.parent_path().string();
        auto program = start("program");
        EXPECT_TRUE(wait_ready(program, 60s)) << read_file(program.err);
        EXPECT_NE(read_file(program.out).find(program_says), std::string::npos) << read_file(program.out);
        EXPECT_EQ(run_statuses(), std::vector<std::string>{"running"});
        ::kill(program.pid, SIGTERM);
        EXPECT_EQ(wait_exit(program.pid, 30s), 0) << read_file(program.err);
        EXPECT_EQ(run_statuses(), std::vector<std::string>{"running"});
        env["XDG_DATA_HOME"] = (dir / "data").string();
        through.clear();
    }

    // The run goes on to its end, a stop, as every run before it.
    void run_ends(const Started& run) {
        ::kill(run.pid, SIGTERM);
        EXPECT_EQ(wait_exit(run.pid, 30s), 0) << read_file(run.err);
        const auto statuses = run_statuses();
        EXPECT_EQ(statuses, std::vector<std::string>(statuses.size(), "stopped"));
    }
};

class OneRunPerStoreRow : public OneRunPerStore, public testing::WithParamInterface<Row> {};

TEST_P(OneRunPerStoreRow, EveryStartDuringTheRunIsKeptOutAndTheRunStaysRunning) {
    const Row& row = GetParam();
    if (row.second_start != Path::Same && !mount_namespaces()) GTEST_SKIP() << "no mount namespaces here";
    give(row.owner_at_start, row.mode_at_start);
    auto first = play_in_tool("first");
    ASSERT_TRUE(run_in_model_call()) << read_file(first.err);
    give(row.owner_during, row.mode_during);

    auto data = data_folder();
    if (row.second_start != Path::Same) {
        const auto bound = folder("bound/com.vestrel.dev", user(), 0700);
        fs::permissions(dir / "bound", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        std::vector<std::pair<fs::path, fs::path>> mounts{{data_folder(), bound}};
        if (row.second_start == Path::BindMountOwnSlotRoot)
            mounts.emplace_back(folder("own-slot-root", user(), 0700), slot_root());
        in_a_namespace(mounts);
        data = bound;
    }
    every_start_is_kept_out(data, kBusy, "Another process runs an automation in this data folder");
    run_ends(first);
}

INSTANTIATE_TEST_SUITE_P(Table, OneRunPerStoreRow, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

// Another account's folder at /tmp/vestrel-<uid> (as a mount namespace shows
// it in place of the user's) while a run holds a store others may enter: a
// call that starts no run works; a run that needs the slot's file there is
// refused, naming that account; the program starts and leaves the run's row
// "running"; a store of the user's alone still runs there.
TEST_F(OneRunPerStore, OnlyWhatRunsNeedsTheSlot) {
    if (!mount_namespaces()) GTEST_SKIP() << "no mount namespaces here";
    give(Owner::User, 0777);
    auto first = play_in_tool("first");
    ASSERT_TRUE(run_in_model_call()) << read_file(first.err);
    const std::vector<std::pair<fs::path, fs::path>> foreign_slot_root{
        {folder("another-accounts", kAnother, 0700), slot_root()}};

    in_a_namespace(foreign_slot_root);
    auto listed = tool("get_all_automations", "{}");
    EXPECT_EQ(listed.exit_code, 0) << listed.stderr_text;
    EXPECT_NE(listed.stdout_text.find("\"Sign up\""), std::string::npos) << listed.stdout_text;

    in_a_namespace(foreign_slot_root);
    every_start_is_kept_out(data_folder(),
                            "No automation can start: Failed to create lock file: " + slot_root().string() +
                                ": a folder of another account (user nobody, uid 65534) stands there\n",
                            "The run slot of this data folder cannot be checked; its runs are left running");
    run_ends(first);

    give(Owner::User, 0700);
    in_a_namespace(foreign_slot_root);
    auto own = spawn(kInvokeTool, "own",
                     {"--data-dir", data_folder().string(), "play_automation", R"({"automationId": 1})"});
    through.clear();
    ASSERT_TRUE(wait_until([&] { return run_statuses().back() == "running"; }, 60s)) << read_file(own.err);
    run_ends(own);
}

}  // namespace
