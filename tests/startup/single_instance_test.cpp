/*
 * Tests the single-instance lock: check_single_instance takes a lock file in a folder and writes
 * this process id into it, or refuses with kAlreadyRunning while another holder has it;
 * hold_lock_file keeps a taken lock and cleanup_lock_file releases it and removes its file. The
 * checks cover stale contents, many threads starting at once, a symlink or a missing folder at the
 * lock path, and a copy in another process stopped at each system call of its start and then
 * killed. lock_folder picks XDG_RUNTIME_DIR, then TMPDIR, and uses the chosen folder as it is only
 * when no one else may enter it; otherwise a per-user subfolder made by private_folder_in. Some
 * cases change file owners and so need root.
 */
#include "startup/single_instance.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "startup/slot_places.hpp"
#include "support/scoped_env.hpp"
#include "support/stopped_taker.hpp"
#include "support/temp_dir.hpp"

namespace startup {
namespace {

using test_support::read_file;
using test_support::TempDir;

// The decimal process id, the exact content expected in a lock file this process holds.
std::string own_pid() { return std::to_string(::getpid()); }

class SingleInstance : public ::testing::Test {
protected:
    // Releases any lock the test left with hold_lock_file, so the next test starts free.
    void TearDown() override { cleanup_lock_file(); }
    TempDir dir;
    std::filesystem::path lock_path() const { return dir / kLockFileName; }
};

TEST_F(SingleInstance, TakesAFreshOrStaleLockFileWhateverItHolds) {
    // Stale content of every kind: a dead or live pid (pid reuse), junk, bytes
    // that are not UTF-8, nothing at all. No live lock means the start goes on.
    const std::string contents[] = {"",        "999999", own_pid(),  "1",          "+123",
                                    " 123 \n", "12a",    "\xff\xfe", "99999999999"};
    // Each content is written to an unheld file, so the take must replace it with this process id;
    // holding and cleaning up leaves a free path for the next content.
    for (const auto& content : contents) {
        dir.write(kLockFileName, content);
        auto lock = check_single_instance(dir.path());
        ASSERT_TRUE(lock) << content << ": " << lock.error();
        EXPECT_EQ(read_file(lock_path()), own_pid()) << content;
        hold_lock_file(std::move(*lock));
        cleanup_lock_file();
    }
    // After the last cleanup no file remains, so a fresh take succeeds as well.
    auto lock = check_single_instance(dir.path());
    ASSERT_TRUE(lock);
    EXPECT_EQ(read_file(lock_path()), own_pid());
}

TEST_F(SingleInstance, RefusesWhileTheLockIsHeld) {
    // The first lock stays alive in first, so the second start is refused and the file keeps this
    // process id rather than being rewritten.
    auto first = check_single_instance(dir.path());
    ASSERT_TRUE(first);
    auto second = check_single_instance(dir.path());
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "Another instance is already running");
    EXPECT_EQ(read_file(lock_path()), own_pid());
}

TEST_F(SingleInstance, ExactlyOneOfManySimultaneousStartsWins) {
    constexpr int kContenders = 16;
    // The barrier releases all 16 threads together; exactly one must win and every other must be
    // refused with the running message, not some other error.
    std::barrier start(kContenders);
    std::atomic<int> winners = 0;
    std::atomic<int> refused = 0;
    std::vector<std::thread> threads;
    std::vector<std::optional<HeldLock>> held(kContenders);
    for (int i = 0; i < kContenders; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            auto lock = check_single_instance(dir.path());
            if (lock) {
                ++winners;
                // Winners keep their lock in held until every thread has joined, so the lock stays
                // taken for the whole race.
                held[i] = std::move(*lock);
            } else if (lock.error() == "Another instance is already running") {
                ++refused;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(winners, 1);
    EXPECT_EQ(refused, kContenders - 1);
}

TEST_F(SingleInstance, SymlinkAtTheLockPathIsNeverFollowed) {
    auto victim = dir.write("victim.txt", "precious");
    // The lock path is a symlink to another file: the take fails with the create error and the
    // target keeps its content.
    std::filesystem::create_symlink(victim, lock_path());
    auto lock = check_single_instance(dir.path());
    ASSERT_FALSE(lock);
    EXPECT_TRUE(lock.error().starts_with("Failed to create lock file: ")) << lock.error();
    EXPECT_EQ(read_file(victim), "precious");
}

TEST_F(SingleInstance, UnwritableFolderFailsWithTheSystemError) {
    // A missing folder gives the create prefix followed by the system's own message.
    auto lock = check_single_instance(dir / "missing");
    ASSERT_FALSE(lock);
    EXPECT_TRUE(lock.error().starts_with("Failed to create lock file: ")) << lock.error();
    EXPECT_TRUE(lock.error().ends_with(": No such file or directory")) << lock.error();
}

TEST_F(SingleInstance, CleanupRemovesOnlyItsOwnFileAndOnlyOnce) {
    auto lock = check_single_instance(dir.path());
    ASSERT_TRUE(lock);
    hold_lock_file(std::move(*lock));
    cleanup_lock_file();
    EXPECT_FALSE(std::filesystem::exists(lock_path()));

    // Another copy starts meanwhile and takes the path: a second clean-up leaves it.
    auto other = check_single_instance(dir.path());
    ASSERT_TRUE(other) << "the released lock must be free again";
    cleanup_lock_file();
    EXPECT_TRUE(std::filesystem::exists(lock_path()));
}

// A copy stopped at any system call of its start, or once started, while
// another starts; then killed there. At most one copy runs, only the running
// copy's process id is in the lock file, a refused copy's quit leaves the
// running copy's file alone, and once the running copy is gone the next start
// goes on.
TEST_F(SingleInstance, ACopyKilledAtAnyMomentOfItsStartLeavesOneRunningCopy) {
    bool reached_a_call = true;
    // stop_at grows until a copy is no longer stopped within its start, so every system call index
    // of the start is tried once, plus the state after it holds.
    for (int stop_at = 0; reached_a_call; ++stop_at) {
        SCOPED_TRACE(testing::Message() << "stopped at call " << stop_at);
        test_support::StoppedTaker copy(
            [&](const core::ExclusiveSlot::Options& options) {
                auto lock = check_single_instance(dir.path(), options);
                // The copy answers 'b' when refused as already running, 'e' for any other failure,
                // and 'w' once it holds the lock.
                if (!lock) return lock.error() == kAlreadyRunning ? 'b' : 'e';
                hold_lock_file(std::move(*lock));
                return 'w';
            },
            stop_at);
        reached_a_call = copy.stopped_within();
        const bool copy_runs = copy.holds();
        auto here = check_single_instance(dir.path());
        // A start here succeeds exactly when the stopped copy does not hold; a half-finished start
        // must neither block this one nor let both run.
        ASSERT_EQ(static_cast<bool>(here), !copy_runs) << (here ? "two copies run" : here.error());
        if (copy_runs) {
            EXPECT_EQ(here.error(), kAlreadyRunning);
            // The refused side cleans up as a quitting copy would, and the running copy's process
            // id must still be in the file.
            cleanup_lock_file();  // the refused copy quits
            EXPECT_EQ(read_file(lock_path()), std::to_string(copy.pid())) << "the running copy's file";
        } else {
            hold_lock_file(std::move(*here));
        }
        // Killing the copy releases its lock; when this process holds, the file must still carry
        // this process id and a further start is still refused.
        copy.end();
        if (!copy_runs) {
            EXPECT_EQ(read_file(lock_path()), own_pid());
            EXPECT_EQ(check_single_instance(dir.path()).error(), kAlreadyRunning) << "still one copy";
            cleanup_lock_file();
            EXPECT_FALSE(std::filesystem::exists(lock_path()));
        }
        // With both holders gone a fresh start must succeed and write this process id.
        auto next = check_single_instance(dir.path());
        ASSERT_TRUE(next) << next.error();
        EXPECT_EQ(read_file(lock_path()), own_pid());
        hold_lock_file(std::move(*next));
        cleanup_lock_file();
    }
}

// Only a folder that is the user's and closed to everyone else is used as it is.
TEST(LockFolder, PrefersTheRuntimeFolderThenTmpdirAndNeverOneOthersMayEnter) {
    TempDir runtime, tmpdir, shared, open_to_all, open_to_group, readable;
    ::chmod(shared.path().c_str(), 01777);
    ::chmod(open_to_all.path().c_str(), 0777);
    ::chmod(open_to_group.path().c_str(), 0770);
    ::chmod(readable.path().c_str(), 0755);
    const auto own_in = [](const TempDir& folder) {
        return folder / ("vestrel-" + std::to_string(::getuid()));
    };
    const auto own_in_shared = own_in(shared);
    struct Case {
        std::optional<std::string> runtime;
        std::optional<std::string> tmpdir;
        std::filesystem::path expected;
    };
    // The runtime folder wins over TMPDIR, and an unset or empty runtime falls back to TMPDIR. A
    // folder others may enter (sticky, open to all, open to the group, or only readable) yields
    // the per-user subfolder in it, even when it comes from the runtime variable and TMPDIR would
    // be private.
    const Case cases[] = {
        {runtime.path().string(), tmpdir.path().string(), runtime.path()},
        {std::nullopt, tmpdir.path().string(), tmpdir.path()},
        {"", tmpdir.path().string(), tmpdir.path()},
        {std::nullopt, shared.path().string(), own_in_shared},
        {shared.path().string(), tmpdir.path().string(), own_in_shared},
        {std::nullopt, open_to_all.path().string(), own_in(open_to_all)},
        {std::nullopt, open_to_group.path().string(), own_in(open_to_group)},
        {std::nullopt, readable.path().string(), own_in(readable)},
    };
    for (const auto& c : cases) {
        test_support::ScopedEnv env({{"XDG_RUNTIME_DIR", c.runtime}, {"TMPDIR", c.tmpdir}});
        EXPECT_EQ(lock_folder().value(), c.expected) << c.runtime.value_or("-") << " " << c.tmpdir.value_or("-");
    }
}

// Another user's copy holding its lock file in a shared $TMPDIR does not refuse
// this user's start, whether the folder is sticky or not.
TEST(LockFolder, AnotherUsersLockFileInASharedTmpdirDoesNotBlock) {
    for (const mode_t mode : {01777, 0777}) {
        TempDir shared;
        ::chmod(shared.path().c_str(), mode);
        const auto foreign = shared.write(kLockFileName, "4711");
        // Giving the file to another uid needs root; the file is then held with a non-blocking
        // exclusive flock, as a live foreign copy would hold it.
        ASSERT_EQ(::chown(foreign.c_str(), ::getuid() + 1, ::getgid()), 0) << "needs root";
        const int held = ::open(foreign.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

        test_support::ScopedEnv env({{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", shared.path().string()}});
        auto folder = lock_folder();
        ASSERT_TRUE(folder) << folder.error();
        auto lock = check_single_instance(*folder);
        ASSERT_TRUE(lock) << std::oct << mode << ": " << lock.error();
        EXPECT_EQ(lock->path.parent_path(), *folder);
        // A shared TMPDIR is never used as it is, so the lock lands in this user's subfolder and
        // the foreign file is never contended.
        EXPECT_NE(*folder, shared.path()) << std::oct << mode;
        ::close(held);
    }
}

// Without either variable the lock lives in this user's own folder of /tmp,
// never in /tmp itself.
TEST(LockFolder, TheUsersOwnFolderInTheSharedOne) {
    const std::string own = "vestrel-" + std::to_string(::getuid());
    // What stands at this user's folder path before private_folder_in runs.
    enum class Before { missing, ours_open_to_all, another_users, link_to_ours, a_file };
    struct Case {
        const char* what;
        Before before;
        const char* refusal;  // empty: the folder is used
    };
    const Case cases[] = {
        {"missing", Before::missing, ""},
        {"ours, readable by all", Before::ours_open_to_all, ""},
        {"another user's", Before::another_users,
         "a folder of another account (user nobody, uid 65534) stands there"},
        {"a link to a folder of ours", Before::link_to_ours, "Not a directory"},
        {"a file", Before::a_file, "Not a directory"},
    };
    for (const auto& c : cases) {
        TempDir shared;
        const auto folder = shared / own;
        switch (c.before) {
            case Before::missing:
                break;
            case Before::ours_open_to_all:
                std::filesystem::create_directory(folder);
                ::chmod(folder.c_str(), 0777);
                break;
            case Before::another_users:
                std::filesystem::create_directory(folder);
                // Gives the folder to uid 65534, the account named in the expected refusal;
                // without root the case is reported and skipped.
                if (::chown(folder.c_str(), 65534, ::getgid()) != 0) {
                    ADD_FAILURE() << "cannot give a folder to another user here";  // needs root
                    continue;
                }
                break;
            case Before::link_to_ours:
                std::filesystem::create_directory(shared / "mine");
                // A symlink to a folder of ours is refused as not a directory, just as a plain
                // file is.
                std::filesystem::create_directory_symlink(shared / "mine", folder);
                break;
            case Before::a_file:
                shared.write(own, "x");
                break;
        }
        // A missing folder is created; an existing folder of ours is accepted even when open to
        // all.
        auto taken = private_folder_in(shared.path());
        if (*c.refusal != '\0') {
            ASSERT_FALSE(taken) << c.what;
            EXPECT_EQ(taken.error(), "Failed to create lock file: " + folder.string() + ": " + c.refusal)
                << c.what;
            continue;
        }
        ASSERT_TRUE(taken) << c.what << ": " << taken.error();
        EXPECT_EQ(*taken, folder) << c.what;
        struct stat info {};
        // lstat so a link is not followed: the result must be a real directory owned by this user
        // with mode 0700, even where it stood at 0777 before.
        ASSERT_EQ(::lstat(folder.c_str(), &info), 0) << c.what;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << c.what;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << c.what;
        EXPECT_EQ(info.st_uid, ::getuid()) << c.what;
        auto lock = check_single_instance(*taken);
        ASSERT_TRUE(lock) << c.what << ": the lock can be taken there";
    }
}

}  // namespace
}  // namespace startup
