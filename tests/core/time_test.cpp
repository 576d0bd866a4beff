/*
 * Checks core::time's formatting and parsing against one fixed instant that carries microseconds.
 * It covers UTC and local RFC 3339 text, the SQLite form, and a custom local format, each under a
 * time zone that test_support::ScopedTimeZone sets for one block. It also checks round trips back
 * through parse, which inputs parse accepts, and conversion to and from Unix milliseconds. Each
 * zone lives in its own braces, so the local outputs checked inside a block see only that zone and
 * the next block starts afresh.
 */
#include "core/time.hpp"

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"

namespace {

using core::time::Instant;

// 2026-05-06T12:03:07.123456Z
const Instant kFixed{std::chrono::microseconds{1778068987123456LL}};

TEST(Time, FormatsTheThreeForms) {
    // The SQLite form has a space in place of the T and no fraction or offset, so it depends on
    // the UTC text alone.
    EXPECT_EQ(core::time::to_rfc3339_utc(kFixed), "2026-05-06T12:03:07.123456+00:00");
    EXPECT_EQ(core::time::to_sqlite_utc(kFixed), "2026-05-06 12:03:07");
    {
        test_support::ScopedTimeZone berlin("Europe/Berlin");
        // At this instant the expected Berlin offset is +02:00, so 12:03:07 UTC reads as 14:03:07
        // with the same six fraction digits.
        EXPECT_EQ(core::time::to_rfc3339_local(kFixed), "2026-05-06T14:03:07.123456+02:00");
        EXPECT_EQ(core::time::format_local(kFixed, "%Y-%m-%d_%H-%M-%S"), "2026-05-06_14-03-07");
    }
    {
        test_support::ScopedTimeZone ny("America/New_York");
        // The expected New York offset is -04:00, so the same instant reads 08:03:07; the seconds
        // form below drops the fraction but keeps the offset.
        EXPECT_EQ(core::time::to_rfc3339_local(kFixed), "2026-05-06T08:03:07.123456-04:00");
        EXPECT_EQ(core::time::to_rfc3339_local_seconds(kFixed), "2026-05-06T08:03:07-04:00");
    }
}

TEST(Time, AllFormsParseBackToTheSameInstant) {
    test_support::ScopedTimeZone berlin("Europe/Berlin");
    EXPECT_EQ(core::time::parse(core::time::to_rfc3339_utc(kFixed)), kFixed);
    EXPECT_EQ(core::time::parse(core::time::to_rfc3339_local(kFixed)), kFixed);
    // The SQLite form keeps whole seconds only, so parsing it gives kFixed truncated to the
    // second, without the .123456.
    auto whole_seconds = std::chrono::time_point_cast<std::chrono::seconds>(kFixed);
    EXPECT_EQ(core::time::parse(core::time::to_sqlite_utc(kFixed)), Instant(whole_seconds));
}

TEST(Time, ParsesVariantsAndRejectsGarbage) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"2026-05-06T12:03:07Z", true},
        {"2026-05-06T12:03:07.1+00:00", true},
        {"2026-05-06T12:03:07.123456789-05:30", true},
        {"2026-05-06 12:03:07", true},
        {"2026-05-06T12:03:07", false},  // RFC 3339 without an offset
        {"2026-13-06T12:03:07Z", false},
        {"2026-02-31T12:03:07Z", false},
        {"2028-02-29T12:03:07Z", true},
        {"2026-02-29T12:03:07Z", false},
        {"2026-05-06T12:03:07+24:00", false},
        {"2026-05-06T12:03:07+05:60", false},
        {"2026-05-06T12:03:07.+00:00", false},
        {"yesterday", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(core::time::parse(c.text).has_value(), c.ok) << c.text;
    // 17:33:07 at +05:30 is 12:03:07 UTC, so this text must parse to exactly kFixed, fraction
    // included.
    EXPECT_EQ(core::time::parse("2026-05-06T17:33:07.123456+05:30"), kFixed);
}

TEST(Time, UnixMillisRoundTrip) {
    EXPECT_EQ(core::time::to_unix_millis(kFixed), 1778068987123LL);
    EXPECT_EQ(core::time::from_unix_millis(1778068987123LL),
              Instant(std::chrono::microseconds{1778068987123000LL}));
}

}  // namespace
