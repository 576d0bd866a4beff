/*
 * Implements the real clock and the process-wide clock pointer. clock() dereferences whatever
 * set_clock last stored. Because set_clock maps nullptr to a static SystemClock, clock() never
 * sees null.
 */
#include "core/clock.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace core {

std::chrono::system_clock::time_point SystemClock::now() { return std::chrono::system_clock::now(); }

std::chrono::steady_clock::time_point SystemClock::steady_now() { return std::chrono::steady_clock::now(); }

bool SystemClock::sleep_for(Duration d, std::stop_token stop) {
    // A token that can never be stopped needs no wakeup, so a plain sleep serves and always
    // reports the full duration.
    if (!stop.stop_possible()) {
        std::this_thread::sleep_for(d);
        return true;
    }
    // The interruptible wait registers a stop callback that notifies `woken`.
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    // The predicate is always false, so the wait ends only when d passes or stop is requested,
    // never on a spurious wakeup.
    woken.wait_for(lock, stop, d, [] { return false; });
    return !stop.stop_requested();
}

namespace {
SystemClock system_clock_instance;
std::atomic<Clock*> current_clock{&system_clock_instance};
}  // namespace

Clock& clock() { return *current_clock.load(); }

void set_clock(Clock* c) { current_clock.store(c ? c : &system_clock_instance); }

}  // namespace core
