#pragma once
// One run at a time. A run entry point takes the slot before it resets any run
// state and gives it back, with the run's outcome, once the run's bookkeeping and
// last events are done. While it is held a run counts as running, and
// stop_execution stops exactly the run that holds it: a start can neither clear
// a stop under a loop that has not exited nor be hit by a stop sent while idle.
// A run shown playing always ends on screen: the first start path to show it
// announces its closing events, and the give-back sends them before the slot
// is free, on every path.
//
//   auto lease = TRY(RUN_SLOT().take());       // kRunInProgressText while a run is on
//   emit "playback_status" playing; lease.announce({.events = &events, .set = ClosingSet::Play});
//   RunContext run{..., .stop = lease.stop_token()};
//   auto outcome = run_the_loop(run);
//   ... bookkeeping, "automation_stopped" ...
//   std::move(lease).give_back(outcome);       // the closing events, then the slot free
//
//   if (RUN_SLOT().wait_until_free(30s)) auto last = RUN_SLOT().last_finished();
//
// A caller that hands over a call which may start runs, and must be able to
// stop whatever that call starts, keeps a LaterRunsStop from before the hand-over:
//
//   LaterRunsStop of_the_call(RUN_SLOT());
//   dispatch(call);                 // may take the slot now, later or never
//   ... of_the_call.stop();         // stops the call's run, admitted yet or not

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string_view>

#include "core/result.hpp"
#include "engine/automation_agent_engine/closing_events.hpp"

namespace engine::automation_agent_engine {

// The refusal of a start while another run holds the slot.
inline constexpr std::string_view kRunInProgressText = "Another automation is already running";
// The outcome recorded for a lease dropped without give_back.
inline constexpr std::string_view kNoOutcomeText = "The run ended without reporting an outcome";

// A run that gave the slot back.
struct FinishedRun {
    std::uint64_t number = 0;  // 1 for the first run the slot admitted
    core::Result<void> outcome;
};

class RunSlot;
class LaterRunsStop;

// The held slot, given back exactly once: by give_back, or by the destructor
// with kNoOutcomeText so that a forgotten path cannot block every later run.
class RunLease {
public:
    RunLease(RunLease&& other) noexcept;
    RunLease& operator=(RunLease&&) = delete;
    ~RunLease();

    // The run's number among the runs the slot admitted.
    std::uint64_t number() const { return number_; }
    // For the run context: stopped by stop_execution while this lease holds the slot.
    std::stop_token stop_token() const { return stop_; }
    // Records the closing events owed once the run has been shown playing; the
    // first announcement counts, later ones (the engine's, under a command that
    // announced first) change nothing.
    void announce(const ClosingEvents& closing) const;
    void give_back(core::Result<void> outcome) &&;
    // For a run that a stop ended before it had a run row (a follow-up stopped
    // while it was planned): no error, and the closing events of a stop.
    void give_back_stopped() &&;

private:
    friend class RunSlot;
    RunLease(RunSlot& slot, std::uint64_t number, std::stop_token stop);

    RunSlot* slot_;
    std::uint64_t number_;
    std::stop_token stop_;
};

class RunSlot {
public:
    // Admits a run with a fresh stop source and clears SHOULD_STOP_EXECUTION
    // (both stopped instead while a stopped LaterRunsStop lives); while the
    // slot is held it fails with kRunInProgressText and changes nothing.
    core::Result<RunLease> take();
    // True from take to give_back.
    bool held() const;
    // The number of the run holding the slot; none while it is free.
    std::optional<std::uint64_t> holder() const;
    // How many runs take admitted.
    std::uint64_t admitted() const;
    // Sets SHOULD_STOP_EXECUTION and stops the run holding the slot, if any.
    void stop();
    // Waits up to `limit` for the slot to be free; false when it is still held.
    bool wait_until_free(std::chrono::milliseconds limit) const;
    // The last run that gave the slot back; none before the first.
    std::optional<FinishedRun> last_finished() const;

private:
    friend class RunLease;
    friend class LaterRunsStop;
    void announce(std::uint64_t number, const ClosingEvents& closing);
    void give_back(std::uint64_t number, core::Result<void> outcome, RunEnd end);
    // Stops the run holding the slot when it was admitted after run `after`,
    // and every run admitted from now on, until end_stopping_admissions.
    void stop_runs_after(std::uint64_t after);
    void end_stopping_admissions();

    // Taken alone: stop callbacks (which wake sleeps and transfers) run after it is released.
    mutable std::mutex mutex_;
    mutable std::condition_variable freed_;
    bool held_ = false;
    std::uint64_t admitted_ = 0;
    std::stop_source source_{std::nostopstate};
    std::optional<FinishedRun> last_;
    std::optional<ClosingEvents> announced_;  // of the run holding the slot
    int stopping_admissions_ = 0;             // stopped LaterRunsStop objects still alive
};

// The stop of the runs admitted after its creation, for a caller that hands a
// call over and must stop whatever the call starts, however the stop falls
// against the admission: stop() stops the run holding the slot if the slot
// admitted it after this object was made, and every run admitted later, from
// its admission, for as long as this object lives. A run admitted before it is
// never reached: a stop belongs to the run it was meant for.
class LaterRunsStop {
public:
    explicit LaterRunsStop(RunSlot& slot);
    ~LaterRunsStop();
    LaterRunsStop(const LaterRunsStop&) = delete;
    LaterRunsStop& operator=(const LaterRunsStop&) = delete;

    // From any thread; a second call changes nothing.
    void stop();
    // Whether the slot admitted a run since this object was made.
    bool admitted_any() const;
    // Whether such a run holds the slot now.
    bool holds_slot() const;

private:
    RunSlot& slot_;
    const std::uint64_t after_;
    std::atomic<bool> stopped_{false};
};

// The process-wide slot.
RunSlot& RUN_SLOT();

// Runs `body(lease)` under a lease of RUN_SLOT and gives the slot back with its
// outcome; while another run holds the slot, fails with kRunInProgressText.
template <class Body>
core::Result<void> run_in_slot(Body&& body) {
    auto lease = RUN_SLOT().take();
    if (!lease) return core::fail(lease.error());
    core::Result<void> outcome = std::forward<Body>(body)(*lease);
    std::move(*lease).give_back(outcome);
    return outcome;
}

}  // namespace engine::automation_agent_engine
