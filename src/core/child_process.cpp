#include "core/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unordered_map>

#include "core/process.hpp"
#include "core/runtime.hpp"

extern char** environ;

namespace core::process {

namespace {

std::string error_text(int error) { return std::strerror(error); }

// "ESRCH: No such process"
std::string named_error_text(int error) {
    const char* name = ::strerrorname_np(error);
    return std::string(name ? name : "E?") + ": " + error_text(error);
}

std::vector<char*> c_array(std::vector<std::string>& items) {
    std::vector<char*> out;
    out.reserve(items.size() + 1);
    for (auto& s : items) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

std::vector<std::string> inherited_environment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    return env;
}

// A child started in a folder of its own is told that folder in PWD, as a shell
// tells the programs it starts after a cd. Ours would name another folder, and a
// shell finding PWD wrong takes the folder's physical path instead, losing the
// links on the way (a home folder reached through one).
void name_working_folder(std::vector<std::string>& env, const std::string& folder) {
    std::erase_if(env, [](const std::string& entry) { return entry.starts_with("PWD="); });
    std::error_code error;
    auto path = std::filesystem::absolute(folder, error).lexically_normal();
    if (error) return;
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();  // "a/b/" -> "a/b"
    env.push_back("PWD=" + path.string());
}

struct PipePair {
    UniqueFd read, write;
};

Result<PipePair> open_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(error_text(errno));
    return PipePair{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

struct Terminal {
    UniqueFd master;
    std::string slave_path;
};

// A pseudo-terminal that passes output through unchanged (no CR added before LF)
// and echoes nothing, sized like a wide terminal window.
Result<Terminal> open_terminal() {
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0)
        return fail(error_text(errno));
    std::array<char, 128> name{};
    if (::ptsname_r(master.get(), name.data(), name.size()) != 0) return fail(error_text(errno));
    UniqueFd slave(::open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave) return fail(error_text(errno));
    termios modes{};
    if (::tcgetattr(slave.get(), &modes) == 0) {
        modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
        modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(slave.get(), TCSANOW, &modes);
    }
    winsize size{.ws_row = 40, .ws_col = 120, .ws_xpixel = 0, .ws_ypixel = 0};
    ::ioctl(slave.get(), TIOCSWINSZ, &size);
    return Terminal{std::move(master), name.data()};
}

ExitStatus decode_status(int raw) {
    ExitStatus status{.raw = raw, .exit_code = std::nullopt, .signal = std::nullopt};
    if (WIFEXITED(raw)) status.exit_code = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) status.signal = WTERMSIG(raw);
    return status;
}

// One thread for every exit wait of the process: a level-triggered epoll set of
// process descriptors, so a child that ended before it was registered is still
// reported. Completions run on the runtime, never on this thread.
class ExitWatcher {
public:
    static ExitWatcher& instance() {
        // Left alive at exit: its thread may still be waiting.
        static auto* watcher = new ExitWatcher;
        return *watcher;
    }

    // `reap` keeps the child alive until it has run.
    Result<void> add(int exit_fd, std::function<Result<ExitStatus>()> reap,
                     std::function<void(Result<ExitStatus>)> done) {
        UniqueFd fd(::fcntl(exit_fd, F_DUPFD_CLOEXEC, 0));
        if (!fd) return fail(error_text(errno));
        std::lock_guard lock(mutex_);
        const std::uint64_t key = next_key_++;
        epoll_event ev{.events = EPOLLIN, .data = {.u64 = key}};
        if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd.get(), &ev) != 0) return fail(error_text(errno));
        waiting_.emplace(key, Waiting{std::move(fd), std::move(reap), std::move(done)});
        return {};
    }

private:
    struct Waiting {
        UniqueFd fd;
        std::function<Result<ExitStatus>()> reap;
        std::function<void(Result<ExitStatus>)> done;
    };

    ExitWatcher() : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
        std::thread([this] { loop(); }).detach();
    }

    void loop() {
        std::array<epoll_event, 16> events;
        while (true) {
            int n = ::epoll_wait(epoll_.get(), events.data(), events.size(), -1);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return;
            for (int i = 0; i < n; ++i) finish(events[i].data.u64);
        }
    }

    void finish(std::uint64_t key) {
        std::unique_lock lock(mutex_);
        auto node = waiting_.extract(key);
        if (node.empty()) return;
        ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, node.mapped().fd.get(), nullptr);
        lock.unlock();
        core::runtime().spawn(
            [w = std::make_shared<Waiting>(std::move(node.mapped()))] { w->done(w->reap()); });
    }

    UniqueFd epoll_;
    std::mutex mutex_;
    std::uint64_t next_key_ = 0;
    std::unordered_map<std::uint64_t, Waiting> waiting_;
};

}  // namespace

