// Three policy files, parted by NUL bytes: the file as this process last read
// it, its own changes, and the file as another writer left it since. Each is
// read strictly (a text that does not parse stands for the first, or for the
// defaults). Merged either way, the result writes a file that reads back as
// itself; without changes of its own the file as left is taken unchanged; and
// a change whose save failed never brings back an allowlist entry the other
// writer removed. Only changes whose save failed are ever dropped.
#include <map>
#include <string>
#include <string_view>

#include "engine/terminal/permissions/policy_format.hpp"
#include "engine/terminal/permissions/policy_merge.hpp"
#include "fuzz_check.hpp"

namespace permissions = engine::terminal::permissions;
using permissions::SameValue;
using permissions::TerminalPermissions;

namespace {

std::map<std::string, std::size_t> entries_by_pattern(const TerminalPermissions& policy) {
    std::map<std::string, std::size_t> counts;
    for (const auto& entry : policy.allowlist) ++counts[entry.pattern];
    return counts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto rest = fuzz::as_text(data, size);
    const auto next = [&](const TerminalPermissions& otherwise) {
        const auto end = rest.find('\0');
        const auto text = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        auto read = permissions::from_file_text(text);
        return read ? *read : otherwise;
    };
    TerminalPermissions defaults;
    const auto base = next(defaults);
    const auto ours = next(base);
    const auto theirs = next(base);

    for (const auto same_value : {SameValue::OursWins, SameValue::WideningGivesWay}) {
        const auto merged = permissions::merged_change(base, ours, theirs, same_value);
        const auto text = permissions::to_file_text(merged.policy);
        const auto read_back = permissions::from_file_text(text);
        FUZZ_CHECK(read_back && permissions::to_file_text(*read_back) == text);
        FUZZ_CHECK(same_value == SameValue::WideningGivesWay || merged.dropped.empty());

        const auto unchanged = permissions::merged_change(base, base, theirs, same_value);
        FUZZ_CHECK(unchanged.dropped.empty());
        FUZZ_CHECK(permissions::to_file_text(unchanged.policy) == permissions::to_file_text(theirs));

        if (same_value != SameValue::WideningGivesWay) continue;
        auto left = entries_by_pattern(theirs), now = entries_by_pattern(merged.policy);
        for (const auto& [pattern, count] : entries_by_pattern(base))
            if (left[pattern] < count) FUZZ_CHECK(now[pattern] <= left[pattern]);
    }
    return 0;
}
