/*
 * Converts microsecond instants to three text forms (RFC 3339 in UTC, RFC 3339 in the local zone,
 * SQLite's UTC date-time) and parses them back. Every formatter first runs split, which floors the
 * instant into whole seconds and a fraction that is never negative. It then breaks the seconds
 * into calendar fields with gmtime_r or localtime_r, and format_with_offset adds the fraction and
 * a numeric offset. parse checks each field at its fixed position, then uses timegm and subtracts
 * the offset.
 */
#include "core/time.hpp"

#include <ctime>

#include <fmt/format.h>

#include "core/clock.hpp"

namespace core::time {
namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::seconds;

struct Split {
    std::time_t secs;
    long micros;
};

Split split(Instant t) {
    auto us = t.time_since_epoch().count();
    std::int64_t secs = us / 1'000'000;
    std::int64_t rem = us % 1'000'000;
    // Division truncates toward zero, so a negative remainder is moved up a second: -1 µs gives
    // secs 0, rem -1, then secs -1, rem 999999, which is 23:59:59.999999 on the day before the
    // epoch.
    if (rem < 0) {
        rem += 1'000'000;
        --secs;
    }
    return {static_cast<std::time_t>(secs), static_cast<long>(rem)};
}

// With `micros` none, the fraction is left out.
std::string format_with_offset(const std::tm& tm, std::optional<long> micros, long offset_seconds) {
    char sign = offset_seconds < 0 ? '-' : '+';
    // For offset -19800, sign is '-' and off is 19800, written as 19800/3600 = 05 and
    // (19800%3600)/60 = 30, so "-05:30".
    long off = offset_seconds < 0 ? -offset_seconds : offset_seconds;
    const std::string fraction = micros ? fmt::format(".{:06}", *micros) : std::string();
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{}{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1,
                       tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, fraction, sign, off / 3600,
                       (off % 3600) / 60);
}

// Reads exactly `n` ASCII digits starting at `pos`; it fails past the end or on any other
// character, and then leaves `out` unchanged.
bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
    if (pos + n > s.size()) return false;
    int v = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // `month` must be 1..12; parse checks this before calling.
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

Instant now() { return std::chrono::time_point_cast<microseconds>(core::clock().now()); }

std::string to_rfc3339_utc(Instant t) {
    auto [secs, micros] = split(t);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    return format_with_offset(tm, micros, 0);
}

std::string to_rfc3339_local(Instant t) {
    auto [secs, micros] = split(t);
    std::tm tm{};
    localtime_r(&secs, &tm);
    // tm_gmtoff is the zone's offset at `t`, daylight saving included.
    return format_with_offset(tm, micros, tm.tm_gmtoff);
}

std::string to_rfc3339_local_seconds(Instant t) {
    const std::time_t secs = split(t).secs;
    std::tm tm{};
    localtime_r(&secs, &tm);
    return format_with_offset(tm, std::nullopt, tm.tm_gmtoff);
}

std::string format_local(Instant t, const char* format) {
    std::tm tm{};
    const std::time_t secs = split(t).secs;
    localtime_r(&secs, &tm);
    char out[128];
    // strftime returns 0 when the text does not fit in 128 bytes, so a text that long comes back
    // empty.
    return std::string(out, std::strftime(out, sizeof out, format, &tm));
}

std::string to_sqlite_utc(Instant t) {
    auto [secs, micros] = split(t);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1,
                       tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::optional<Instant> parse(std::string_view s) {
    std::tm tm{};
    int year, mon, day, hour, min, sec;
    if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, mon) ||
        s[7] != '-' || !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') ||
        !digits(s, 11, 2, hour) || s[13] != ':' || !digits(s, 14, 2, min) || s[16] != ':' ||
        !digits(s, 17, 2, sec))
        return std::nullopt;
    // A second of 60 is accepted; timegm carries it into the next minute.
    if (mon < 1 || mon > 12 || day < 1 || day > days_in_month(year, mon) || hour > 23 || min > 59 || sec > 60)
        return std::nullopt;
    std::size_t pos = 19;
    long micros = 0;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        int n = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            // Digits past the sixth are read but dropped: ".1234567" gives 123456, and ".5"
            // becomes 500000 after the scaling below.
            if (n < 6) micros = micros * 10 + (s[pos] - '0');
            ++n;
            ++pos;
        }
        if (n == 0) return std::nullopt;
        for (int i = n; i < 6; ++i) micros *= 10;
    }
    long offset = 0;
    if (pos == s.size()) {
        // With no offset, only the space-separated SQLite form is accepted, and it is read as UTC.
        if (s[10] != ' ') return std::nullopt;  // RFC 3339 requires an offset
    } else if (s[pos] == 'Z' || s[pos] == 'z') {
        ++pos;
    } else if (s[pos] == '+' || s[pos] == '-') {
        int oh, om;
        if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
            !digits(s, pos + 4, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        // "+02:00" gives 7200, so 14:03 local minus 7200 seconds is 12:03 UTC.
        offset = (oh * 3600L + om * 60L) * (s[pos] == '-' ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;
    tm.tm_year = year - 1900;
    tm.tm_mon = mon - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = min;
    tm.tm_sec = sec;
    std::time_t secs = timegm(&tm) - offset;
    return Instant{microseconds{static_cast<std::int64_t>(secs) * 1'000'000 + micros}};
}

std::int64_t to_unix_millis(Instant t) {
    auto us = t.time_since_epoch().count();
    // Floors instead of truncating: -1500 µs gives -((1500+999)/1000) = -2 ms, not -1.
    return us >= 0 ? us / 1000 : -((-us + 999) / 1000);
}

Instant from_unix_millis(std::int64_t ms) { return Instant{microseconds{ms * 1000}}; }

}  // namespace core::time
