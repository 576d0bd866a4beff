#include "core/exclusive_slot.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/stopped_taker.hpp"
#include "support/takers_at_once.hpp"
#include "support/temp_dir.hpp"

namespace {

using core::ExclusiveSlot;
namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(ExclusiveSlot, OneHolderAtATimeUntilItLetsGo) {
    test_support::TempDir dir;
    const auto place = dir / "run.slot";
    auto first = ExclusiveSlot::try_take(place);
    ASSERT_TRUE(first && *first) << (first ? "busy" : first.error());

    auto second = ExclusiveSlot::try_take(place);
    ASSERT_TRUE(second) << second.error();
    EXPECT_FALSE(*second) << "the first holder still has it";
    EXPECT_FALSE(*ExclusiveSlot::try_take(dir.path() / "." / "run.slot"))
        << "another spelling of the same path";

    auto moved = std::move(**first);
    first->reset();
    EXPECT_FALSE(*ExclusiveSlot::try_take(place)) << "a moved slot is still held";

    { auto gone = std::move(moved); }
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto after = ExclusiveSlot::try_take(place);
        ASSERT_TRUE(after) << after.error();
        EXPECT_TRUE(*after) << "free once its holder is gone";
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"run.slot"}) << "no taker's own name is left behind";
}

// The socket file is closed to others from its creation, whatever the umask
// says, and a folder of the user's that others may enter is closed first.
TEST(ExclusiveSlot, ClosedToOthersFromTheStart) {
    test_support::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const mode_t umask_before = ::umask(0);
    auto taken = ExclusiveSlot::try_take(dir / "run.slot");
    ::umask(umask_before);
    ASSERT_TRUE(taken && *taken) << (taken ? "busy" : taken.error());
    EXPECT_EQ(mode_of(dir / "run.slot"), 0600u);
    EXPECT_EQ(mode_of(dir.path()), 0700u);
}

TEST(ExclusiveSlot, AFolderThatIsNotTheUsersHoldsNoSlot) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    test_support::TempDir dir;
    ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
    auto refused = ExclusiveSlot::try_take(dir / "run.slot");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Cannot hold " + (dir / "run.slot").string() + ": the folder " +
                                   dir.path().string() + " belongs to another user");
    EXPECT_EQ(ExclusiveSlot::unfit_folder(dir.path()),
              "the folder " + dir.path().string() + " belongs to another user");
    ASSERT_EQ(::chown(dir.path().c_str(), 0, 0), 0);
    ::chmod(dir.path().c_str(), 0750);
    EXPECT_EQ(ExclusiveSlot::unfit_folder(dir.path()),
              "others may enter the folder " + dir.path().string() + " (mode 0750)");
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(ExclusiveSlot::unfit_folder(dir.path()), std::nullopt);
}

// What any reader of the slot's folder can do (a confined command where
// Landlock alone holds) holds nothing: flock() on the folder and on every file
// in it, the slot's included. A read lock on the slot's file refuses the next
// taker, naming its process, until that process lets go; it never holds it.
TEST(ExclusiveSlot, WhatAReaderLocksHoldsNothing) {
    test_support::TempDir dir;
    const auto place = dir / "run.slot";
    { auto made = ExclusiveSlot::try_take(place); }
    std::vector<int> held;
    for (const auto& path : {dir.path(), dir.write("other", ""), place}) {
        const int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(reader, LOCK_EX | LOCK_NB), 0);
        held.push_back(reader);
    }
    {
        auto taken = ExclusiveSlot::try_take(place);
        ASSERT_TRUE(taken) << taken.error();
        EXPECT_TRUE(*taken);
    }
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t reader = ::fork();
    if (reader == 0) {
        const int file = ::open(place.c_str(), O_RDONLY | O_CLOEXEC);
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        (void)!::write(ready[1], ::fcntl(file, F_SETLK, &lock) == 0 ? "r" : "x", 1);
        ::pause();
        ::_exit(0);
    }
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(answer, 'r');
    auto refused = ExclusiveSlot::try_take(place);
    ::kill(reader, SIGKILL);
    ::waitpid(reader, nullptr, 0);
    ASSERT_FALSE(refused) << "a read lock is no holder";
    EXPECT_TRUE(refused.error().starts_with("Cannot hold " + place.string() + ": process " + std::to_string(reader) +
                                            " ("))
        << refused.error();
    auto after = ExclusiveSlot::try_take(place);
    ASSERT_TRUE(after) << after.error();
    EXPECT_TRUE(*after) << "free once the reader is gone";
    for (int fd : held) ::close(fd);
}

