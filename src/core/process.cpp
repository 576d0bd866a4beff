/*
 * Runs a child with its output on pipes and serves it from one poll() loop: stdout and stderr are
 * read into the result, stdin text is fed in non-blocking pieces, and an eventfd woken by the stop
 * token ends the loop early. The loop ends when both output pipes close, the deadline passes or a
 * stop is requested. The child is then waited for in the time left; on a timeout its process group
 * is killed, and on a stop it gets SIGTERM then SIGKILL. find_in_path tries each PATH folder in
 * turn.
 */
#include "core/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/child_process.hpp"
#include "core/stop.hpp"

extern char** environ;

namespace core::process {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// poll()'s time limit for `deadline`: -1 without one, 0 once it has passed.
int poll_timeout(SteadyTime deadline) {
    if (deadline == SteadyTime::max()) return -1;
    // Rounded up, so a deadline 0.4 ms away polls for 1 ms instead of spinning at 0; the clamp
    // keeps a far deadline within int and a passed one at 0.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
}

std::optional<std::chrono::milliseconds> time_left(SteadyTime deadline) {
    if (deadline == SteadyTime::max()) return std::nullopt;
    return std::chrono::milliseconds(poll_timeout(deadline));
}

std::vector<std::string> environment_with(const std::map<std::string, std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        auto eq = entry.find('=');
        // An inherited variable also named in `extra` is dropped, so the extra value is the only
        // one; entries without "=" are kept.
        if (eq != std::string_view::npos && extra.contains(std::string(entry.substr(0, eq)))) continue;
        env.emplace_back(entry);
    }
    for (const auto& [k, v] : extra) env.push_back(k + "=" + v);
    return env;
}

// Writes to the child's input without raising SIGPIPE, whose default ends
// this process: a child may end without reading all it was given. The
// signal is blocked in this thread for the write and taken back if it made one.
ssize_t write_input(int fd, std::string_view data) {
    sigset_t pipe_signal, previous, pending;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    // A SIGPIPE pending before the write merges with any the write raises, so it is left for the
    // thread rather than consumed.
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    const ssize_t written = ::write(fd, data.data(), data.size());
    const int error = errno;
    if (written < 0 && error == EPIPE && !was_pending) {
        const timespec none{};
        // A zero timeout takes the SIGPIPE this write raised off the pending set, so restoring the
        // mask does not deliver it.
        while (sigtimedwait(&pipe_signal, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The mask calls may change errno; the caller checks the write's.
    errno = error;
    return written;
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
        // An empty PATH entry means the current folder: with PATH ":/bin", "./prog" is tried
        // first.
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (executable(candidate)) return candidate;
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

Result<Output> run(const std::vector<std::string>& argv, const Options& options, std::stop_token stop) {
    auto child = TRY(Child::spawn(argv, {.working_dir = options.working_dir,
                                         .environment = environment_with(options.extra_env),
                                         .output = OutputMode::Pipes,
                                         .stdin_pipe = options.stdin_text.has_value(),
                                         .executable_fd = options.executable_fd}));
    UniqueFd out = child->take_stdout(), err = child->take_stderr(), in = child->take_stdin();
    // Turns readable on a stop request, waking the poll() below.
    UniqueFd stop_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    // The child already runs, so it is killed and reaped before failing.
    if (!stop_fd) {
        child->signal_group(SIGKILL);
        child->wait(std::nullopt);
        return fail(std::strerror(errno));
    }
    // Each request adds 1 to the eventfd's counter, making it readable; a stop already requested
    // runs the callback here, so the first poll sees it.
    std::stop_callback on_stop(stop, [fd = stop_fd.get()] {
        const std::uint64_t one = 1;
        (void)::write(fd, &one, sizeof one);
    });

    Output result;
    std::string_view pending_input = options.stdin_text ? std::string_view(*options.stdin_text) : "";
    if (in) {
        ::fcntl(in.get(), F_SETFL, O_NONBLOCK);
        if (pending_input.empty()) in.reset();
    }
    const SteadyTime deadline =
        options.timeout ? std::chrono::steady_clock::now() + *options.timeout : SteadyTime::max();
    bool stopped = false, timed_out = false;
    std::array<char, 65536> buf;
    // Ends once both output pipes are closed, even while input is still open.
    while (out || err) {
        std::array<pollfd, 4> fds{};
        nfds_t n = 0;
        fds[n++] = {stop_fd.get(), POLLIN, 0};
        if (out) fds[n++] = {out.get(), POLLIN, 0};
        if (err) fds[n++] = {err.get(), POLLIN, 0};
        if (in) fds[n++] = {in.get(), POLLOUT, 0};
        // Checked before polling, so a child that never stops writing still times out.
        int timeout = poll_timeout(deadline);
        if (timeout == 0) {
            timed_out = true;
            break;
        }
        int ready = ::poll(fds.data(), n, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) {
            stopped = true;
            break;
        }
        for (nfds_t i = 1; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (in && fds[i].fd == in.get()) {
                ssize_t w = write_input(in.get(), pending_input);
                if (w > 0) pending_input.remove_prefix(static_cast<std::size_t>(w));
                // Any failure but EAGAIN, such as EPIPE once the child closed its input, drops the
                // rest; closing `in` gives the child end of file.
                if (w < 0 && errno != EAGAIN) pending_input = {};
                if (pending_input.empty()) in.reset();
                continue;
            }
            const bool is_out = out && fds[i].fd == out.get();
            ssize_t got = ::read(fds[i].fd, buf.data(), buf.size());
            if (got > 0) {
                (is_out ? result.stdout_text : result.stderr_text)
                    .append(buf.data(), static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                (is_out ? out : err).reset();
            }
        }
    }

    // Output closed; the child may still be running briefly (or have left
    // descendants holding no pipes). Wait for it within the remaining time.
    std::optional<Result<ExitStatus>> end;
    if (!stopped && !timed_out) {
        end = child->wait(time_left(deadline), stop);
        // With no status in time, the stop token tells whether a stop or the deadline ended the
        // wait.
        if (!end) (stop.stop_requested() ? stopped : timed_out) = true;
    }
    if (stopped) {
        // SIGTERM to the group, then SIGKILL once the child is gone or the grace has passed.
        child->signal_group(SIGTERM);
        child->wait(kGroupStopGrace);
        child->signal_group(SIGKILL);
        child->wait(std::nullopt);
        return fail(std::string(kStoppedText));
    }
    if (timed_out) {
        child->signal_group(SIGKILL);
        end = child->wait(std::nullopt);
    }
    const ExitStatus status = TRY(std::move(*end));
    result.timed_out = timed_out;
    // A killed run keeps no exit code, so success() is false, but the signal that ended it is
    // kept.
    if (!timed_out) result.exit_code = status.exit_code;
    result.signal = status.signal;
    return result;
}

}  // namespace core::process
