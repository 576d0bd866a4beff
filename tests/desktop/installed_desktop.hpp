#pragma once
// Test helpers: a simulated desktop installed as the process-wide desktop for
// the life of one test, loaded from a fixture file of this folder or from text.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/random.hpp"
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

class InstalledDesktop {
public:
    explicit InstalledDesktop(std::unique_ptr<platform::desktop::SimulatedDesktop> desktop)
        : desktop_(std::move(desktop)) {
        platform::desktop::set_current(desktop_.get());
    }
    ~InstalledDesktop() { platform::desktop::set_current(nullptr); }
    InstalledDesktop(const InstalledDesktop&) = delete;
    InstalledDesktop& operator=(const InstalledDesktop&) = delete;

    platform::desktop::SimulatedDesktop& operator*() { return *desktop_; }
    platform::desktop::SimulatedDesktop* operator->() { return desktop_.get(); }

private:
    std::unique_ptr<platform::desktop::SimulatedDesktop> desktop_;
};

// A random source that always draws the same number (modulo the bound).
class FixedRandom final : public core::Random {
public:
    explicit FixedRandom(std::uint64_t value) : value_(value) { core::set_random(this); }
    ~FixedRandom() override { core::set_random(nullptr); }
    std::uint64_t below(std::uint64_t bound) override { return bound ? value_ % bound : 0; }

private:
    std::uint64_t value_;
};

}  // namespace desktop_test
