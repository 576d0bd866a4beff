/*
 * Decides whether a generalized script counts as empty. It trims the text, then tests in turn for
 * blank text, five fixed empty spellings, short bracketed or braced text, and a text-valued
 * "script" key.
 */
#include "engine/automation_agent_engine/script_kind.hpp"

#include <array>

#include "core/utf8.hpp"

namespace engine::automation_agent_engine {

bool is_prompt_generated_script(std::string_view generalized_script) {
    const std::string_view trimmed = core::utf8::trim(generalized_script);
    if (trimmed.empty()) return true;
    static constexpr std::array<std::string_view, 5> kEmptyForms{"[]", "{}", "{ }", "[ ]", "null"};
    for (auto form : kEmptyForms)
        if (trimmed == form) return true;
    const bool bracketed = (trimmed.starts_with('[') && trimmed.ends_with(']')) ||
                           (trimmed.starts_with('{') && trimmed.ends_with('}'));
    // Worked example: "[1, 2, 3]" is 9 bytes and bracketed, so it counts. "[1, 2, 3, 4]" is 12
    // bytes, so it falls through to the key search, which scans the untrimmed text.
    if (bracketed && trimmed.size() < 11) return true;
    // Also covers "\"script\":\"{}" and "\"script\":\"[]".
    return generalized_script.find("\"script\":\"") != std::string_view::npos;
}

}  // namespace engine::automation_agent_engine
