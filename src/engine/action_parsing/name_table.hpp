#pragma once
// Ordered tables of command names. An entry ending in a colon takes arguments;
// the first entry that a command starts with is its name, so the order decides
// between entries that are prefixes of one another.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace engine::action_parsing {

// The entry without its trailing colons: the name an action carries.
constexpr std::string_view command_name(std::string_view entry) {
    while (entry.ends_with(':')) entry.remove_suffix(1);
    return entry;
}

// The position of the first entry that `text` starts with (case-sensitive).
std::optional<std::size_t> matching_entry(std::span<const std::string_view> entries, std::string_view text);

// Whether any entry occurs anywhere in `text`. Every entry starts with `family`
// ("EXCEL_"), so only the places where the family occurs are examined.
bool contains_any_entry(std::span<const std::string_view> entries, std::string_view family,
                        std::string_view text);

// For a compile-time check of the promise above.
constexpr bool all_start_with(std::span<const std::string_view> entries, std::string_view family) {
    for (auto entry : entries)
        if (!entry.starts_with(family)) return false;
    return true;
}

}  // namespace engine::action_parsing
