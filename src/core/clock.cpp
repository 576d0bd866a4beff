#include "core/clock.hpp"

#include <algorithm>
#include <thread>

namespace core {

std::chrono::steady_clock::time_point SystemClock::steady_now() {
    return std::chrono::steady_clock::now();
}

bool SystemClock::sleep_for(Duration d, const std::atomic<bool>* stop) {
    // Short slices keep a stop request noticed within a few milliseconds.
    constexpr auto slice = std::chrono::milliseconds(10);
    auto deadline = std::chrono::steady_clock::now() + d;
    while (true) {
        if (stop && stop->load()) return false;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(slice, deadline - now));
    }
}

std::chrono::steady_clock::time_point VirtualClock::steady_now() {
    std::lock_guard lock(mutex_);
    return now_;
}

bool VirtualClock::sleep_for(Duration d, const std::atomic<bool>* stop) {
    if (stop && stop->load()) return false;
    std::lock_guard lock(mutex_);
    now_ += d;
    slept_ += d;
    return true;
}

void VirtualClock::advance(std::chrono::nanoseconds d) {
    std::lock_guard lock(mutex_);
    now_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(d);
}

std::chrono::nanoseconds VirtualClock::total_slept() const {
    std::lock_guard lock(mutex_);
    return slept_;
}

namespace {
SystemClock system_clock_instance;
std::atomic<Clock*> current_clock{&system_clock_instance};
}  // namespace

Clock& clock() { return *current_clock.load(); }

void set_clock(Clock* c) { current_clock.store(c ? c : &system_clock_instance); }

}  // namespace core
