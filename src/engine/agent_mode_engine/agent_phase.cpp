/*
 * Recognizes PLAN and STUCK replies by comparing a trimmed, ASCII-upper-cased copy against fixed
 * forms. It also provides a phase snapshot that always returns none.
 */
#include "engine/agent_mode_engine/agent_phase.hpp"

#include <algorithm>

#include "core/utf8.hpp"

namespace engine::agent_mode_engine {
namespace {

// Only ASCII letters matter for the two keywords.
std::string trimmed_upper(std::string_view reply) {
    std::string text(core::utf8::trim(reply));
    // Only the bytes 'a' to 'z' change. UTF-8 multibyte bytes are all 0x80 or above, so non-ASCII
    // text passes through unchanged.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

}  // namespace

std::optional<AgentPhase> get_current_phase_snapshot() { return std::nullopt; }

bool is_plan_command(std::string_view reply) {
    const std::string text = trimmed_upper(reply);
    // " plan || redo" matches and "PLANNING" does not. PLAN also accepts "PLAN||" with no space,
    // while STUCK below needs "STUCK ||".
    return text == "PLAN" || text.starts_with("PLAN ||") || text.starts_with("PLAN||");
}

bool is_stuck_command(std::string_view reply) {
    const std::string text = trimmed_upper(reply);
    return text == "STUCK" || text.starts_with("STUCK ||");
}

}  // namespace engine::agent_mode_engine