// A slot file whose mode was taken away (where Landlock alone holds, a
// confined command can change modes outside the workspace) decides all the
// same: free, it is taken; held, its holder keeps it. Modes refuse only a user
// who is not root: as root this runs as user 65534 in a process of its own.
TEST(ExclusiveSlot, AFileWhoseModeWasTakenAwayDecidesAllTheSame) {
    test_support::TempDir dir;
    const auto place = dir / "run.slot";
    const auto scenario = [&]() -> std::string {
        { auto first = ExclusiveSlot::try_take(place); }
        ::chmod(place.c_str(), 0);
        auto taken = ExclusiveSlot::try_take(place);
        if (!taken || !*taken) return "a free slot without its mode was not taken";
        ::chmod(place.c_str(), 0);
        auto second = ExclusiveSlot::try_take(place);
        if (!second) return second.error();
        if (*second) return "a live holder without its mode lost the slot";
        return "";
    };
    if (::geteuid() != 0) {
        EXPECT_EQ(scenario(), "");
        return;
    }
    ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
    int told[2];
    ASSERT_EQ(::pipe(told), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(1);
        const auto failure = scenario();
        (void)!::write(told[1], failure.data(), failure.size());
        ::_exit(0);
    }
    ::close(told[1]);
    std::string failure;
    char buffer[256];
    for (ssize_t got; (got = ::read(told[0], buffer, sizeof buffer)) > 0;) failure.append(buffer, got);
    ::close(told[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(failure, "");
}

// Takers in processes of their own, all at once, on a path that holds nothing
// yet, a file whose holder ended, or a live holder: one wins in the first two
// cases, none in the last.
TEST(ExclusiveSlot, ManyTakersAtOnceAndOneWins) {
    constexpr int kTakers = 12;
    enum class Before { Nothing, DeadHolder, LiveHolder };
    for (const auto before : {Before::Nothing, Before::DeadHolder, Before::LiveHolder}) {
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(testing::Message() << "case " << static_cast<int>(before) << ", round " << round);
            test_support::TempDir dir;
            const auto place = dir / "run.slot";
            std::optional<ExclusiveSlot> live;
            if (before != Before::Nothing) live = std::move(**ExclusiveSlot::try_take(place));
            if (before == Before::DeadHolder) live.reset();
            const auto answers = test_support::takers_at_once(
                kTakers, [&](int) { return test_support::answer_of(ExclusiveSlot::try_take(place)); });
            const auto winners = std::ranges::count(answers, 'w');
            EXPECT_EQ(winners, before == Before::LiveHolder ? 0 : 1) << answers;
            EXPECT_EQ(std::ranges::count(answers, 'b'), kTakers - winners) << answers;
            if (HasFailure()) return;
        }
    }
}

// A holder killed without a chance to clean up leaves its file, which the next
// taker takes over.
TEST(ExclusiveSlot, AKilledHolderIsTakenOver) {
    test_support::TempDir dir;
    const auto place = dir / "run.slot";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        auto taken = ExclusiveSlot::try_take(place);
        (void)!::write(ready[1], taken && *taken ? "w" : "x", 1);
        ::pause();
        ::_exit(0);
    }
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'w');
    EXPECT_FALSE(*ExclusiveSlot::try_take(place)) << "held while its holder lives";
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_TRUE(fs::exists(fs::symlink_status(place))) << "a killed holder leaves its file";
    auto next = ExclusiveSlot::try_take(place);
    ASSERT_TRUE(next) << next.error();
    EXPECT_TRUE(*next);
}

// A taker stopped before any of its system calls, or after its taking, while
// another takes; then ended there (SIGKILL) or let go on. Whatever the moment,
// at most one holds, and once the holders are gone the next taker wins.
TEST(ExclusiveSlot, ATakerStoppedOrKilledAtAnyOfItsCallsLeavesOneHolder) {
    enum class Other { TakesMeanwhile, HeldBefore };
    bool reached_a_call = true;
    for (int stop_at = 0; reached_a_call; ++stop_at) {
        reached_a_call = false;
        for (const auto other : {Other::TakesMeanwhile, Other::HeldBefore}) {
            for (const bool killed : {true, false}) {
                SCOPED_TRACE(testing::Message() << "stopped at call " << stop_at << ", held before "
                                                << (other == Other::HeldBefore) << ", killed " << killed);
                test_support::TempDir dir;
                const auto place = dir / "run.slot";
                std::optional<ExclusiveSlot> here;
                if (other == Other::HeldBefore) here = std::move(**ExclusiveSlot::try_take(place));
                test_support::StoppedTaker taker(
                    [&](const ExclusiveSlot::Options& options) {
                        return test_support::answer_of(ExclusiveSlot::try_take(place, options));
                    },
                    stop_at);
                reached_a_call = reached_a_call || taker.stopped_within();
                EXPECT_NE(taker.answer(), 'e');
                if (other == Other::HeldBefore) {
                    EXPECT_FALSE(taker.holds()) << "two holders";
                }
                if (!here) {
                    auto taken = ExclusiveSlot::try_take(place);
                    ASSERT_TRUE(taken) << taken.error();
                    EXPECT_NE(taken->has_value(), taker.holds()) << "one of the two holds";
                    if (*taken) here = std::move(**taken);
                }
                if (killed)
                    taker.end();
                else
                    EXPECT_EQ(taker.resume(), here ? 'b' : 'w');
                auto third = ExclusiveSlot::try_take(place);
                ASSERT_TRUE(third) << third.error();
                EXPECT_EQ(third->has_value(), !here && !taker.holds()) << "a third taker while one holds";
                third->reset();
                here.reset();
                taker.end();
                auto next = ExclusiveSlot::try_take(place);
                ASSERT_TRUE(next) << next.error();
                EXPECT_TRUE(*next) << "free once the holders are gone";
                if (HasFailure()) return;
            }
        }
    }
}

}  // namespace
