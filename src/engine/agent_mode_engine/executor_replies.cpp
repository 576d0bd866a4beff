/*
 * Recognizes the executor replies that hand control back to the planner and turns a STUCK reply
 * into a PlanRequest. It also formats the tail of the action history for the planner. Both keyword
 * checks share one matcher that trims the reply, upper-cases it and compares it with a fixed form.
 */
#include "engine/agent_mode_engine/executor_replies.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/ascii_case.hpp"
#include "core/text_cut.hpp"
#include "core/utf8.hpp"

namespace engine::agent_mode_engine {
namespace {

// Each action's result text is cut to 400 bytes, with an ellipsis, in the summary.
constexpr std::size_t kDescriptionBytes = 400;

// Only ASCII letters matter for the keywords.
bool is_signal(std::string_view reply, std::string_view keyword) {
    const std::string text = core::ascii_case::to_upper(core::utf8::trim(reply));
    // " stuck || no button" becomes "STUCK || NO BUTTON" and matches; "STUCKED" matches none of
    // the three forms.
    return text == keyword || text.starts_with(fmt::format("{} ||", keyword)) ||
           text.starts_with(fmt::format("{}||", keyword));
}

}  // namespace

bool is_plan_command(std::string_view reply) { return is_signal(reply, "PLAN"); }

bool is_stuck_command(std::string_view reply) { return is_signal(reply, "STUCK"); }

PlanRequest stuck_to_plan_request(std::string_view reply) {
    const std::string_view trimmed = core::utf8::trim(reply);
    std::string_view reason = trimmed;
    // Only the first "||" splits the reply. "STUCK || dialog blocks" gives the reason "dialog
    // blocks", while "STUCK ||" has nothing after the bars and keeps the whole trimmed reply as
    // the reason.
    if (const auto bars = trimmed.find("||"); bars != trimmed.npos) {
        const std::string_view after = core::utf8::trim(trimmed.substr(bars + 2));
        if (!after.empty()) reason = after;
    }
    return {.progress_summary = "Executor stuck — needs orchestrator guidance",
            .reason = std::string(reason)};
}

std::string summarize_recent_actions(const std::vector<types::EnhancedAction>& history, std::size_t limit) {
    // With a limit of 3 and 5 items, the items at indices 2 to 4 are shown, numbered 1 to 3. A
    // limit of 0 yields "No actions taken yet" even when the history has items.
    const std::size_t shown = std::min(limit, history.size());
    if (shown == 0) return "No actions taken yet";
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < shown; ++i) {
        const auto& item = history[history.size() - shown + i];
        lines.push_back(fmt::format("{}. {} - {}", i + 1, item.action,
                                    core::text_cut::bytes_with_ellipsis(item.result, kDescriptionBytes)));
    }
    return fmt::format("{}", fmt::join(lines, "\n"));
}

}  // namespace engine::agent_mode_engine
