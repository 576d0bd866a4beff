#pragma once
// Installs a virtual clock as the process-wide clock for the life of the object,
// so code under test that sleeps through core::clock() returns at once.
//
//   test_support::ScopedVirtualClock clock;
//   ... code under test sleeps 2 s ...
//   EXPECT_EQ(clock->total_slept(), 2s);

#include "core/clock.hpp"

namespace test_support {

class ScopedVirtualClock {
public:
    ScopedVirtualClock() { core::set_clock(&clock_); }
    ~ScopedVirtualClock() { core::set_clock(nullptr); }
    ScopedVirtualClock(const ScopedVirtualClock&) = delete;
    ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;

    core::VirtualClock& get() { return clock_; }
    core::VirtualClock* operator->() { return &clock_; }

private:
    core::VirtualClock clock_;
};

}  // namespace test_support
