#pragma once
// The keeper of a started child (core/child_process.hpp): a process of its own
// that starts the child and stays its parent until the child has ended, so that
// nothing this process starts outlives it by accident. This process and the
// keeper are tied by the child's channel, whose end the keeper watches: when
// this process ends, however it ends (SIGKILL included) and whichever of its
// threads started the child, the channel ends with it. A child that still runs
// in the foreground then ends with its whole group as a stop ends it; one
// handed to the background runs on unowned, and the keeper ends it at its time
// limit. While this process lives it alone decides when the child ends: the
// keeper only reports the end, and holds the ended child unreaped until this
// process has taken it, so the child's id names its group for as long as this
// process may signal it.
//
// Keepers are forked from one process of their own, the host, itself forked
// from this process once (and again should it have gone): a fork of this
// process for each child would make this process copy every page it writes
// while the child runs, and a host forked while this process is small forks
// keepers fast. The host and the keepers leave this
// process's process group, ignore the terminal's signals and SIGTERM, hold
// nothing of this process open but the child's own descriptors, cannot be read
// or traced by other processes of the user, and run only async-signal-safe code.
//
//   auto kept = TRY(start_kept(launch));   // the child has executed its program
//   ... poll(kept.channel) turns readable once the child ended ...
//   auto status = take_end(kept);           // lets the keeper go

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace core::process {

// How the child and what it started are ended when this process has gone while
// the child runs in the foreground (as a stop ends them), and when a background
// child reaches its time limit after that.
enum class Ending {
    // SIGTERM to its group, SIGKILL after kGroupStopGrace (at a time limit, SIGKILL at once).
    Group,
    // SIGTERM to the child alone, which ends everything it started (the
    // confinement helper); after kChildStopGrace its group is ended as above.
    ThroughChild,
};

// A group sent SIGTERM to end it gets this long before SIGKILL follows.
inline constexpr std::chrono::milliseconds kGroupStopGrace{500};
// A child that ends what it started on SIGTERM gets this long to do so.
inline constexpr std::chrono::seconds kChildStopGrace{2};

// A background child: it runs on unowned when this process ends, and is then
// ended at its time limit, when it has one (counted from when it was handed
// over: its start, for one started so).
struct RunsOn {
    std::optional<std::chrono::milliseconds> limit;
};

// How a kept child ends without its owner.
struct Keeping {
    Ending ending = Ending::Group;
    std::optional<RunsOn> runs_on;  // started in the background
};

// What the keeper starts. The descriptors are this process's; the child gets
// copies.
struct Launch {
    std::string program;  // executed as named (no search)
    std::vector<std::string> argv;
    std::vector<std::string> environment;
    std::optional<std::string> working_dir;  // none: ours; a relative one starts from ours
    int stdin_fd = -1;                       // none: /dev/null
    int stdout_fd = -1;                      // none: the terminal below
    int stderr_fd = -1;
    // Opened as standard output and error after the child became a session
    // leader, so it becomes the child's controlling terminal.
    std::optional<std::string> terminal_path;
    int report_fd = -1;      // given to the child as descriptor 3
    int executable_fd = -1;  // given to the child as the next descriptor (`program` names it)
    // Once the child ended, the rest of its group is killed before the end is reported.
    bool end_group_at_exit = false;
    Keeping keeping;
};

struct Kept {
    pid_t child = -1;  // the leader of its own session and process group
    UniqueFd channel;  // readable once the child ended (or its keeper is gone)
};

// Forks the keepers' host now, while this process is small and has one
// thread: a program calls it first thing. Without it the host is forked at
// the first start.
void prepare_keepers();

// Returns once the child executed its program. Fails with the system error of
// the step that failed ("No such file or directory").
Result<Kept> start_kept(const Launch& launch);

// Hands the child to the background, from now on.
void let_run_on(const Kept& kept, RunsOn how);

// The child's raw wait status, once the channel turned readable; lets the
// keeper go. Fails when the keeper ended before the child.
Result<int> take_end(const Kept& kept);

}  // namespace core::process
