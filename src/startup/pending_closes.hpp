#pragma once
// Closing writes of runs that failed (a full disk) are not left for this
// process's next run: they are retried on a timer while any are pending and,
// for a bounded time, at the exit. Otherwise the row would say "running" for a
// run that has ended, and the next start would call it "interrupted".

#include <chrono>
#include <memory>

#include "configuration/state.hpp"

namespace core {
class Runtime;
}

namespace startup {

inline constexpr std::chrono::seconds kCloseRetryInterval{5};
// How long the exit goes on trying, and how often.
inline constexpr std::chrono::seconds kExitWaitForCloses{3};
inline constexpr std::chrono::milliseconds kExitCloseRetryStep{250};

// From now on each failed closing write sets a timer on `runtime` that retries
// the pending closes every `interval` until none is left.
void retry_pending_closes_on_a_timer(std::shared_ptr<const configuration::state::ServiceAccess> store,
                                     core::Runtime& runtime,
                                     std::chrono::milliseconds interval = kCloseRetryInterval);

// Retries the pending closes until none is left or `limit` has passed (on
// core::clock()); true when none is left.
bool write_pending_closes_before_exit(const configuration::state::ServiceAccess& store,
                                      std::chrono::milliseconds limit = kExitWaitForCloses);

}  // namespace startup
