// Arbitrary text through the time parser. An instant it accepts, written back in
// any of the stored forms, reads back as the same instant (the SQLite form keeps
// whole seconds only).
#include <chrono>
#include <string>

#include "core/time.hpp"
#include "fuzz_check.hpp"

namespace time_ = core::time;

namespace {

// The span whose written forms have a four-digit year: 0000-01-01 to 9999-12-31.
bool has_four_digit_year(time_::Instant t) {
    using std::chrono::seconds;
    return t >= time_::Instant(seconds(-62'167'219'200)) && t < time_::Instant(seconds(253'402'300'800));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parsed = time_::parse(fuzz::as_text(data, size));
    if (!parsed || !has_four_digit_year(*parsed)) return 0;
    const time_::Instant t = *parsed;

    FUZZ_CHECK(time_::parse(time_::to_rfc3339_utc(t)) == t);
    const auto whole_seconds = std::chrono::floor<std::chrono::seconds>(t);
    FUZZ_CHECK(time_::parse(time_::to_sqlite_utc(t)) == whole_seconds);
    FUZZ_CHECK(time_::from_unix_millis(time_::to_unix_millis(t)) == std::chrono::floor<std::chrono::milliseconds>(t));
    return 0;
}
