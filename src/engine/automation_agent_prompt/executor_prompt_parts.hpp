#pragma once
// What the two executor system prompts (recorded runs and prompt-generated runs)
// share: the command vocabulary they teach, the fixed system lines, and the
// tail that both append after their fixed body (extra block, tool list,
// objective, additional instructions).
//
// The texts keep the names the model knows the desktop by ("macOS", "cmd+c");
// the desktop layer maps cmd to the platform's own modifier.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine::automation_agent_prompt {

// Which executor prompt is being built.
enum class Variant { Recorded, Synthetic };

inline constexpr std::string_view kRuleLine = "────────────────────────────";

// The texts each prompt writes in its own words.
struct FixedTexts {
    std::string_view opening;
    std::string_view principles;       // "# CORE PRINCIPLES" and its sections
    std::string_view context;          // what comes between the element format and the system context
    std::string_view memory_usage;     // "# MEMORY USAGE"
    std::string_view response_format;  // under "# YOUR RESPONSE FORMAT"
};

// One entry of the command grammar, keyed by its command (WRITE_FILE's entry
// spans its three lines).
struct GrammarLine {
    std::string_view command;
    std::string_view text;
};

// How a prompt's grammar differs from the recorded-run prompt's.
struct GrammarEdit {
    std::vector<std::string_view> dropped;
    std::vector<std::pair<std::string_view, std::string_view>> replaced;  // command, its own line
    std::string_view inserted_after;                                      // a command of the table
    std::vector<GrammarLine> inserted;
};

// The recorded-run prompt's grammar lines in order, with the edit applied.
std::vector<GrammarLine> edited_grammar(const GrammarEdit& edit);
// Each line followed by a line break.
std::string grammar_text(const std::vector<GrammarLine>& lines);

// The opening, the fixed body (the shared system lines, the command reference in
// the variant's order, the response format and the grammar), then the extra
// block, the tool list, the objective and the additional instructions ("None
// provided" and empty ones count as absent).
std::string executor_prompt(Variant variant, const FixedTexts& texts, std::string_view product_folder,
                            const std::optional<std::string>& objective,
                            const std::optional<std::string>& additional_instructions,
                            const std::optional<std::string>& extra_block);

// The user's home folder joined with "Vestrel", or "{vestrel_dir}" without one.
std::string product_folder();

// "\n{rule}\n# TASK CONTEXT\n{rule}".
std::string task_context_header();

// A description or script text exactly "Not available" counts as absent.
bool is_given(const std::optional<std::string>& text);

}  // namespace engine::automation_agent_prompt
