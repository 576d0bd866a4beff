#pragma once
// Puts the accessibility engine's process-wide state back to its start: no
// observed process, no detected, pending or last action, recording off, no
// automation id. Observers themselves die with the test's desktop.
//
//   void SetUp() override { test_support::reset_accessibility_state(); }

namespace test_support {

void reset_accessibility_state();

}  // namespace test_support
