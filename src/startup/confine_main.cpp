// vestrel-confine: starts a terminal command held to the folders it may change.
//
//   vestrel-confine --write /home/me/Vestrel --write /tmp/vestrel-command-x1 -- /bin/bash -c TEXT
//
// It confines itself (core/landlock.hpp) to writing beneath the named folders
// and on the devices a shell needs, then executes the program in its own place,
// so the program and all it starts inherit the confinement. When it cannot
// confine itself it runs nothing and exits with 126.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/landlock.hpp"

namespace {

constexpr int kCannotRun = 126;

// The null devices and the command's own terminal.
void add_devices(std::vector<std::string>& writable) {
    for (const char* device : {"/dev/null", "/dev/zero", "/dev/full", "/dev/tty"}) writable.emplace_back(device);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (const char* terminal = ::ttyname(fd)) writable.emplace_back(terminal);
}

int refuse(std::string_view why) {
    std::cerr << "vestrel-confine: " << why << "; the command did not run\n";
    return kCannotRun;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> writable;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--") break;
        if (word != "--write" || i + 1 >= argc) return refuse("usage: --write FOLDER... -- PROGRAM ARGS...");
        writable.emplace_back(argv[++i]);
    }
    if (i + 1 >= argc) return refuse("no program given");
    add_devices(writable);
    if (auto confined = core::landlock::restrict_self(writable); !confined) return refuse(confined.error());
    ::execv(argv[i + 1], argv + i + 1);
    return refuse(std::string("cannot execute ") + argv[i + 1] + ": " + std::strerror(errno));
}
