#include "repository/schedule_repository/next_run.hpp"

#include <bitset>
#include <chrono>
#include <ctime>
#include <set>

namespace repository::schedule_repository {
namespace {

using namespace std::chrono;

// Local wall-clock times as seconds on a uniform scale (as if the zone were
// UTC), so they can be compared and searched.
using WallSeconds = std::int64_t;

std::tm local_tm(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

year_month_day date_of(const std::tm& tm) {
    return year{tm.tm_year + 1900} / month{static_cast<unsigned>(tm.tm_mon + 1)} /
           day{static_cast<unsigned>(tm.tm_mday)};
}

WallSeconds wall_of(const year_month_day& date, int hour, int minute, int second) {
    return sys_days(date).time_since_epoch().count() * 86400LL + hour * 3600LL + minute * 60LL + second;
}

WallSeconds wall_at(std::time_t t) {
    const std::tm tm = local_tm(t);
    return wall_of(date_of(tm), tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// The first instant at which local clocks show `target`, or, when a change of
// the offset skips it, the first instant after the gap.
std::optional<std::time_t> first_instant_showing(WallSeconds target) {
    const auto offset_at = [](std::time_t t) { return local_tm(t).tm_gmtoff; };
    const auto guess = static_cast<std::time_t>(target);
    // The offsets in force around that day: one of them holds at the target.
    const std::set<long> offsets{offset_at(guess - 86400), offset_at(guess), offset_at(guess + 86400)};
    std::optional<std::time_t> first;
    for (const long offset : offsets) {
        const std::time_t t = guess - offset;
        if (wall_at(t) == target && (!first || t < *first)) first = t;
    }
    if (first) return first;
    // Skipped: the local time jumps over the target between these two instants.
    std::time_t before = guess - *offsets.rbegin();
    std::time_t after = guess - *offsets.begin();
    if (wall_at(before) >= target || wall_at(after) < target) return std::nullopt;
    while (after - before > 1) {
        const std::time_t middle = before + (after - before) / 2;
        (wall_at(middle) >= target ? after : before) = middle;
    }
    return after;
}

// The weekdays (bit 0 = Sunday) the recurrence runs on; none for an unknown type.
std::optional<std::bitset<7>> run_days(std::string_view type,
                                       const std::optional<std::vector<std::int32_t>>& listed) {
    if (type == "daily") return std::bitset<7>().set();
    if (type == "weekdays") return std::bitset<7>("0111110");
    if (type != "weekly" || !listed) return std::nullopt;
    std::bitset<7> chosen;
    for (const auto d : *listed)
        if (d >= 0 && d <= 6) chosen.set(static_cast<std::size_t>(d));
    return chosen;
}

}  // namespace

std::optional<std::string> compute_next_run(std::string_view recurrence_type,
                                            const std::optional<std::vector<std::int32_t>>& listed_days,
                                            std::int32_t hour, std::int32_t minute, core::time::Instant now) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return std::nullopt;
    const auto on = run_days(recurrence_type, listed_days);
    if (!on || on->none()) return std::nullopt;
    const auto now_seconds = system_clock::to_time_t(time_point_cast<system_clock::duration>(now));
    const sys_days today{date_of(local_tm(now_seconds))};
    // Today and the seven days after it hold every weekday once, today's twice.
    for (int offset = 0; offset <= 7; ++offset) {
        const sys_days date = today + days{offset};
        if (!on->test(weekday(date).c_encoding())) continue;
        const auto at = first_instant_showing(wall_of(year_month_day(date), hour, minute, 0));
        if (!at) continue;
        const core::time::Instant candidate{seconds(*at)};
        if (candidate > now) return core::time::to_rfc3339_local_seconds(candidate);
    }
    return std::nullopt;
}

}  // namespace repository::schedule_repository