Result<std::shared_ptr<Child>> Child::spawn(const std::vector<std::string>& argv,
                                            const SpawnOptions& options) {
    if (argv.empty()) return fail("No program given");
    std::shared_ptr<Child> child(new Child);
    Launch launch{.program = argv[0],
                  .argv = argv,
                  .environment = options.environment ? *options.environment : inherited_environment(),
                  .working_dir = options.working_dir,
                  .end_group_at_exit = options.end_group_at_exit,
                  .keeping = options.kept.value_or(Keeping{})};
    if (options.working_dir) name_working_folder(launch.environment, *options.working_dir);

    // Our ends of the child's descriptors, closed once the child holds its copies.
    std::vector<UniqueFd> child_ends;
    const auto given = [&](UniqueFd end) {
        child_ends.push_back(std::move(end));
        return child_ends.back().get();
    };
    if (options.stdin_pipe) {
        auto in = TRY(open_pipe());
        launch.stdin_fd = given(std::move(in.read));
        child->stdin_ = std::move(in.write);
    }
    if (options.output == OutputMode::Terminal) {
        auto terminal = TRY(open_terminal());
        launch.terminal_path = std::move(terminal.slave_path);
        child->stdout_ = std::move(terminal.master);
    } else {
        auto out = TRY(open_pipe());
        auto err = TRY(open_pipe());
        launch.stdout_fd = given(std::move(out.write));
        launch.stderr_fd = given(std::move(err.write));
        child->stdout_ = std::move(out.read);
        child->stderr_ = std::move(err.read);
    }
    if (options.report_pipe) {
        auto report = TRY(open_pipe());
        launch.report_fd = given(std::move(report.write));
        child->report_ = std::move(report.read);
    }
    if (options.executable_fd) {
        // Executed through its /proc name, which the kernel resolves to the open
        // file: the descriptor after the report pipe's, or after standard error.
        launch.executable_fd = *options.executable_fd;
        launch.program = "/proc/self/fd/" + std::to_string(STDERR_FILENO + (options.report_pipe ? 2 : 1));
    } else if (launch.program.find('/') == std::string::npos) {
        auto found = find_in_path(launch.program);
        if (!found) return fail(error_text(ENOENT));
        launch.program = std::move(*found);
    }

    if (options.kept) {
        child->kept_ = TRY(start_kept(launch));
        child->pid_ = child->kept_->child;
    } else {
        TRY_VOID(child->start_directly(launch));
        child->end_group_at_exit_ = options.end_group_at_exit;
    }
    // glibc 2.36's declaration of pidfd_open lacks C linkage; the unreaped child
    // keeps its id valid until then.
    child->pidfd_ = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, child->pid_, 0)));
    if (!child->pidfd_) {
        const int error = errno;
        ::kill(-child->pid_, SIGKILL);
        (void)child->reap();
        return fail(error_text(error));
    }
    return child;
}

Result<void> Child::start_directly(const Launch& launch) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Whatever happens below, the actions are released before returning.
    std::unique_ptr<posix_spawn_file_actions_t, void (*)(posix_spawn_file_actions_t*)> actions_guard(
        &actions, [](posix_spawn_file_actions_t* a) { posix_spawn_file_actions_destroy(a); });
    if (launch.stdin_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, launch.stdin_fd, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (launch.terminal_path) {
        // Opened after the child became a session leader, without O_NOCTTY: the
        // terminal becomes its controlling terminal.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, launch.terminal_path->c_str(), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_adddup2(&actions, launch.stdout_fd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, launch.stderr_fd, STDERR_FILENO);
    }
    int first_closed = STDERR_FILENO + 1;
    if (launch.report_fd >= 0) posix_spawn_file_actions_adddup2(&actions, launch.report_fd, first_closed++);
    UniqueFd executable;
    if (launch.executable_fd >= 0) {
        // Above every number the actions below write to, so none overwrites it first.
        executable = UniqueFd(::fcntl(launch.executable_fd, F_DUPFD_CLOEXEC, first_closed + 1));
        if (!executable) return fail(error_text(errno));
        posix_spawn_file_actions_adddup2(&actions, executable.get(), first_closed++);
    }
    // Descriptors made without close-on-exec (by libraries) never reach the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, first_closed);
    if (launch.working_dir) posix_spawn_file_actions_addchdir_np(&actions, launch.working_dir->c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t empty;
    sigemptyset(&empty);
    posix_spawnattr_setsigmask(&attr, &empty);
    // A session of its own makes the child the leader of a new process group too.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> args(launch.argv);
    auto c_args = c_array(args);
    std::vector<std::string> env(launch.environment);
    auto c_env = c_array(env);
    int rc = ::posix_spawn(&pid_, launch.program.c_str(), &actions, &attr, c_args.data(), c_env.data());
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        pid_ = -1;
        return fail(error_text(rc));
    }
    return {};
}

