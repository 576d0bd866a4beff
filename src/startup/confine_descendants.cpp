#include "startup/confine_descendants.hpp"

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace confine {
namespace {

// The parent of a process, from /proc/PID/stat ("pid (name) state ppid ...";
// the name may hold blanks and parentheses), or -1.
pid_t parent_of(const char* pid) {
    std::ifstream stat(std::string("/proc/") + pid + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto name_end = text.rfind(')');
    if (name_end == std::string::npos || name_end + 4 >= text.size()) return -1;
    return static_cast<pid_t>(std::strtol(text.c_str() + name_end + 4, nullptr, 10));
}

std::vector<pid_t> own_children() {
    std::vector<pid_t> children;
    DIR* proc = ::opendir("/proc");
    if (!proc) return children;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
        if (parent_of(entry->d_name) == self) children.push_back(static_cast<pid_t>(std::atoi(entry->d_name)));
    }
    ::closedir(proc);
    return children;
}

}  // namespace

bool become_subreaper() { return ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0; }

int end_descendants() {
    int reaped = 0;
    while (true) {
        int status = 0;
        pid_t got;
        while ((got = ::waitpid(-1, &status, WNOHANG)) > 0) ++reaped;
        if (got < 0 && errno == ECHILD) return reaped;
        if (got < 0 && errno == EINTR) continue;
        for (pid_t child : own_children()) ::kill(child, SIGKILL);
        got = ::waitpid(-1, &status, 0);
        if (got > 0) ++reaped;
        else if (errno == ECHILD) return reaped;
    }
}

}  // namespace confine
