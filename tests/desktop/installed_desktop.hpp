/*
 * Gives desktop tests two ways to build a SimulatedDesktop, from a fixture file in the desktop
 * suite's fixtures folder or from JSON text, and a gtest printer for ActionOutcome. When loading
 * fails, the error is reported as a non-fatal test failure and an empty SimulatedDesktop is
 * returned instead. The test then goes on, and its later expectations fail against the empty
 * desktop rather than working on a null pointer.
 */
#pragma once
// Test helpers: simulated desktops loaded from a fixture file of this folder or
// from text, for test_support::ScopedDesktop.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/desktop/simulated/simulated_desktop.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/action_outcome.hpp"

#include "support/test_paths.hpp"

namespace window_details_collector::macos::macos_action_detector_engine {
// gtest finds this PrintTo by argument-dependent lookup only because it sits in ActionOutcome's
// own namespace; a failed comparison then shows the message, the success flag and any secure-field
// mark.
inline void PrintTo(const ActionOutcome& outcome, std::ostream* os) {
    *os << "{\"" << outcome.message << "\", " << (outcome.success ? "true" : "false")
        << (outcome.secure_field ? ", secure field" : "") << "}";
}
}  // namespace window_details_collector::macos::macos_action_detector_engine

namespace desktop_test {

inline std::unique_ptr<platform::desktop::SimulatedDesktop> fixture(const std::string& name) {
    auto loaded = platform::desktop::SimulatedDesktop::from_file((test_support::suite_dir("desktop") / "fixtures" / name).string());
    if (!loaded) ADD_FAILURE() << loaded.error();
    return loaded ? std::move(*loaded) : std::make_unique<platform::desktop::SimulatedDesktop>();
}

inline std::unique_ptr<platform::desktop::SimulatedDesktop> from_json(const std::string& text) {
    auto loaded = platform::desktop::SimulatedDesktop::from_json_text(text);
    if (!loaded) ADD_FAILURE() << loaded.error();
    return loaded ? std::move(*loaded) : std::make_unique<platform::desktop::SimulatedDesktop>();
}

}  // namespace desktop_test
