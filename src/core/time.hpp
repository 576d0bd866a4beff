#pragma once
// Instants and the three stored text forms of time:
//  - RFC 3339 in UTC with microseconds and "+00:00" (never "Z"),
//  - RFC 3339 in the local zone with microseconds and its numeric offset,
//  - SQLite's own UTC date-time text "YYYY-MM-DD HH:MM:SS".

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace core::time {

using Instant = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

// The process-wide clock's wall time.
Instant now();

// "2026-05-06T12:03:07.123456+00:00"
std::string to_rfc3339_utc(Instant t);
// "2026-05-06T14:03:07.123456+02:00" (offset of the process's local zone at t)
std::string to_rfc3339_local(Instant t);
// "2026-05-06T14:03:07+02:00": the same with the fraction left out.
std::string to_rfc3339_local_seconds(Instant t);
// "2026-05-06 12:03:07"
std::string to_sqlite_utc(Instant t);

// `t` in the process's local zone, laid out by strftime's `format` ("%H:%M:%S").
std::string format_local(Instant t, const char* format);

inline std::string now_rfc3339_utc() { return to_rfc3339_utc(now()); }
inline std::string now_rfc3339_local() { return to_rfc3339_local(now()); }
inline std::string now_sqlite_utc() { return to_sqlite_utc(now()); }

// Parses any of the three forms (RFC 3339 with "Z" or any offset, any number of
// fractional digits up to 9 truncated to microseconds; SQLite text as UTC).
std::optional<Instant> parse(std::string_view text);

// Milliseconds since 1970-01-01 UTC.
std::int64_t to_unix_millis(Instant t);
Instant from_unix_millis(std::int64_t ms);

}  // namespace core::time
