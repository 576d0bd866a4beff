#pragma once
// The life of one child's keeper (core/child_keeper.hpp), in a process of its
// own: it starts the child, tells the owner on the child's channel, watches the
// channel and the child, ends the child once the owner is gone (as a stop ends
// it, or at its time limit in the background), tells the owner the child's end
// and waits for the owner to take it before the child is reaped. Everything
// here is async-signal-safe: these processes are forks of a process whose other
// threads may hold any lock.

#include <sys/types.h>

#include <cstddef>

#include "core/child_keeper.hpp"

namespace core::process {

// The records on a child's channel.
struct StartRecord {  // keeper to owner, once the child executed its program or failed to
    pid_t child;
    int error;
};
struct EndRecord {  // keeper to owner, once the child ended
    int status;
};
struct RunOnRecord {     // owner to keeper: the child runs on unowned from now
    long long limit_ms;  // -1: without a time limit
};

// A launch as a keeper holds it: its texts in memory of its own, its
// descriptors its own (core/child_keeper.hpp says what each is).
struct KeeperLaunch {
    const char* program = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    const char* working_dir = nullptr;
    const char* terminal_path = nullptr;
    int stdin_fd = -1;
    int stdout_fd = -1;
    int stderr_fd = -1;
    int report_fd = -1;
    int executable_fd = -1;
    Ending ending = Ending::Group;
    bool end_group_at_exit = false;
    bool runs_on = false;
    long long limit_ms = -1;  // the background time limit; -1: none
};

// Makes a process just forked from the owner one that keeps children: the
// terminal's signals, SIGTERM and the end of a pipe ignored, nothing blocked,
// a process group of its own (a kill of the owner's group, or a key at its
// terminal, does not reach it), its own name, and no other process of the
// user may read or trace it.
void settle_as_keeper();

// Moves the descriptors `kept` points at above those a child is given, closes
// every other one, and puts /dev/null on the standard streams: nothing of the
// owner's stays open. Negative ones are left out.
bool hold_only(int* const* kept, std::size_t count);

// Starts the launch's child and keeps it; `channel` is the keeper's end of the
// child's channel.
[[noreturn]] void keep(KeeperLaunch launch, int channel);

}  // namespace core::process
