/*
 * Turns a finished run and the user's follow-up into a named plan with one model call.
 * generate_continuation_plan builds the prompt from the four inputs and sends it with a fixed
 * system prompt and token cap. It then hands the reply text to read_continuation_plan. That parser
 * takes the name from a leading NAME: line, or builds one from the follow-up, and keeps the
 * remaining lines as the plan text.
 */
#include "engine/script_generator/continuation_plan.hpp"

#include <fmt/format.h>

#include "core/ascii_case.hpp"
#include "core/text_cut.hpp"
#include "core/utf8.hpp"
#include "engine/continuation_planner_prompt/continuation_planner_prompt.hpp"
#include "engine/script_generator/module_log.hpp"

namespace engine::script_generator {
namespace {

using llm_providers::provider::Provider;

constexpr std::string_view kSystemPrompt =
    "You are a task continuation planner. Create clear, actionable step-by-step plans.";
constexpr std::uint32_t kPlanMaxTokens = 1500;
constexpr std::size_t kNameWords = 4;

// Splits on '\n' and drops one trailing '\r' per line so CRLF replies match. It always returns at
// least one line: "" gives one empty line, and "a\n" gives "a" and "".
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (true) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) return lines;
        text.remove_prefix(end + 1);
    }
}

bool is_name_line(std::string_view line) { return core::ascii_case::to_upper(line).starts_with("NAME:"); }

// Takes up to four runs of non-whitespace. "please book a table for two" gives "Continue: please
// book a table"; an all-blank follow-up gives "Continue: " with nothing after the space.
std::string default_name(std::string_view follow_up) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (words.size() < kNameWords) {
        at = follow_up.find_first_not_of(" \t\r\n\f\v", at);
        if (at == std::string_view::npos) break;
        const auto end = follow_up.find_first_of(" \t\r\n\f\v", at);
        words.push_back(follow_up.substr(at, end - at));
        at = end;
    }
    return fmt::format("Continue: {}", fmt::join(words, " "));
}

// Claude is the fallback for any provider value the switch does not return on.
std::string_view client_text(Provider provider) {
    switch (provider) {
        case Provider::Proxy: return "🔑 Using Dorvan Cloud proxy for continuation plan";
        case Provider::Grok: return "🔑 Using Grok API for continuation plan";
        case Provider::OpenAI: return "🔑 Using OpenAI API for continuation plan";
        case Provider::OpenAICodex: return "🔑 Using ChatGPT subscription (Codex) for continuation plan";
        case Provider::Gemini: return "🔑 Using Gemini API for continuation plan";
        case Provider::Claude: break;
    }
    return "🔑 Using Claude API for continuation plan";
}

}  // namespace

ContinuationPlan read_continuation_plan(std::string_view reply, std::string_view follow_up) {
    const auto lines = lines_of(core::utf8::trim(reply));
    ContinuationPlan plan;
    // Only the first line can supply the name, taken as everything after its first colon and
    // trimmed, so "name:  Send Invoices" gives "Send Invoices".
    if (!lines.empty() && is_name_line(lines.front()))
        plan.name = std::string(core::utf8::trim(lines.front().substr(lines.front().find(':') + 1)));
    else
        plan.name = default_name(follow_up);
    // Skips every leading blank or NAME: line, so the text starts at the first step; NAME: lines
    // further down stay in the text.
    std::size_t first = 0;
    while (first < lines.size() && (core::utf8::trim(lines[first]).empty() || is_name_line(lines[first]))) ++first;
    std::vector<std::string_view> kept(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end());
    plan.text = std::string(core::utf8::trim(fmt::format("{}", fmt::join(kept, "\n"))));
    return plan;
}

core::Result<ContinuationPlan> generate_continuation_plan(const llm_providers::provider_selection::ModelAccess& access,
                                                          const ContinuationInputs& inputs, std::stop_token stop) {
    logger()->info("Generating continuation plan for: {}", core::text_cut::echo(inputs.follow_up));
    const std::string prompt = continuation_planner_prompt::get_continuation_planner_prompt(
        inputs.previous_objective, inputs.previous_completion_message, inputs.recent_steps, inputs.follow_up);
    logger()->info("{}", client_text(access.provider));
    auto reply = TRY(llm_providers::provider_selection::call_llm_api(access, kSystemPrompt, prompt, kPlanMaxTokens,
                                                                     std::move(stop)));
    ContinuationPlan plan = read_continuation_plan(reply.text, inputs.follow_up);
    logger()->info("Generated continuation name: {}", core::text_cut::echo(plan.name));
    // The empty check is needed because lines_of returns one line even for empty text.
    logger()->info("Generated continuation plan with {} lines", plan.text.empty() ? 0 : lines_of(plan.text).size());
    return plan;
}

}  // namespace engine::script_generator
