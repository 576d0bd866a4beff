// Arbitrary detected-actions text as a recording stores it: every line is read
// into an entry without a crash, scored by the table, with values that are
// parts of the line.
#include "fuzz_check.hpp"
#include "repository/automation_log_repository/action_line.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace logs = repository::automation_log_repository;
    std::string_view text = fuzz::as_text(data, size);
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end);
        const auto parsed = logs::parse_action_line(line);
        FUZZ_CHECK(parsed.importance_score >= 3 && parsed.importance_score <= 9);
        FUZZ_CHECK(parsed.importance_score == logs::importance_score(parsed.action_type, parsed.role.value_or("")));
        for (const auto* part : {&parsed.role, &parsed.value, &parsed.description})
            FUZZ_CHECK(!*part || (!(*part)->empty() && line.find(**part) != std::string_view::npos));
        (void)logs::repeat_key(parsed, line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return 0;
}
