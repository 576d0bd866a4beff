/*
 * Builds the text sent to the model: a digest of a recording and a request to describe a script.
 * prepare_activity_logs_for_llm writes the automation's name and objective, guidance on what to
 * generalize, and hints chosen by words in the objective. It then adds one section per activity
 * sample with its time, window, actions and, at intervals, a cut screen dump. description_request
 * wraps a stored generalized script in a fenced block under the automation's details.
 */
#include "engine/automation_summary_engine/digest.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "core/text_cut.hpp"
#include "core/time.hpp"
#include "core/utf8.hpp"

namespace engine::automation_summary_engine {
namespace {

// This limit is in bytes, not characters.
constexpr std::size_t kScreenTextLimit = 500;

// This is a plain substring test, so a word inside a longer word also matches. For example,
// "research" matches "search" and "already" matches "read".
bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
    return std::ranges::any_of(words, [&](auto word) { return text.find(word) != std::string_view::npos; });
}

// "HH:MM:SS" as written in the timestamp (its own offset); none when the text
// is no RFC 3339 time.
std::optional<std::string> wall_time(std::string_view timestamp) {
    // The length and 'T' check guarantee that index 10 and the 8 characters from index 11 exist
    // before substr. The parse then rejects text that only looks like a timestamp.
    if (timestamp.size() < 19 || (timestamp[10] != 'T' && timestamp[10] != 't')) return std::nullopt;
    if (!core::time::parse(timestamp)) return std::nullopt;
    return std::string(timestamp.substr(11, 8));
}

void append_actions(std::string& out, std::string_view actions) {
    // "/" is treated the same as an empty text, so the sample gets no Actions heading.
    if (actions.empty() || actions == "/") return;
    out += "Actions:\n";
    while (!actions.empty()) {
        const auto end = actions.find('\n');
        // Each line is trimmed and blank lines are dropped. For example, "a\n\n  b " gives "- a"
        // and "- b".
        const auto line = core::utf8::trim(actions.substr(0, end));
        if (!line.empty()) out += fmt::format("- {}\n", line);
        if (end == std::string_view::npos) break;
        actions.remove_prefix(end + 1);
    }
}

void append_screen(std::string& out, std::string_view tree) {
    std::string shown = core::text_cut::head_bytes(tree, kScreenTextLimit);
    // The marker is added only when the tree was actually longer than the limit, so a tree of
    // exactly 500 bytes is shown without it.
    if (tree.size() > kScreenTextLimit) shown += "\n... [truncated] ...";
    out += fmt::format("Screen Content (sample):\n```\n{}\n```\n", shown);
}

}  // namespace

std::string generalization_hints(std::string_view objective) {
    std::string lower(objective);
    // Only ASCII letters are lowered, through unsigned char, so the keyword tests are
    // case-insensitive for English text only.
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string hints;
    // The tests are independent, so one objective can add several hints. For example, "search and
    // buy" adds the Search and Shopping hints.
    if (contains_any(lower, {"email"}))
        hints += "**Email Automation Detected**: Generalize recipient addresses, subject lines, and message "
                 "content.\n";
    if (contains_any(lower, {"search"}))
        hints += "**Search Automation Detected**: Generalize search terms unless they're core to the objective.\n";
    if (contains_any(lower, {"read", "news", "article"}))
        hints += "**Content Reading Automation Detected**: Generalize article titles, headlines, and content "
                 "text.\n";
    if (contains_any(lower, {"shop", "buy", "purchase"}))
        hints += "**Shopping Automation Detected**: Generalize product names, prices, and specific item details.\n";
    return hints;
}

std::string prepare_activity_logs_for_llm(const std::vector<entity::activity_item::ActivityItem>& samples,
                                          const entity::automation::Automation& automation) {
    std::string out = fmt::format(
        "# Automation Recording Analysis\n\n## Automation Info\nName: {}\nObjective: {}\n\n"
        "## Recording Purpose & Generalization Guidelines\n"
        "This recording captures user actions to automate the following task: \"{}\". When creating the "
        "generalized script, focus on identifying key interactions that directly contribute to achieving this "
        "specific objective. Actions that seem exploratory, mistaken, or unrelated to the objective should be "
        "filtered out.\n\n"
        "**IMPORTANT FOR CONTENT GENERALIZATION**: Based on the objective \"{}\", preserve any specific "
        "applications, websites, or services mentioned in the objective, but generalize dynamic content like "
        "specific text, names, dates, search terms, headlines, etc. that would change between different runs of "
        "this automation.\n\n",
        automation.name, automation.objective, automation.objective, automation.objective);
    // An objective that matches no keyword adds nothing here, and the logs heading follows
    // directly.
    out += generalization_hints(automation.objective);
    out += "\n## Raw Activity Logs:\n\n";
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto& sample = samples[i];
        // A sample with a timestamp that cannot be parsed loses its Time/App heading and starts at
        // its Window line.
        if (auto time = wall_time(sample.timestamp))
            out += fmt::format("### Time: {} | App: {}\n", *time, sample.window_app_name);
        out += fmt::format("Window: {}\n", sample.window_title);
        append_actions(out, sample.detected_actions);
        // The screen dump is included for samples 0, 5, 10 and so on, and whenever the app differs
        // from the one before. When i is 0, i % 5 is 0, so samples[i - 1] is never read.
        if (i % 5 == 0 || sample.window_app_name != samples[i - 1].window_app_name)
            append_screen(out, sample.element_tree_dump);
        out += "\n";
    }
    return out;
}

std::string description_request(const entity::automation::Automation& automation) {
    // The script is placed in a fenced block under its own heading, so it stays apart from the
    // request text.
    return fmt::format(
        "# Automation Summary Request\n\n## Automation Details\nName: {}\nUser Objective: {}\n\n## Task\n"
        "Create a step-by-step human-readable summary of the key interactions captured in the generalized "
        "script. The user defined their objective as '{}', and the script below represents the key actions that "
        "were recorded to accomplish this. Create a clear, numbered list of steps that describes these actions "
        "in natural language.\n\n## Generalized Script:\n```\n{}\n```",
        automation.name, automation.objective, automation.objective, automation.generalized_script);
}

}  // namespace engine::automation_summary_engine
