#include "startup/confine_descendants.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/landlock.hpp"

namespace confine {
namespace {

// How long a round waits for a killed process to be reported.
constexpr int kRoundMillis = 100;

// The parent of a process, from /proc/PID/stat ("pid (name) state ppid ...";
// the name may hold blanks and parentheses), or -1.
pid_t parent_of(int proc, const char* pid) {
    const core::UniqueFd stat(::openat(proc, (std::string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC));
    if (!stat) return -1;
    char text[512];
    const ssize_t got = ::read(stat.get(), text, sizeof text - 1);
    if (got <= 0) return -1;
    text[got] = '\0';
    const char* name_end = std::strrchr(text, ')');
    if (!name_end || name_end + 4 >= text + got) return -1;
    return static_cast<pid_t>(std::strtol(name_end + 4, nullptr, 10));
}

// Kills this process's own children, found in /proc.
void kill_own_children(int proc) {
    const int listing = ::dup(proc);  // closedir closes what it was given
    DIR* folder = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!folder) return;
    ::rewinddir(folder);
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
        if (parent_of(proc, entry->d_name) == self) ::kill(std::atoi(entry->d_name), SIGKILL);
    }
    ::closedir(folder);
}

// Waits up to one round for a child's end or an ending signal; true for the latter.
bool ending_signal_came(int signals) {
    pollfd ready{signals, POLLIN, 0};
    if (::poll(&ready, 1, kRoundMillis) <= 0) return false;
    signalfd_siginfo info{};
    return ::read(signals, &info, sizeof info) == sizeof info && info.ssi_signo != SIGCHLD;
}

}  // namespace

core::Result<Descendants> Descendants::hold() {
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) return core::fail("cannot become a subreaper");
    if (core::landlock::abi_version() >= core::landlock::kSignalScopeAbi) {
        TRY_VOID(core::landlock::scope_signals());
        return Descendants(core::UniqueFd());
    }
    core::UniqueFd proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!proc) return core::fail(std::string("cannot open /proc: ") + std::strerror(errno));
    return Descendants(std::move(proc));
}

void Descendants::kill_round() const {
    // In a scope of its own, every process this one can signal is a descendant.
    if (!proc_) ::kill(-1, SIGKILL);
    else kill_own_children(proc_.get());
}

int Descendants::end_all(pid_t program, std::optional<int>& program_status, int signals) {
    int reaped = 0;
    bool last_round = false;
    while (true) {
        int status = 0;
        pid_t got;
        while ((got = ::waitpid(-1, &status, WNOHANG)) > 0) {
            if (got == program) program_status = status;
            else ++reaped;
        }
        if (got < 0 && errno == ECHILD) return reaped;
        kill_round();
        if (last_round) return reaped;
        last_round = ending_signal_came(signals);
    }
}

}  // namespace confine
