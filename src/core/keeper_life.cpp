#include "core/keeper_life.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

namespace core::process {
namespace {

// The keeper holds what it passes on above the descriptors the child is given.
constexpr int kKeeperFloor = 16;

// Signals the keeper ignores: the terminal's, the end of a pipe, and SIGTERM
// (it ends only with its child). The child starts with their defaults.
constexpr int kIgnoredByKeeper[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU};

// Everything here runs in a keeper or in its child before the child's
// program: async-signal-safe calls only, no allocation.

long long monotonic_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

int poll_millis(long long deadline) {
    if (deadline < 0) return -1;
    return static_cast<int>(std::clamp(deadline - monotonic_ms(), 0LL, static_cast<long long>(INT_MAX)));
}

void tell_owner(int channel, const void* record, std::size_t size) {
    (void)::send(channel, record, size, MSG_NOSIGNAL);
}

// True once the child ended within `millis`.
bool ended_within(int pidfd, long long millis) {
    const long long deadline = monotonic_ms() + millis;
    while (true) {
        pollfd ended{pidfd, POLLIN, 0};
        const int ready = ::poll(&ended, 1, poll_millis(deadline));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

// A child that ends what it started (Ending::ThroughChild) is asked to first;
// true when it ended in time.
bool ended_through_child(const KeeperLaunch& launch, int pidfd) {
    if (launch.ending != Ending::ThroughChild) return false;
    (void)::syscall(SYS_pidfd_send_signal, pidfd, SIGTERM, nullptr, 0);
    return ended_within(pidfd, std::chrono::milliseconds(kChildStopGrace).count());
}

// The child is not reaped yet, so its id still names its group.
void end_as_stopped(const KeeperLaunch& launch, pid_t child, int pidfd) {
    if (ended_through_child(launch, pidfd)) return;
    ::kill(-child, SIGTERM);
    (void)ended_within(pidfd, kGroupStopGrace.count());
    ::kill(-child, SIGKILL);
}

void end_at_limit(const KeeperLaunch& launch, pid_t child, int pidfd) {
    if (!ended_through_child(launch, pidfd)) ::kill(-child, SIGKILL);
}

int raw_status(const siginfo_t& info) {
    switch (info.si_code) {
        case CLD_EXITED:
            return (info.si_status & 0xff) << 8;
        case CLD_DUMPED:
            return (info.si_status & 0x7f) | 0x80;
        default:
            return info.si_status & 0x7f;
    }
}

// What the child's start shares with its keeper, which waits while the child
// runs in its memory until the child's program has started.
struct ChildStart {
    const KeeperLaunch* launch;
    int failure;  // errno of the step that failed
};

[[noreturn]] void report_failure(ChildStart& start) {
    start.failure = errno;
    ::_exit(127);
}

// The child: a session of its own, its descriptors in place, the signals as a
// program expects them, then its program.
[[noreturn]] void start_child(ChildStart& start) {
    const KeeperLaunch& launch = *start.launch;
    const auto fail = [&start] { report_failure(start); };
    if (::setsid() < 0) fail();
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal : kIgnoredByKeeper) ::sigaction(signal, &defaults, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Each opened descriptor takes the lowest free number, above the standard streams.
    const auto open_onto = [&](const char* path, int flags, int target) {
        const int fd = ::open(path, flags);
        if (fd < 0 || ::dup2(fd, target) < 0) fail();
        if (fd != target) ::close(fd);
    };
    if (launch.stdin_fd >= 0) {
        if (::dup2(launch.stdin_fd, STDIN_FILENO) < 0) fail();
    } else {
        open_onto("/dev/null", O_RDONLY, STDIN_FILENO);
    }
    if (launch.terminal_path) {
        // Opened by the session leader without O_NOCTTY: its controlling terminal.
        open_onto(launch.terminal_path, O_RDWR, STDOUT_FILENO);
        if (::dup2(STDOUT_FILENO, STDERR_FILENO) < 0) fail();
    } else if (::dup2(launch.stdout_fd, STDOUT_FILENO) < 0 || ::dup2(launch.stderr_fd, STDERR_FILENO) < 0) {
        fail();
    }
    int next = STDERR_FILENO + 1;
    for (int given : {launch.report_fd, launch.executable_fd})
        if (given >= 0 && ::dup2(given, next++) < 0) fail();
    if (launch.working_dir && ::chdir(launch.working_dir) != 0) fail();
    ::close_range(next, ~0U, 0);
    ::execve(launch.program, launch.argv, launch.envp);
    report_failure(start);
}

int run_child(void* start) { start_child(*static_cast<ChildStart*>(start)); }

// The child starts on a stack of its own, in the keeper's memory, while the
// keeper waits (as posix_spawn starts one): no copy of the keeper is made.
alignas(16) char child_stack[64 * 1024];

// Starts the child; its id, or -1 with errno.
pid_t spawn_child(const KeeperLaunch& launch) {
    ChildStart start{&launch, 0};
    const pid_t child =
        ::clone(run_child, child_stack + sizeof child_stack, CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
    if (child < 0 || start.failure == 0) return child;
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    errno = start.failure;
    return -1;
}

// Moves each descriptor to at least kKeeperFloor, then closes all others and
// puts /dev/null on the standard streams: the keeper holds nothing of its owner's.
}  // namespace

bool hold_only(int* const* kept, std::size_t count) {
    int held[8];
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (*kept[i] < 0) continue;
        *kept[i] = ::fcntl(*kept[i], F_DUPFD_CLOEXEC, kKeeperFloor);
        if (*kept[i] < 0) return false;
        held[n++] = *kept[i];
    }
    for (std::size_t i = 1; i < n; ++i)
        for (std::size_t j = i; j > 0 && held[j - 1] > held[j]; --j) std::swap(held[j - 1], held[j]);
    unsigned from = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (static_cast<unsigned>(held[i]) > from) ::close_range(from, static_cast<unsigned>(held[i]) - 1, 0);
        from = static_cast<unsigned>(held[i]) + 1;
    }
    ::close_range(from, ~0U, 0);
    const int null = ::open("/dev/null", O_RDWR);
    return null == STDIN_FILENO && ::dup2(null, STDOUT_FILENO) >= 0 && ::dup2(null, STDERR_FILENO) >= 0;
}

namespace {

bool owner_gone(int channel) {
    pollfd gone{channel, POLLIN, 0};
    return ::poll(&gone, 1, 0) > 0 && (gone.revents & POLLHUP);
}

// Until the child ends: its owner may hand it to the background; when the
// owner goes first, a foreground child is ended as a stop ends it, and a
// background one at its time limit.
void watch(const KeeperLaunch& launch, int channel, pid_t child, int pidfd) {
    bool owned = true;
    bool runs_on = launch.runs_on;
    const auto deadline_after = [](long long limit_ms) {
        return limit_ms < 0 ? -1 : monotonic_ms() + limit_ms;
    };
    long long deadline = runs_on ? deadline_after(launch.limit_ms) : -1;
    while (true) {
        pollfd ready[2] = {{pidfd, POLLIN, 0}, {owned ? channel : -1, POLLIN, 0}};
        if (::poll(ready, 2, owned ? -1 : poll_millis(deadline)) < 0) continue;
        if (ready[0].revents) return;
        if (ready[1].revents) {
            RunOnRecord handed{};
            const ssize_t got = ::recv(channel, &handed, sizeof handed, 0);
            if (got == sizeof handed) {
                runs_on = true;
                deadline = deadline_after(handed.limit_ms);
            } else if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
                owned = false;
                if (!runs_on) end_as_stopped(launch, child, pidfd);
            }
            continue;
        }
        if (!owned && deadline >= 0 && monotonic_ms() >= deadline) {
            end_at_limit(launch, child, pidfd);
            deadline = -1;
        }
    }
}

}  // namespace

void settle_as_keeper() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &action, nullptr);
    action.sa_handler = SIG_IGN;
    for (int signal : kIgnoredByKeeper) ::sigaction(signal, &action, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::setpgid(0, 0);
    ::prctl(PR_SET_NAME, "vestrel-keeper", 0, 0, 0);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void keep(KeeperLaunch launch, int channel) {
    // Its child's end is waited for, not left to the kernel.
    struct sigaction waited {};
    waited.sa_handler = SIG_DFL;
    ::sigaction(SIGCHLD, &waited, nullptr);
    int* const kept[] = {&channel,          &launch.stdin_fd,  &launch.stdout_fd,
                         &launch.stderr_fd, &launch.report_fd, &launch.executable_fd};
    const auto report_start = [&](pid_t child, int error) {
        const StartRecord record{child, error};
        tell_owner(channel, &record, sizeof record);
        ::_exit(0);
    };
    if (!hold_only(kept, std::size(kept))) report_start(-1, errno);
    // An owner already gone starts nothing.
    if (owner_gone(channel)) ::_exit(0);
    const pid_t child = spawn_child(launch);
    const int error = errno;
    for (int fd :
         {launch.stdin_fd, launch.stdout_fd, launch.stderr_fd, launch.report_fd, launch.executable_fd})
        if (fd >= 0) ::close(fd);
    if (child < 0) report_start(-1, error);
    // Not reaped before its end is taken, so its id stays its own.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    if (pidfd < 0) {
        const int no_pidfd = errno;
        ::kill(child, SIGKILL);
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        report_start(-1, no_pidfd);
    }
    const StartRecord record{child, 0};
    tell_owner(channel, &record, sizeof record);

    watch(launch, channel, child, pidfd);
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    if (launch.end_group_at_exit) ::kill(-child, SIGKILL);
    const EndRecord end{raw_status(info)};
    tell_owner(channel, &end, sizeof end);
    // Until the owner has taken the end (or is gone), the child's id stays its own.
    char rest[sizeof(RunOnRecord)];
    ssize_t got;
    while ((got = ::recv(channel, rest, sizeof rest, 0)) != 0 && (got > 0 || errno == EINTR)) {
    }
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    ::_exit(0);
}

}  // namespace core::process
