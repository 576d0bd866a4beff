#include "startup/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace startup {
namespace {

using test_support::read_file;
using test_support::TempDir;

std::string own_pid() { return std::to_string(::getpid()); }

class SingleInstance : public ::testing::Test {
protected:
    void TearDown() override { cleanup_lock_file(); }
    TempDir dir;
    std::filesystem::path lock_path() const { return dir / kLockFileName; }
};

TEST_F(SingleInstance, TakesAFreshOrStaleLockFileWhateverItHolds) {
    // Stale content of every kind: a dead or live pid (pid reuse), junk, bytes
    // that are not UTF-8, nothing at all. No live lock means the start goes on.
    const std::string contents[] = {"",        "999999", own_pid(),  "1",          "+123",
                                    " 123 \n", "12a",    "\xff\xfe", "99999999999"};
    for (const auto& content : contents) {
        dir.write(kLockFileName, content);
        auto lock = check_single_instance(dir.path());
        ASSERT_TRUE(lock) << content << ": " << lock.error();
        EXPECT_EQ(read_file(lock_path()), own_pid()) << content;
        hold_lock_file(std::move(*lock));
        cleanup_lock_file();
    }
    auto lock = check_single_instance(dir.path());
    ASSERT_TRUE(lock);
    EXPECT_EQ(read_file(lock_path()), own_pid());
    ::close(lock->fd);
}

TEST_F(SingleInstance, RefusesWhileTheLockIsHeld) {
    auto first = check_single_instance(dir.path());
    ASSERT_TRUE(first);
    auto second = check_single_instance(dir.path());
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "Another instance is already running");
    EXPECT_EQ(read_file(lock_path()), own_pid());
    ::close(first->fd);
}

TEST_F(SingleInstance, ExactlyOneOfManySimultaneousStartsWins) {
    constexpr int kContenders = 16;
    std::barrier start(kContenders);
    std::atomic<int> winners = 0;
    std::atomic<int> refused = 0;
    std::vector<std::thread> threads;
    std::vector<int> held(kContenders, -1);
    for (int i = 0; i < kContenders; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            auto lock = check_single_instance(dir.path());
            if (lock) {
                ++winners;
                held[i] = lock->fd;
            } else if (lock.error() == "Another instance is already running") {
                ++refused;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(winners, 1);
    EXPECT_EQ(refused, kContenders - 1);
    for (int fd : held)
        if (fd >= 0) ::close(fd);
}

TEST_F(SingleInstance, SymlinkAtTheLockPathIsNeverFollowed) {
    auto victim = dir.write("victim.txt", "precious");
    std::filesystem::create_symlink(victim, lock_path());
    auto lock = check_single_instance(dir.path());
    ASSERT_FALSE(lock);
    EXPECT_TRUE(lock.error().starts_with("Failed to create lock file: ")) << lock.error();
    EXPECT_EQ(read_file(victim), "precious");
}

TEST_F(SingleInstance, UnwritableFolderFailsWithTheSystemError) {
    auto lock = check_single_instance(dir / "missing");
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error(), "Failed to create lock file: No such file or directory");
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
    ::close(other->fd);
}

TEST(LockFolder, PrefersTheRuntimeFolderThenTmpdirThenTmp) {
    struct Case {
        const char* runtime;
        const char* tmpdir;
        const char* expected;
    };
    const Case cases[] = {
        {"/run/user/7", "/var/tmp", "/run/user/7"},
        {nullptr, "/var/tmp", "/var/tmp"},
        {"", "/var/tmp", "/var/tmp"},
        {nullptr, nullptr, "/tmp"},
    };
    for (const auto& c : cases) {
        auto text = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
        test_support::ScopedEnv env({{"XDG_RUNTIME_DIR", text(c.runtime)}, {"TMPDIR", text(c.tmpdir)}});
        EXPECT_EQ(lock_folder(), c.expected);
    }
}

}  // namespace
}  // namespace startup
