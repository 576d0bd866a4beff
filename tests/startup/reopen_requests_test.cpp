#include "startup/reopen_requests.hpp"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/unique_fd.hpp"
#include "support/temp_dir.hpp"

namespace startup {
namespace {

using namespace std::chrono_literals;
using test_support::TempDir;

constexpr auto kShortLimit = 300ms;

sockaddr_un address_of(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    return address;
}

// A socket at `path` that listens but never accepts, as a copy stuck in its start would.
core::UniqueFd listening_socket(const std::filesystem::path& path) {
    core::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const auto address = address_of(path);
    EXPECT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(::listen(fd.get(), 4), 0);
    return fd;
}

core::UniqueFd connected_peer(const std::filesystem::path& socket) {
    core::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const auto address = address_of(socket);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return {};
    const timeval limit{.tv_sec = 3, .tv_usec = 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    return fd;
}

// What comes back before the listener closes the connection (or 3 s pass).
std::string read_to_end(int fd) {
    std::string answer;
    char buffer[64];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof(buffer))) > 0;) answer.append(buffer, got);
    return answer;
}

// Connects to the socket in `folder`, sends `bytes` and returns the answer.
std::string exchange(const std::filesystem::path& folder, const std::string& bytes) {
    const auto fd = connected_peer(folder / kReopenSocketName);
    if (!fd) return "(refused)";
    if (!bytes.empty()) (void)::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return read_to_end(fd.get());
}

class ReopenRequests : public ::testing::Test {
protected:
    void serve() {
        auto opened = ReopenListener::open(dir.path());
        ASSERT_TRUE(opened) << opened.error();
        listener = std::move(*opened);
        listener->serve(runtime, [this] { ++requests; });
    }

    TempDir dir;
    core::Runtime runtime{2};
    std::atomic<int> requests{0};
    std::unique_ptr<ReopenListener> listener;
};

// A second start never waits on a copy that cannot answer: whatever lies at
// the socket's path, the ask fails within its limit and the start goes on to
// its refusal.
TEST_F(ReopenRequests, AnAskThatNobodyAnswersEndsWithinItsLimit) {
    struct Case {
        std::string name;
        std::function<core::UniqueFd(const std::filesystem::path& socket)> leave;
    };
    const Case cases[] = {
        {"no socket", [](const auto&) { return core::UniqueFd(); }},
        {"a socket left by a copy that died",
         [](const auto& socket) {
             listening_socket(socket);  // closed at once; the file stays
             return core::UniqueFd();
         }},
        {"a plain file", [this](const auto&) {
             dir.write(kReopenSocketName, "show\n");
             return core::UniqueFd();
         }},
        {"a copy that never accepts", [](const auto& socket) { return listening_socket(socket); }},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(dir / kReopenSocketName);
        const auto held = c.leave(dir / kReopenSocketName);
        const auto asked = std::chrono::steady_clock::now();
        const auto answer = ask_to_reopen(dir.path(), kShortLimit);
        EXPECT_FALSE(answer) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - asked, kShortLimit + 2s) << c.name;
    }
}

