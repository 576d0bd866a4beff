#pragma once
// Test helpers: simulated desktops loaded from a fixture file of this folder or
// from text, for test_support::ScopedDesktop.

#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/clock.hpp"
#include "platform/desktop/simulated/simulated_desktop.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/action_outcome.hpp"

namespace window_details_collector::macos::macos_action_detector_engine {
inline void PrintTo(const ActionOutcome& outcome, std::ostream* os) {
    *os << "{\"" << outcome.message << "\", " << (outcome.success ? "true" : "false") << "}";
}
}  // namespace window_details_collector::macos::macos_action_detector_engine

namespace desktop_test {

inline std::unique_ptr<platform::desktop::SimulatedDesktop> fixture(const std::string& name) {
    auto loaded = platform::desktop::SimulatedDesktop::from_file(std::string(VESTREL_TEST_DATA_DIR) + "/fixtures/" + name);
    if (!loaded) ADD_FAILURE() << loaded.error();
    return loaded ? std::move(*loaded) : std::make_unique<platform::desktop::SimulatedDesktop>();
}

inline std::unique_ptr<platform::desktop::SimulatedDesktop> from_json(const std::string& text) {
    auto loaded = platform::desktop::SimulatedDesktop::from_json_text(text);
    if (!loaded) ADD_FAILURE() << loaded.error();
    return loaded ? std::move(*loaded) : std::make_unique<platform::desktop::SimulatedDesktop>();
}

// A virtual clock installed for the life of one test.
class InstalledClock {
public:
    InstalledClock() { core::set_clock(&clock_); }
    ~InstalledClock() { core::set_clock(nullptr); }
    core::VirtualClock& operator*() { return clock_; }
    core::VirtualClock* operator->() { return &clock_; }

private:
    core::VirtualClock clock_;
};

// A clock that moves forward by a fixed step every time it is read, so that a
// walk runs out of time after a known number of elements.
class TickingClock final : public core::Clock {
public:
    explicit TickingClock(std::chrono::nanoseconds step) : step_(step) { core::set_clock(this); }
    ~TickingClock() override { core::set_clock(nullptr); }
    std::chrono::steady_clock::time_point steady_now() override { return now_ += step_; }
    bool sleep_for(Duration d, const std::atomic<bool>* = nullptr) override {
        now_ += d;
        return true;
    }

private:
    std::chrono::nanoseconds step_;
    std::chrono::steady_clock::time_point now_{};
};

}  // namespace desktop_test
