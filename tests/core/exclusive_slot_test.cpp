#include "core/exclusive_slot.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "support/temp_dir.hpp"

namespace {

using core::ExclusiveSlot;

TEST(ExclusiveSlot, OneHolderAtATimeUntilItLetsGo) {
    test_support::TempDir dir;
    const auto file = dir / "run.lock";
    auto first = ExclusiveSlot::try_take(file);
    ASSERT_TRUE(first && *first) << (first ? "busy" : first.error());

    auto second = ExclusiveSlot::try_take(file);
    ASSERT_TRUE(second) << second.error();
    EXPECT_FALSE(*second) << "the first holder still has it";
    EXPECT_FALSE(*ExclusiveSlot::try_take(dir.path() / "." / "run.lock"))
        << "another spelling of the same file";

    auto moved = std::move(**first);
    first->reset();
    EXPECT_FALSE(*ExclusiveSlot::try_take(file)) << "a moved slot is still held";

    { auto gone = std::move(moved); }
    auto after = ExclusiveSlot::try_take(file);
    ASSERT_TRUE(after) << after.error();
    EXPECT_TRUE(*after) << "free once its holder is gone";
}

// What any reader of the file can do (a confined command too) holds nothing.
TEST(ExclusiveSlot, ALockOnTheFileHoldsNothing) {
    test_support::TempDir dir;
    const auto file = dir.write("run.lock", "");
    const int reader = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(reader, LOCK_EX | LOCK_NB), 0);
    struct flock whole {};
    whole.l_type = F_RDLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(reader, F_SETLK, &whole), 0);
    auto taken = ExclusiveSlot::try_take(file);
    ASSERT_TRUE(taken) << taken.error();
    EXPECT_TRUE(*taken);
    ::close(reader);
}

// The name held by something that is no holder of this user's: the error says so.
TEST(ExclusiveSlot, ANameHeldByAnotherUserOrByNoListenerIsNoBusyHolder) {
    test_support::TempDir dir;
    const auto file = dir / "run.lock";
    const auto name = ExclusiveSlot::name_for(file);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());

    const int quiet = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);  // bound, not listening
    ASSERT_EQ(::bind(quiet, reinterpret_cast<const sockaddr*>(&address), length), 0);
    auto refused = ExclusiveSlot::try_take(file);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), file.string() +
                                   " is held by something that is not this user's Vestrel (its name is "
                                   "taken, but nothing listens on it)");
    ::close(quiet);

    if (::geteuid() != 0) GTEST_SKIP() << "another user's holder needs root";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t other = ::fork();
    if (other == 0) {
        if (::setresuid(65534, 65534, 65534) != 0) ::_exit(1);
        const int held = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(held, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(held, 4) != 0)
            ::_exit(1);
        (void)!::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    auto foreign = ExclusiveSlot::try_take(file);
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error(), file.string() + " is held by a process of another user (uid 65534, pid " +
                                   std::to_string(other) + "), not by this user's Vestrel");
}

}  // namespace
