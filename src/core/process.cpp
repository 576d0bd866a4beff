#include "core/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <cstdlib>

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

bool reap(pid_t pid, int& status) {
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return true;
}

// False when the child is still running at `deadline`.
bool reap_before(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status) {
    while (true) {
        pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid || (w < 0 && errno != EINTR)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        ::usleep(2000);
    }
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

Result<Output> run(const std::vector<std::string>& argv, const Options& options) {
    if (argv.empty()) return fail("No program given");
    Pipe out, err, in;
    if (!out.open() || !err.open() || (options.stdin_text && !in.open())) return fail(std::strerror(errno));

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
    // A group of its own, so a time-out can kill the child's descendants too.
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

    out.close_end(1);
    err.close_end(1);
    in.close_end(0);

    Output result;
    std::string_view pending_input = options.stdin_text ? std::string_view(*options.stdin_text) : "";
    if (options.stdin_text) {
        ::fcntl(in.fds[1], F_SETFL, O_NONBLOCK);
        if (pending_input.empty()) in.close_end(1);
    }
    using SteadyTime = std::chrono::steady_clock::time_point;
    const SteadyTime deadline = options.timeout ? std::chrono::steady_clock::now() + *options.timeout
                                                : SteadyTime::max();
    std::array<char, 65536> buf;
    while (out.fds[0] >= 0 || err.fds[0] >= 0) {
        std::array<pollfd, 3> fds{};
        nfds_t n = 0;
        if (out.fds[0] >= 0) fds[n++] = {out.fds[0], POLLIN, 0};
        if (err.fds[0] >= 0) fds[n++] = {err.fds[0], POLLIN, 0};
        if (in.fds[1] >= 0) fds[n++] = {in.fds[1], POLLOUT, 0};
        int wait_ms = -1;
        if (options.timeout) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                result.timed_out = true;
                break;
            }
            wait_ms = static_cast<int>(std::min<long long>(left.count() + 1, 1 << 30));
        }
        int ready = ::poll(fds.data(), n, wait_ms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (nfds_t i = 0; i < n; ++i) {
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
    int status = 0;
    if (!result.timed_out) {
        result.timed_out = options.timeout ? !reap_before(pid, deadline, status) : !reap(pid, status);
    }
    if (result.timed_out) {
        ::kill(-pid, SIGKILL);
        reap(pid, status);
    }
    if (WIFEXITED(status) && !result.timed_out) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

}  // namespace core::process
