/*
 * Implements a core::Clock whose monotonic and wall times move only through advance, an
 * auto-advancing sleep or the per-read step, with one mutex guarding all state. A normal sleep
 * counts itself and signals sleeper_arrived_ for wait_for_sleepers and wait_for_sleeps_begun. It
 * then waits on moved_ until elapsed_ reaches its deadline, its stop token fires, or ten real
 * seconds pass. move_locked is the one place where both times move and sleepers are woken.
 * ScopedManualClock installs its clock through core::set_clock and clears it again on destruction.
 */
#include "support/manual_clock.hpp"

#include <gtest/gtest.h>

namespace test_support {
namespace {

// Real time a sleeper waits for an advance before it gives up and fails the test.
constexpr std::chrono::seconds kUnadvancedLimit{10};

}  // namespace

ManualClock::ManualClock() : ManualClock(Options{}) {}

ManualClock::ManualClock(Options options) : options_(options), wall_(std::chrono::system_clock::now()) {}

std::chrono::system_clock::time_point ManualClock::now() {
    std::lock_guard lock(mutex_);
    return wall_;
}

std::chrono::steady_clock::time_point ManualClock::steady_now() {
    std::lock_guard lock(mutex_);
    // The step is taken before the read, so with step_per_read of 1 ms the third read returns 3 ms
    // after creation.
    if (options_.step_per_read.count() != 0) move_locked(options_.step_per_read);
    return std::chrono::steady_clock::time_point{} +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(elapsed_);
}

bool ManualClock::sleep_for(Duration d, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (stop.stop_requested()) return false;
    // The deadline is measured in test time, not real time.
    const auto deadline = elapsed_ + d;
    if (options_.auto_advance) {
        // A zero or negative d leaves the time where it is instead of moving it backwards.
        if (deadline > elapsed_) move_locked(deadline - elapsed_);
        return true;
    }
    ++sleepers_;
    ++sleeps_begun_;
    sleeper_arrived_.notify_all();
    // The wait also ends when the stop token fires or kUnadvancedLimit of real time passes.
    // Through the predicate, spurious wakes and advances that fall short of the deadline go back
    // to waiting.
    bool reached = moved_.wait_for(lock, stop, kUnadvancedLimit, [&] { return elapsed_ >= deadline; });
    --sleepers_;
    // A wait ended by a stop request returns false without failing the test. Only a deadline that
    // is never reached without a stop adds a failure.
    if (!reached && !stop.stop_requested())
        ADD_FAILURE() << "A sleep of " << d.count() << " ms on the manual clock was never advanced";
    return reached;
}

void ManualClock::advance(std::chrono::nanoseconds d) {
    std::lock_guard lock(mutex_);
    move_locked(d);
}

void ManualClock::set_now(std::chrono::system_clock::time_point wall) {
    std::lock_guard lock(mutex_);
    wall_ = wall;
}

std::chrono::nanoseconds ManualClock::elapsed() const {
    std::lock_guard lock(mutex_);
    return elapsed_;
}

bool ManualClock::wait_for_sleepers(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return sleeper_arrived_.wait_for(lock, limit, [&] { return sleepers_ >= count; });
}

bool ManualClock::wait_for_sleeps_begun(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return sleeper_arrived_.wait_for(lock, limit, [&] { return sleeps_begun_ >= count; });
}

void ManualClock::move_locked(std::chrono::nanoseconds d) {
    elapsed_ += d;
    // The wall time moves by the same amount, cast to the system clock's resolution.
    wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(d);
    moved_.notify_all();
}

ScopedManualClock::ScopedManualClock() : ScopedManualClock(ManualClock::Options{}) {}

ScopedManualClock::ScopedManualClock(ManualClock::Options options) : clock_(options) {
    core::set_clock(&clock_);
}

// Clears the process-wide clock when the object is destroyed.
ScopedManualClock::~ScopedManualClock() { core::set_clock(nullptr); }

}  // namespace test_support
