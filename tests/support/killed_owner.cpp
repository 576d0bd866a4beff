/*
 * Runs test code in a death-test child that is then killed by a signal, and shares one folder with
 * it through an environment variable. The constructor picks that folder: in the child it is
 * inherited from the environment, and in the test it is a new TempDir. Either way the folder is
 * exported so owners inherit it. owner_killed runs the child, and appears and pid_in then poll the
 * folder for what the child left behind.
 */
#include "support/killed_owner.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace test_support {
namespace {

constexpr const char* kSharedFolder = "VESTREL_KILLED_OWNER_FOLDER";

[[noreturn]] void start_and_die(int signal, const std::function<void()>& start) {
    // A zero core limit means the deliberate kill leaves no core dump.
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    start();
    ::kill(::getpid(), signal);
    // If the signal has not ended the process after ten seconds, _Exit(3) ends it without running
    // destructors, and the death test fails on the exit code.
    std::this_thread::sleep_for(std::chrono::seconds(10));
    std::_Exit(3);
}

}  // namespace

KilledOwner::KilledOwner() {
    if (const char* given = std::getenv(kSharedFolder)) {
        shared_ = given;
    } else {
        own_.emplace();
        shared_ = own_->path();
    }
    env_.emplace(std::initializer_list<ScopedEnv::Change>{{kSharedFolder, shared_.string()}});
}

// The threadsafe style runs the test program afresh for each death test, so the owner gets its own
// threads. TearDown puts the fast style back for other tests.
void KilledOwner::SetUp() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

void KilledOwner::TearDown() { GTEST_FLAG_SET(death_test_style, "fast"); }

void KilledOwner::owner_killed(int signal, const std::function<void()>& start) {
    std::filesystem::create_directories(shared_ / "owner-temp");
    // TMPDIR points into the shared folder only for this death test, so the owner's temporary
    // folders are made there.
    const ScopedEnv temp{{"TMPDIR", (shared_ / "owner-temp").string()}};
    EXPECT_EXIT(start_and_die(signal, start), ::testing::KilledBySignal(signal), "");
}

bool KilledOwner::appears(const std::string& name, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(shared_ / name)) {
        // Polls every 10 ms and gives up once the deadline has passed.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

pid_t KilledOwner::pid_in(const std::string& name) const {
    EXPECT_TRUE(appears(name)) << name;
    return static_cast<pid_t>(std::atoi(read_file(shared_ / name).c_str()));
}

}  // namespace test_support
