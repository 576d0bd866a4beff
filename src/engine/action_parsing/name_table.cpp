/*
 * Linear lookups in ordered name tables: the first entry that a text starts with, and whether any
 * entry starts wherever the family prefix occurs.
 */
#include "engine/action_parsing/name_table.hpp"

namespace engine::action_parsing {

std::optional<std::size_t> matching_entry(std::span<const std::string_view> entries, std::string_view text) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (text.starts_with(entries[i])) return i;
    return std::nullopt;
}

bool contains_any_entry(std::span<const std::string_view> entries, std::string_view family,
                        std::string_view text) {
    // Each search resumes one byte past the last occurrence, so overlapping occurrences are
    // examined too.
    for (auto at = text.find(family); at != std::string_view::npos; at = text.find(family, at + 1))
        if (matching_entry(entries, text.substr(at))) return true;
    return false;
}

}  // namespace engine::action_parsing