Child::~Child() {
    if (pid_ <= 0 || reaped_) return;
    // A child that ended but was never waited for is reaped now; one still
    // running is left alone (a kept one then runs on unowned).
    if (kept_) {
        pollfd ended{kept_->channel.get(), POLLIN, 0};
        if (::poll(&ended, 1, 0) > 0) (void)take_end(*kept_);
        return;
    }
    int status = 0;
    ::waitpid(pid_, &status, WNOHANG);
}

UniqueFd Child::take_stdout() { return std::move(stdout_); }
UniqueFd Child::take_stderr() { return std::move(stderr_); }
UniqueFd Child::take_stdin() { return std::move(stdin_); }
UniqueFd Child::take_report() { return std::move(report_); }

Result<void> Child::signal_group(int signal) {
    std::lock_guard lock(mutex_);
    if (reaped_) return fail("Process is not running");
    if (::kill(-pid_, signal) != 0) {
        int error = errno;
        return fail(named_error_text(error));
    }
    return {};
}

Result<void> Child::signal(int signal) {
    std::lock_guard lock(mutex_);
    if (reaped_) return fail("Process is not running");
    if (::syscall(SYS_pidfd_send_signal, pidfd_.get(), signal, nullptr, 0) != 0) {
        int error = errno;
        return fail(named_error_text(error));
    }
    return {};
}

Result<ExitStatus> Child::reap() {
    std::lock_guard lock(mutex_);
    if (!reaped_ && kept_) {
        auto status = take_end(*kept_);
        reaped_ = status ? Result<ExitStatus>(decode_status(*status)) : fail(status.error());
    }
    if (!reaped_) {
        // The ended child's id still names its group until it is reaped.
        if (end_group_at_exit_) ::kill(-pid_, SIGKILL);
        int status = 0;
        pid_t got;
        while ((got = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
        }
        reaped_ = got == pid_ ? Result<ExitStatus>(decode_status(status)) : fail(error_text(errno));
    }
    return *reaped_;
}

std::optional<Result<ExitStatus>> Child::wait(std::optional<std::chrono::milliseconds> limit,
                                              std::stop_token stop) {
    UniqueFd stop_fd;
    std::optional<std::stop_callback<std::function<void()>>> on_stop;
    if (stop.stop_possible()) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return fail(error_text(errno));
        stop_fd = UniqueFd(fds[0]);
        auto writer = std::make_shared<UniqueFd>(fds[1]);
        on_stop.emplace(stop, std::function<void()>([writer] { (void)::write(writer->get(), "x", 1); }));
    }
    const auto deadline =
        limit ? std::chrono::steady_clock::now() + *limit : std::chrono::steady_clock::time_point::max();
    while (true) {
        int timeout = -1;
        if (limit) {
            auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
        }
        std::array<pollfd, 2> fds{{{exit_fd(), POLLIN, 0}, {stop_fd.get(), POLLIN, 0}}};
        int ready = ::poll(fds.data(), stop_fd ? 2 : 1, timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (fds[0].revents) return reap();
        return std::nullopt;
    }
}

void Child::on_exit(std::function<void(Result<ExitStatus>)> done) {
    auto added = ExitWatcher::instance().add(
        exit_fd(), [self = shared_from_this()] { return self->reap(); }, done);
    if (!added) core::runtime().spawn([done, error = added.error()] { done(fail(error)); });
}

void Child::run_on_unowned(RunsOn how) {
    if (kept_) let_run_on(*kept_, how);
}

}  // namespace core::process
