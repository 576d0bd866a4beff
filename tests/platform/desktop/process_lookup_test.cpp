// Finding a process by name, also past the 15 bytes the kernel keeps of it.
#include "platform/desktop/process_lookup.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using platform::desktop::find_process_by_name;

// A sleeping child started from `program` with `argv0` as its program name;
// killed and reaped at the end of the scope.
class SleepingChild {
public:
    SleepingChild(const fs::path& program, const std::string& argv0) {
        std::string seconds = "30";
        std::vector<char*> argv{const_cast<char*>(argv0.c_str()), seconds.data(), nullptr};
        started_ = posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
    }
    ~SleepingChild() {
        if (!started_) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    SleepingChild(const SleepingChild&) = delete;
    SleepingChild& operator=(const SleepingChild&) = delete;

    bool started() const { return started_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = 0;
    bool started_ = false;
};

TEST(ProcessLookup, ANameLongerThanTheKernelKeepsIsFoundWhole) {
    test_support::TempDir dir;
    const std::string long_name = "vestrel-sleeper-20b!";  // 20 bytes
    ASSERT_EQ(long_name.size(), 20u);
    const fs::path sleep_program = "/bin/sleep";

    // Confirmed by the command line: a link under the long name runs the program.
    fs::create_symlink(sleep_program, dir / long_name);
    SleepingChild linked(dir / long_name, (dir / long_name).string());
    ASSERT_TRUE(linked.started());
    EXPECT_EQ(find_process_by_name(long_name), linked.pid());

    // Confirmed by the executable: a copy under the long name, started as "sleep".
    fs::create_directory(dir / "copy");
    fs::copy_file(sleep_program, dir / "copy" / long_name);
    fs::permissions(dir / "copy" / long_name, fs::perms::owner_all);
    SleepingChild copied(dir / "copy" / long_name, "sleep");
    ASSERT_TRUE(copied.started());
    EXPECT_EQ(find_process_by_name(long_name), std::min(linked.pid(), copied.pid()));

    // The same first 15 bytes are not the same name.
    EXPECT_FALSE(find_process_by_name("vestrel-sleeper-20c!"));
    EXPECT_FALSE(find_process_by_name(""));
}

}  // namespace
