#include "core/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/stop.hpp"

extern char** environ;

namespace core::process {
namespace {

struct Pipe {
    int fds[2] = {-1, -1};
    ~Pipe() { close_both(); }
    bool open() { return ::pipe2(fds, O_CLOEXEC) == 0; }
    void close_end(int i) {
        if (fds[i] >= 0) ::close(fds[i]);
        fds[i] = -1;
    }
    void close_both() {
        close_end(0);
        close_end(1);
    }
};

std::vector<std::string> build_env(const std::map<std::string, std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        auto eq = entry.find('=');
        if (eq != std::string_view::npos && extra.contains(std::string(entry.substr(0, eq)))) continue;
        env.emplace_back(entry);
    }
    for (const auto& [k, v] : extra) env.push_back(k + "=" + v);
    return env;
}

std::vector<char*> c_array(std::vector<std::string>& items) {
    std::vector<char*> out;
    out.reserve(items.size() + 1);
    for (auto& s : items) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

using SteadyTime = std::chrono::steady_clock::time_point;

// Closes one descriptor on scope exit.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

// How the wait for the child ended.
enum class Ending { exited, timed_out, stopped };

// After SIGTERM a stopped child gets this long before its group is killed.
constexpr std::chrono::milliseconds kStopGrace{500};

void reap(pid_t pid, int& status) {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// poll()'s time limit for `deadline`: -1 without one, 0 once it has passed.
int poll_timeout(SteadyTime deadline) {
    if (deadline == SteadyTime::max()) return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
}

// Waits until the child has ended (its pidfd turns readable), the deadline
// passes or the stop descriptor fires. The child is not reaped.
Ending wait_exit(int child_fd, int stop_fd, SteadyTime deadline) {
    while (true) {
        int timeout = poll_timeout(deadline);
        std::array<pollfd, 2> fds{{{child_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}}};
        int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (fds[1].revents) return Ending::stopped;
        if (ready == 0) return Ending::timed_out;
        return Ending::exited;
    }
}

// SIGTERM to the group, then SIGKILL once the child is gone or the grace has
// passed. The unreaped child keeps the group id from being reused meanwhile.
void end_group(pid_t pid, int child_fd) {
    ::kill(-pid, SIGTERM);
    pollfd exit{child_fd, POLLIN, 0};
    while (::poll(&exit, 1, static_cast<int>(kStopGrace.count())) < 0 && errno == EINTR) {
    }
    ::kill(-pid, SIGKILL);
}

}  // namespace

std::optional<std::string> find_in_path(const std::string& program) {
    if (program.empty()) return std::nullopt;
    auto executable = [](const std::string& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
    };
    if (program.find('/') != std::string::npos)
        return executable(program) ? std::optional(program) : std::nullopt;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        auto colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (executable(candidate)) return candidate;
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

Result<Output> run(const std::vector<std::string>& argv, const Options& options, std::stop_token stop) {
    if (argv.empty()) return fail("No program given");
    Pipe out, err, in;
    if (!out.open() || !err.open() || (options.stdin_text && !in.open())) return fail(std::strerror(errno));
    // Turns readable on a stop request, waking whichever poll() is waiting.
    Fd stop_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stop_fd) return fail(std::strerror(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.stdin_text)
        posix_spawn_file_actions_adddup2(&actions, in.fds[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.fds[1], STDERR_FILENO);
    if (options.working_dir) posix_spawn_file_actions_addchdir_np(&actions, options.working_dir->c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A group of its own, so a time-out or a stop can end the child's descendants too.
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t empty;
    sigemptyset(&empty);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> args(argv);
    auto c_args = c_array(args);
    std::vector<std::string> env = build_env(options.extra_env);
    auto c_env = c_array(env);

    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, args[0].c_str(), &actions, &attr, c_args.data(), c_env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return fail(std::strerror(rc));

    int status = 0;
    // Readable once the child has ended (glibc 2.36's declaration of pidfd_open lacks C linkage).
    Fd child(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!child) {
        int error = errno;
        ::kill(-pid, SIGKILL);
        reap(pid, status);
        return fail(std::strerror(error));
    }
    std::stop_callback on_stop(stop, [fd = stop_fd.get()] {
        const std::uint64_t one = 1;
        (void)::write(fd, &one, sizeof one);
    });

    out.close_end(1);
    err.close_end(1);
    in.close_end(0);

    Output result;
    std::string_view pending_input = options.stdin_text ? std::string_view(*options.stdin_text) : "";
    if (options.stdin_text) {
        ::fcntl(in.fds[1], F_SETFL, O_NONBLOCK);
        if (pending_input.empty()) in.close_end(1);
    }
    const SteadyTime deadline = options.timeout ? std::chrono::steady_clock::now() + *options.timeout
                                                : SteadyTime::max();
    Ending ending = Ending::exited;
    std::array<char, 65536> buf;
    while (out.fds[0] >= 0 || err.fds[0] >= 0) {
        std::array<pollfd, 4> fds{};
        nfds_t n = 0;
        fds[n++] = {stop_fd.get(), POLLIN, 0};
        if (out.fds[0] >= 0) fds[n++] = {out.fds[0], POLLIN, 0};
        if (err.fds[0] >= 0) fds[n++] = {err.fds[0], POLLIN, 0};
        if (in.fds[1] >= 0) fds[n++] = {in.fds[1], POLLOUT, 0};
        // Checked before polling, so a child that never stops writing still times out.
        int timeout = poll_timeout(deadline);
        if (timeout == 0) {
            ending = Ending::timed_out;
            break;
        }
        int ready = ::poll(fds.data(), n, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) {
            ending = Ending::stopped;
            break;
        }
        for (nfds_t i = 1; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == in.fds[1]) {
                ssize_t w = ::write(in.fds[1], pending_input.data(), pending_input.size());
                if (w > 0) pending_input.remove_prefix(static_cast<std::size_t>(w));
                if (w < 0 && errno != EAGAIN) pending_input = {};
                if (pending_input.empty()) in.close_end(1);
                continue;
            }
            ssize_t got = ::read(fds[i].fd, buf.data(), buf.size());
            if (got > 0) {
                (fds[i].fd == out.fds[0] ? result.stdout_text : result.stderr_text).append(buf.data(), static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                if (fds[i].fd == out.fds[0]) out.close_end(0);
                else err.close_end(0);
            }
        }
    }

    // Output closed; the child may still be running briefly (or have left
    // descendants holding no pipes). Wait for it within the remaining time.
    if (ending == Ending::exited) ending = wait_exit(child.get(), stop_fd.get(), deadline);
    if (ending == Ending::stopped) {
        end_group(pid, child.get());
        reap(pid, status);
        return fail(std::string(kStoppedText));
    }
    result.timed_out = ending == Ending::timed_out;
    if (result.timed_out) ::kill(-pid, SIGKILL);
    reap(pid, status);
    if (WIFEXITED(status) && !result.timed_out) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

}  // namespace core::process
