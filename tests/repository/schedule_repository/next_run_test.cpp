/*
 * Checks compute_next_run, which turns a recurrence type, an optional weekday list, an hour, a
 * minute and the current instant into the next run as local RFC 3339 text, or no run when the
 * inputs describe none. Rows in kPlainCases hold wall times without an offset. next_run appends a
 * zone's offset to `now` before parsing, and the first test appends the same offset to `expected`,
 * so one table is checked under two zones. The daylight-saving test writes each offset into its
 * rows instead and calls next_run with none.
 */
#include "repository/schedule_repository/next_run.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/scoped_env.hpp"

namespace {

using repository::schedule_repository::compute_next_run;
using Days = std::optional<std::vector<std::int32_t>>;

// One input row and its answer; an empty `expected` means compute_next_run must return no run.
struct Case {
    const char* what;
    const char* now;  // RFC 3339
    const char* type;
    // Absent and empty are kept apart here, and the table checks that weekly gives no run for
    // either.
    Days days;
    std::int32_t hour;
    std::int32_t minute;
    std::optional<std::string> expected;  // RFC 3339 local, whole seconds
};

// Parses the row's `now` with `offset` appended; the default empty offset suits rows whose text
// already ends in one.
std::optional<std::string> next_run(const Case& c, const std::string& offset = "") {
    const auto now = core::time::parse(c.now + offset);
    // On unparseable text the failure is recorded and a default Instant is passed on, so the
    // remaining rows still run.
    EXPECT_TRUE(now.has_value()) << c.now << offset;
    return compute_next_run(c.type, c.days, c.hour, c.minute, now.value_or(core::time::Instant{}));
}

// Wall times in May 2026 (Wednesday the 6th), away from any daylight-saving
// change: each zone adds its own offset to `now` and `expected`.
const std::vector<Case> kPlainCases = {
    {"daily, a minute before", "2026-05-06T08:59:00", "daily", std::nullopt, 9, 0, "2026-05-06T09:00:00"},
    {"daily, at the time", "2026-05-06T09:00:00", "daily", std::nullopt, 9, 0, "2026-05-07T09:00:00"},
    {"daily, later", "2026-05-06T17:00:00", "daily", std::nullopt, 9, 0, "2026-05-07T09:00:00"},
    {"weekdays from Friday", "2026-05-08T10:00:00", "weekdays", std::nullopt, 9, 0, "2026-05-11T09:00:00"},
    {"weekdays from Saturday", "2026-05-09T08:00:00", "weekdays", std::nullopt, 9, 0, "2026-05-11T09:00:00"},
    {"weekly Sunday, before", "2026-05-10T18:29:00", "weekly", Days{{0}}, 18, 30, "2026-05-10T18:30:00"},
    {"weekly Sunday, after", "2026-05-10T18:31:00", "weekly", Days{{0}}, 18, 30, "2026-05-17T18:30:00"},
    {"weekly, first listed day", "2026-05-06T12:00:00", "weekly", Days{{5, 1}}, 7, 15, "2026-05-08T07:15:00"},
    {"weekly, days absent", "2026-05-06T12:00:00", "weekly", std::nullopt, 9, 0, std::nullopt},
    {"weekly, no days", "2026-05-06T12:00:00", "weekly", Days{std::vector<std::int32_t>{}}, 9, 0,
     std::nullopt},
    {"weekly, day 7 only", "2026-05-06T12:00:00", "weekly", Days{{7}}, 9, 0, std::nullopt},
    {"unknown type", "2026-05-06T12:00:00", "monthly", std::nullopt, 9, 0, std::nullopt},
    {"type is case-sensitive", "2026-05-06T12:00:00", "Daily", std::nullopt, 9, 0, std::nullopt},
    {"hour 24", "2026-05-06T12:00:00", "daily", std::nullopt, 24, 0, std::nullopt},
    {"minute 60", "2026-05-06T12:00:00", "daily", std::nullopt, 9, 60, std::nullopt},
    {"negative hour", "2026-05-06T12:00:00", "daily", std::nullopt, -1, 0, std::nullopt},
    {"negative minute", "2026-05-06T12:00:00", "daily", std::nullopt, 9, -1, std::nullopt},
};

// A run time equal to `now` is not returned: daily at 09:00 with now at 09:00 gives the next day.
// Weekly days {5, 1} from Wednesday the 6th give Friday the 8th, the earliest coming day whatever
// the list order. 0 is Sunday (the 10th). A list holding only 7 gives no run, and so do hour 24,
// minute 60, negative values, and an unknown or differently cased type.
TEST(ComputeNextRun, PlainCasesInBothZones) {
    // +02:00 and -04:00 are the offsets these zones have in May, the only month the table uses.
    for (const auto& [zone, offset] :
         {std::pair{"Europe/Berlin", "+02:00"}, {"America/New_York", "-04:00"}}) {
        // Lives for one pass of the outer loop, so each zone's rows run while that zone is the
        // local one.
        test_support::ScopedTimeZone tz(zone);
        for (const auto& c : kPlainCases) {
            // In Berlin a run then reads e.g. 2026-05-06T09:00:00+02:00; an absent answer stays
            // absent.
            const auto expected = c.expected ? std::optional(*c.expected + offset) : std::nullopt;
            EXPECT_EQ(next_run(c, offset), expected) << zone << ": " << c.what;
        }
    }
}

// Each zone's two changes of 2026, with the offsets written out.
TEST(ComputeNextRun, DaylightSavingChangesKeepTheWallClockAndDropNothing) {
    struct ZoneCases {
        const char* zone;
        std::vector<Case> cases;
    };
    // The wall clock wins around each change. A 02:30 that the spring change skips becomes 03:00
    // at the new offset, and half a second later the answer is 02:30 on the following day. An
    // autumn time that occurs twice takes its earlier occurrence, and a microsecond past that the
    // answer moves to the next day rather than to the repeat an hour later.
    const ZoneCases zones[] = {
        {"Europe/Berlin",
         {
             {"skipped 02:30 moves to the gap's end", "2026-03-29T01:00:00+01:00", "daily", std::nullopt, 2,
              30, "2026-03-29T03:00:00+02:00"},
             {"and is 02:30 again the day after", "2026-03-29T03:00:00.5+02:00", "daily", std::nullopt, 2, 30,
              "2026-03-30T02:30:00+02:00"},
             {"09:00 stays 09:00 into summer time", "2026-03-28T10:00:00+01:00", "daily", std::nullopt, 9, 0,
              "2026-03-29T09:00:00+02:00"},
             {"09:00 stays 09:00 into winter time", "2026-10-24T10:00:00+02:00", "daily", std::nullopt, 9, 0,
              "2026-10-25T09:00:00+01:00"},
             {"repeated 02:30 takes its first occurrence", "2026-10-25T01:00:00+02:00", "daily", std::nullopt,
              2, 30, "2026-10-25T02:30:00+02:00"},
             {"and not its second", "2026-10-25T02:30:00.000001+02:00", "daily", std::nullopt, 2, 30,
              "2026-10-26T02:30:00+01:00"},
             {"weekly on the change day", "2026-03-27T12:00:00+01:00", "weekly", Days{{0}}, 2, 15,
              "2026-03-29T03:00:00+02:00"},
         }},
        {"America/New_York",
         {
             {"skipped 02:30 moves to the gap's end", "2026-03-08T01:00:00-05:00", "daily", std::nullopt, 2,
              30, "2026-03-08T03:00:00-04:00"},
             {"and is 02:30 again the day after", "2026-03-08T03:00:00.5-04:00", "daily", std::nullopt, 2, 30,
              "2026-03-09T02:30:00-04:00"},
             {"09:00 stays 09:00 into summer time", "2026-03-07T10:00:00-05:00", "daily", std::nullopt, 9, 0,
              "2026-03-08T09:00:00-04:00"},
             {"09:00 stays 09:00 into winter time", "2026-10-31T10:00:00-04:00", "daily", std::nullopt, 9, 0,
              "2026-11-01T09:00:00-05:00"},
             {"repeated 01:30 takes its first occurrence", "2026-11-01T00:30:00-04:00", "daily", std::nullopt,
              1, 30, "2026-11-01T01:30:00-04:00"},
             {"and not its second", "2026-11-01T01:30:00.000001-04:00", "daily", std::nullopt, 1, 30,
              "2026-11-02T01:30:00-05:00"},
         }},
    };
    for (const auto& z : zones) {
        test_support::ScopedTimeZone tz(z.zone);
        // No offset is passed because these rows carry their own.
        for (const auto& c : z.cases) EXPECT_EQ(next_run(c), c.expected) << z.zone << ": " << c.what;
    }
}

}  // namespace