TEST_F(ReopenRequests, AnAskIsAnsweredOnceAndNotAfterTheListenerStopped) {
    serve();
    EXPECT_EQ(std::filesystem::status(dir / kReopenSocketName).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    auto answer = ask_to_reopen(dir.path());
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(requests, 1);

    listener->stop();
    EXPECT_FALSE(std::filesystem::exists(dir / kReopenSocketName));
    EXPECT_FALSE(ask_to_reopen(dir.path(), kShortLimit));
    EXPECT_EQ(requests, 1);
}

// The copy that holds the lock replaces the socket a copy that died left behind;
// requests that wait in the queue before it serves are answered then.
TEST_F(ReopenRequests, AStaleSocketIsReplacedAndQueuedRequestsAreAnsweredOnceServed) {
    listening_socket(dir / kReopenSocketName);
    auto opened = ReopenListener::open(dir.path());
    ASSERT_TRUE(opened) << opened.error();
    listener = std::move(*opened);

    std::thread early([&] { EXPECT_TRUE(ask_to_reopen(dir.path())); });
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(requests, 0);
    listener->serve(runtime, [this] { ++requests; });
    early.join();
    EXPECT_EQ(requests, 1);
}

// Only the line "show" asks; anything else is dropped without an answer, and a
// peer that says nothing holds up nobody.
TEST_F(ReopenRequests, OnlyTheShowLineIsARequest) {
    serve();
    std::thread silent([&] { EXPECT_EQ(exchange(dir.path(), ""), ""); });
    const std::string refused[] = {"show", "Show\n", "show \n", "shown\n", std::string(200, 's') + "\n",
                                   std::string("show\0\n", 6)};
    for (const auto& bytes : refused) EXPECT_EQ(exchange(dir.path(), bytes), "") << bytes;
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(exchange(dir.path(), "show\n"), "ok\n");
    EXPECT_EQ(requests, 1);
    silent.join();
}

// A peer's line may complete in the same turn as its deadline: with no time
// allowed, every queued peer's bytes and its deadline are ready together when
// the listener starts. Whatever runs first, nothing touches a connection that
// has already been answered, and a stop while peers wait ends them all.
TEST_F(ReopenRequests, APeerWhoseLineMeetsItsDeadlineIsHandledSafely) {
    const std::string lines[] = {"show\n", "x\n", "sh", ""};
    for (int round = 0; round < 8; ++round) {
        auto opened = ReopenListener::open(dir.path());
        ASSERT_TRUE(opened) << opened.error();
        listener = std::move(*opened);
        std::vector<core::UniqueFd> peers;
        for (int i = 0; i < 12; ++i) {
            const auto& line = lines[i % std::size(lines)];
            peers.push_back(connected_peer(dir / kReopenSocketName));
            if (!line.empty()) (void)::send(peers.back().get(), line.data(), line.size(), MSG_NOSIGNAL);
            if (i % 2 == 0) ::shutdown(peers.back().get(), SHUT_WR);
        }
        listener->serve(runtime, [this] { ++requests; }, 0ms);
        for (auto& peer : peers) {
            const auto answer = read_to_end(peer.get());
            EXPECT_TRUE(answer.empty() || answer == "ok\n") << answer;
        }
        listener->stop();
    }

    serve();
    std::vector<core::UniqueFd> waiting;
    for (int i = 0; i < 6; ++i) waiting.push_back(connected_peer(dir / kReopenSocketName));
    std::this_thread::sleep_for(50ms);
    listener->stop();
    for (auto& peer : waiting) EXPECT_EQ(read_to_end(peer.get()), "");
}

// Another user can neither reach the socket nor, where its mode was opened up,
// be heard: the listener goes by the peer's credentials.
TEST_F(ReopenRequests, AnotherUserIsNotHeard) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                                 std::filesystem::perms::others_exec);
    serve();
    const auto socket = dir / kReopenSocketName;
    struct Case {
        std::string name;
        std::filesystem::perms mode;
        int expected_exit;  // 2: connect refused, 3: no answer
    };
    const Case cases[] = {
        {"the socket's own mode", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, 2},
        {"a socket opened to all", std::filesystem::perms::all, 3},
    };
    for (const auto& c : cases) {
        std::filesystem::permissions(socket, c.mode);
        const auto address = address_of(socket);
        // The child makes system calls only: this process has threads.
        const pid_t child = ::fork();
        if (child == 0) {
            const gid_t nogroup = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setresgid(nogroup, nogroup, nogroup) != 0 ||
                ::setresuid(65534, 65534, 65534) != 0)
                ::_exit(1);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) ::_exit(2);
            const timeval limit{.tv_sec = 3, .tv_usec = 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
            (void)::send(fd, "show\n", 5, MSG_NOSIGNAL);
            char answer[8];
            ::_exit(::read(fd, answer, sizeof(answer)) > 0 ? 0 : 3);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        EXPECT_EQ(WEXITSTATUS(status), c.expected_exit) << c.name;
    }
    EXPECT_EQ(requests, 0);
}

}  // namespace
}  // namespace startup
