/*
 * Builds the two review prompts as plain text, each ending with the COMMAND || JUSTIFICATION
 * format line. The ALL_ELEMENTS prompt lists every element with no cap. The FULL_TEXT prompt adds
 * user messages, the working memory, up to kFullTextPromptElements element lines and the scanned
 * text. The helpers copy shared run state out under each lock, so no lock is held while
 * formatting.
 */
#include "engine/automation_agent_engine/review_prompts.hpp"

#include <fmt/format.h>

#include <limits>
#include <mutex>
#include <vector>

#include "engine/automation_agent_engine/decision_prompt_parts.hpp"
#include "engine/automation_agent_engine/run_state.hpp"

namespace engine::automation_agent_engine {
namespace {

constexpr std::string_view kFormatLine = "FORMAT: COMMAND || JUSTIFICATION\n";

void append_application(std::string& out, const types::AppState& state) {
    out += fmt::format("Active Application: {}\n", state.active_app.value_or("Unknown"));
}

// Returns a copy so the caller can format without holding USER_MESSAGES_LOG's lock.
std::vector<std::string> user_message_lines() {
    auto& log = USER_MESSAGES_LOG();
    std::lock_guard lock(log.mutex);
    return log.value;
}

std::string memory_text() {
    auto& memory = MEMORY_STORE();
    std::lock_guard lock(memory.mutex);
    return memory.value;
}

}  // namespace

std::string create_all_elements_prompt(const types::AppState& state) {
    std::string out = "## Full Element Tree Requested\n";
    append_application(out, state);
    out += fmt::format("\n## ALL {} Actionable UI Elements\n", state.elements.size());
    // The largest size_t as the limit means no element line is left out.
    append_numbered_lines(out, state.elements, std::numeric_limits<std::size_t>::max(),
                          [](const std::string& line) { return line; });
    out += "\nNow you have access to all elements. Provide your next command:\n";
    out += kFormatLine;
    return out;
}

std::string create_full_text_prompt(const types::AppState& state) {
    std::string out = "## Full Text Content Requested (Relaxed Scan)\n";
    append_application(out, state);
    // The messages section is omitted when there are none, while the memory section always
    // appears, with "<empty>" for no memory.
    if (const auto messages = user_message_lines(); !messages.empty()) {
        out += "\n## USER MESSAGES (sent during execution — treat as instructions)\n";
        for (const auto& line : messages) out += fmt::format("{}\n", line);
        out += "\n";
    }
    const std::string memory = memory_text();
    out += "\n## CURRENT MEMORY\n";
    out += memory.empty() ? std::string("<empty>\n") : fmt::format("{}\n", memory);
    out += "\n## Numbered list of actionable Elements\n";
    const auto& elements = state.elements;
    if (elements.empty()) {
        out += kNoElementsLine;
    } else {
        append_numbered_lines(out, elements, kFullTextPromptElements,
                              [](const std::string& line) { return line; });
        // With 620 elements, 500 lines are listed followed by "... and 120 more actionable
        // elements".
        if (elements.size() > kFullTextPromptElements)
            out += fmt::format("... and {} more actionable elements\n", elements.size() - kFullTextPromptElements);
    }
    // A missing or empty full text gives the "No additional text content" header instead of a text
    // section.
    if (state.full_text && !state.full_text->empty()) {
        out += fmt::format("\n## Complete Other Visible Text ({} characters)\n", state.full_text->size());
        out += "(This may contain redundant info from elements above - that's fine)\n";
        out += *state.full_text;
        out += "\n";
    } else {
        out += "\n## No additional text content available\n";
    }
    out += "\nNow you have access to the full text content AND elements. Provide your next command:\n";
    out += kFormatLine;
    return out;
}

}  // namespace engine::automation_agent_engine
