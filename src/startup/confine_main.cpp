// vestrel-confine: runs a terminal command inside the boundary and stays with it.
//
//   vestrel-confine [--read-only-view [--hide /home/me/.vestrel]...] --write /home/me/Vestrel
//                   --write /tmp/vestrel-command-x1 -- /bin/bash -c TEXT
//   vestrel-confine --protocol  (the protocol it was built with, core/confine_protocol.hpp)
//   vestrel-confine --check-read-only-view  (exits 0 when the kernel lets it make the view, else says why)
//
// With --read-only-view it first enters a view in which all but the named
// folders is read-only and the hidden places are covered (confine_view.hpp).
// It then installs the socket filter (confine_socket_filter.hpp) on itself,
// takes hold of what follows (confine_descendants.hpp) and starts the program
// in a child, which confines itself with Landlock (core/landlock.hpp) to writing beneath the named folders
// and on the devices a shell needs and closes every descriptor above the
// standard streams before it executes the program. Only the program's own
// Landlock domain is nested: it can neither signal nor trace the helper (on
// kernels with Landlock ABI 6), nor lower its limits. The helper then answers
// the refused socket calls until the program ends, ends every process it left
// behind, writes its report (core/boundary_report.hpp) to descriptor 3 when it
// was given one, and exits as the program did.
// SIGTERM, SIGINT or SIGHUP end the program and all it started at once.
// When it cannot set the boundary up it runs nothing and exits with 126.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/boundary_report.hpp"
#include "core/landlock.hpp"
#include "core/confine_protocol.hpp"
#include "startup/confine_descendants.hpp"
#include "startup/confine_socket_filter.hpp"
#include "startup/confine_view.hpp"

namespace {

constexpr int kCannotRun = 126;
constexpr int kReportFd = 3;

// The null devices and the command's own terminal.
void add_devices(std::vector<std::string>& writable) {
    for (const char* device : core::landlock::kShellDevices) writable.emplace_back(device);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (const char* terminal = ::ttyname(fd)) writable.emplace_back(terminal);
}

int refuse(std::string_view why) {
    std::cerr << "vestrel-confine: " << why << "; the command did not run\n";
    return kCannotRun;
}

sigset_t ending_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, signal);
    return set;
}

// In the child: the program's own Landlock domain, nothing but the standard
// streams, the signals as the helper found them, then the program.
[[noreturn]] void start_program(char** argv, const std::vector<std::string>& writable, const sigset_t& old_mask) {
    if (auto confined = core::landlock::restrict_self(writable); !confined) ::_exit(refuse(confined.error()));
    ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    ::close_range(kReportFd, ~0U, 0);
    ::execv(argv[0], argv);
    ::_exit(refuse(std::string("cannot execute ") + argv[0] + ": " + std::strerror(errno)));
}

// Exits as the program ended: with its code, or by its signal (without a core file).
[[noreturn]] void exit_like(int status) {
    if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
    const int signal = WTERMSIG(status);
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

void count_refused(core::BoundaryReport& report, confine::RefusedCall call) {
    if (call == confine::RefusedCall::Socket) ++report.unix_sockets_refused;
    if (call == confine::RefusedCall::LookupProbe) ++report.lookup_probes_refused;
}

// Serves the program until it ended (or an ending signal came), then ends the rest.
int supervise(pid_t program, int listener, int signals, confine::Descendants& descendants) {
    core::BoundaryReport report;
    std::optional<int> program_status;
    bool ending = false;
    while (!program_status && !ending) {
        pollfd fds[2] = {{signals, POLLIN, 0}, {listener, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents & POLLIN) count_refused(report, confine::answer_socket_call(listener));
        if (!(fds[0].revents & POLLIN)) continue;
        signalfd_siginfo info{};
        if (::read(signals, &info, sizeof info) != sizeof info) continue;
        if (info.ssi_signo != SIGCHLD) {
            ending = true;
            break;
        }
        int status = 0;
        pid_t got;
        // Orphans that ended by themselves are reaped on the way.
        while ((got = ::waitpid(-1, &status, WNOHANG)) > 0)
            if (got == program) program_status = status;
    }
    if (ending) ::kill(program, SIGKILL);
    report.survivors_ended += descendants.end_all(program, program_status, signals);
    // Not reaped only when an ending signal cut the clean-up short.
    if (!program_status) program_status = SIGKILL;
    if (::fcntl(kReportFd, F_GETFD) >= 0) {
        const auto text = core::format_boundary_report(report);
        (void)!::write(kReportFd, text.data(), text.size());
    }
    return *program_status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--protocol") {
        std::cout << core::confine_protocol() << '\n';
        return 0;
    }
    // Started from an open file, it is named after that file's descriptor; and
    // whatever the starter left open beyond the report (that file) is not needed.
    ::prctl(PR_SET_NAME, "vestrel-confine", 0, 0, 0);
    ::close_range(kReportFd + 1, ~0U, 0);
    if (argc == 2 && std::string_view(argv[1]) == "--check-read-only-view") {
        auto entered = confine::enter_read_only_view({}, {});
        if (!entered) std::cout << entered.error() << '\n';
        return entered ? 0 : 1;
    }
    std::vector<std::string> writable;
    std::vector<std::string> hidden;
    bool read_only_view = false;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--") break;
        if (word == "--read-only-view") {
            read_only_view = true;
            continue;
        }
        if ((word != "--write" && word != "--hide") || i + 1 >= argc)
            return refuse("usage: [--read-only-view [--hide PLACE]...] --write FOLDER... -- PROGRAM ARGS...");
        (word == "--write" ? writable : hidden).emplace_back(argv[++i]);
    }
    if (i + 1 >= argc) return refuse("no program given");
    if (core::landlock::abi_version() == 0) return refuse("the kernel offers no Landlock");
    // Before any Landlock domain, which may not mount; the devices stay as they are.
    if (!hidden.empty() && !read_only_view) return refuse("--hide needs --read-only-view");
    if (read_only_view)
        if (auto entered = confine::enter_read_only_view(writable, hidden); !entered)
            return refuse(entered.error());
    add_devices(writable);

    auto listener = confine::install_socket_filter();
    if (!listener) return refuse(listener.error());
    auto descendants = confine::Descendants::hold();
    if (!descendants) return refuse(descendants.error());
    const sigset_t ending = ending_signals();
    sigset_t old_mask;
    ::sigprocmask(SIG_BLOCK, &ending, &old_mask);
    const int signals = ::signalfd(-1, &ending, SFD_CLOEXEC);
    if (signals < 0) return refuse(std::string("cannot watch signals: ") + std::strerror(errno));

    const pid_t program = ::fork();
    if (program < 0) return refuse(std::string("cannot start the program: ") + std::strerror(errno));
    if (program == 0) start_program(argv + i + 1, writable, old_mask);

    // Only the helper's parent may read or trace it, and a report nobody reads is dropped.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    ::signal(SIGPIPE, SIG_IGN);
    exit_like(supervise(program, listener->get(), signals, *descendants));
}
