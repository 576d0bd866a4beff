#pragma once
// Puts the engine's run globals (agent mode's included) back to their initial
// values, for tests that read or write them. The run slot must be free (its leases give it back).
//
//   void SetUp() override { test_support::reset_run_state(); }

namespace test_support {

void reset_run_state();

}  // namespace test_support
