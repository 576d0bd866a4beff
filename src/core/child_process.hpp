#pragma once
// A started child process: spawned from an argument vector as the leader of a
// session and process group of its own, standard input /dev/null (or a pipe),
// its output on pipes or on a pseudo-terminal, and no other descriptor of ours
// (besides a report pipe when asked for). Signals reach the whole group or the
// child alone, and only while the child is not reaped, so a recycled process
// id is never hit. A child may be kept by a process of its own
// (core/child_keeper.hpp), so that it never outlives this process by accident.
//
//   auto child = TRY(Child::spawn({"/bin/bash", "-c", text}, {.output = OutputMode::Terminal}));
//   UniqueFd out = child->take_stdout();      // the terminal's master side
//   child->on_exit([](core::Result<ExitStatus> end) { ... });  // runs on the runtime

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/child_keeper.hpp"
#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace core::process {

using core::UniqueFd;

struct ExitStatus {
    int raw = 0;                   // the status waitpid reported
    std::optional<int> exit_code;  // when the child exited normally
    std::optional<int> signal;     // when a signal ended it
};

enum class OutputMode {
    Pipes,     // standard output and standard error on two pipes
    Terminal,  // both on one pseudo-terminal, which becomes the child's controlling terminal
};

struct SpawnOptions {
    // Where the child starts; its PWD names this folder as written.
    std::optional<std::string> working_dir;
    // The child's whole environment as NAME=value entries; none inherits ours.
    std::optional<std::vector<std::string>> environment;
    OutputMode output = OutputMode::Pipes;
    // A pipe to the child's standard input instead of /dev/null.
    bool stdin_pipe = false;
    // A pipe whose writing end is the child's descriptor 3, for the child to
    // report on; the parent reads it through take_report().
    bool report_pipe = false;
    // An open file (O_PATH will do) to execute instead of looking argv[0] up:
    // the file that was checked runs, whatever its name leads to meanwhile.
    // The program finds it open on the descriptor after the report pipe's (or
    // after standard error) and may close it.
    std::optional<int> executable_fd;
    // Once the child ended, and before it is reaped, the rest of its process
    // group is killed: nothing it left running outlives it.
    bool end_group_at_exit = false;
    // Kept by a keeper of its own: when this process ends, however, while the
    // child runs in the foreground, the child ends with its group as the
    // keeping says; one in the background (started so, or handed over by
    // run_on_unowned) runs on.
    std::optional<Keeping> kept;
};

class Child : public std::enable_shared_from_this<Child> {
public:
    // Fails with the system error text ("No such file or directory") when the
    // program cannot be started.
    static Result<std::shared_ptr<Child>> spawn(const std::vector<std::string>& argv,
                                                const SpawnOptions& options);

    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }

    // The parent's ends, each handed out once: standard output (the terminal's
    // master side in Terminal mode), standard error (none in Terminal mode) and
    // standard input (with `stdin_pipe`).
    UniqueFd take_stdout();
    UniqueFd take_stderr();
    UniqueFd take_stdin();
    UniqueFd take_report();

    // Sends `signal` to the child's process group. Fails with "Process is not
    // running" once the child has been reaped, else with the system error.
    Result<void> signal_group(int signal);
    // The same for the child alone.
    Result<void> signal(int signal);

    // Blocks until the child ends (and reaps it), `limit` passes or `stop` fires;
    // none in the last two cases.
    std::optional<Result<ExitStatus>> wait(std::optional<std::chrono::milliseconds> limit,
                                           std::stop_token stop = {});

    // Calls `done` once on the process-wide runtime after the child ended and was
    // reaped (or with the error of a failed wait). The child stays alive until then.
    void on_exit(std::function<void(Result<ExitStatus>)> done);

    // A kept child goes to the background from now on: it runs on unowned when
    // this process ends. Until then this process alone decides when it ends.
    void run_on_unowned(RunsOn how);

private:
    Child() = default;
    // Starts the child with posix_spawn, as our own child.
    Result<void> start_directly(const Launch& launch);
    // Reaps the ended child once; later calls return the same status.
    Result<ExitStatus> reap();
    // Readable once the child ended.
    int exit_fd() const { return kept_ ? kept_->channel.get() : pidfd_.get(); }

    pid_t pid_ = -1;
    UniqueFd pidfd_;
    std::optional<Kept> kept_;  // the channel of its keeper, when it has one
    UniqueFd stdout_, stderr_, stdin_, report_;
    std::mutex mutex_;  // guards the reaped state against signals
    bool end_group_at_exit_ = false;
    std::optional<Result<ExitStatus>> reaped_;
};

}  // namespace core::process
