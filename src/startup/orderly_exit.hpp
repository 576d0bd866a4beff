#pragma once
// Quitting while an automation runs (the tray's "Quit", SIGINT, SIGTERM, SIGHUP): the
// run is stopped as the stop button stops it and given a bounded time to close
// its rows before the exit goes on. A second request meanwhile ends the process
// at once; the next start then closes that run as interrupted.

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/shell/shell.hpp"

namespace startup {

// How long a quit waits for the run to end.
inline constexpr std::chrono::seconds kQuitWaitForRun{10};

// The exit requests of one process, waiting up to `wait_for_run` for a run.
// Idle → Stopping (the run was asked to stop) → Waited (the wait is over and
// the exit asked again) → Idle once that exit went on.
class QuitState {
public:
    explicit QuitState(std::chrono::milliseconds wait_for_run) : wait_for_run_(wait_for_run) {}
    ~QuitState();
    QuitState(const QuitState&) = delete;
    QuitState& operator=(const QuitState&) = delete;

    // For an exit request with `code`: true when the exit may go on now. False
    // when a run was asked to stop: the shell is asked to exit with `code` again
    // once the run has ended or the wait has passed, and that request goes on.
    bool on_exit_request(platform::shell::Shell& shell, int code);

private:
    enum class Phase { Idle, Stopping, Waited };
    std::chrono::milliseconds wait_for_run_;
    std::mutex mutex_;
    Phase phase_ = Phase::Idle;
    std::thread waiter_;
};

// The process's QuitState, waiting kQuitWaitForRun.
bool exit_may_proceed(platform::shell::Shell& shell, int code);

// Ends the process now with `code`: the lock file removed, the log flushed, no
// waiting for tasks still on the runtime.
[[noreturn]] void exit_now(int code);

}  // namespace startup
