#pragma once
// When a schedule is next due, in the machine's local time. A pure function of
// its arguments and the zone the process is set to, so the bots and the
// commands compute the same times as the scheduler.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/time.hpp"

namespace repository::schedule_repository {

// The first time strictly after `now` at hour:minute local time on a day the
// recurrence admits, as RFC 3339 local text with whole seconds
// ("2026-05-06T09:00:00+02:00"). Types: "daily"; "weekdays" (Monday to Friday);
// "weekly" on `days` (0 = Sunday ... 6 = Saturday). Days are calendar days, so
// the wall-clock time stays across daylight-saving changes; a time a change
// skips moves to the end of the gap, a time it repeats takes its first
// occurrence. None only for invalid input: hour outside 0-23, minute outside
// 0-59, an unknown type, weekly without a day from 0 to 6.
std::optional<std::string> compute_next_run(std::string_view recurrence_type,
                                            const std::optional<std::vector<std::int32_t>>& days,
                                            std::int32_t hour, std::int32_t minute, core::time::Instant now);

}  // namespace repository::schedule_repository
