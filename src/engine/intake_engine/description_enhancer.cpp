/*
 * Rewrites an automation's description with the user's clarification answers through one model
 * call. It builds a prompt from the objective, the current description and the numbered
 * question-and-answer pairs. It resolves which model and credential to use under the intake
 * limits, logs the service name, and sends the fixed system prompt with a cap of 1000 output
 * tokens. The reply text is returned as it came, and the model is expected to return only numbered
 * steps.
 */
#include "engine/intake_engine/description_enhancer.hpp"

#include <fmt/format.h>

#include "core/log.hpp"
#include "engine/llm_providers/provider_selection.hpp"

namespace engine::intake_engine {
namespace {

namespace selection = llm_providers::provider_selection;
using selection::Provider;

// This caps the reply's length; a longer enhanced description is cut off by the model service.
constexpr std::uint32_t kEnhanceMaxTokens = 1000;

constexpr std::string_view kSystemPrompt =
    "You are an expert at refining automation instructions. Your task is to enhance automation descriptions "
    "by "
    "incorporating user clarifications to make them more precise and self-contained.";

constexpr std::string_view kTaskText =
    "\n**Task**: Create an enhanced version of the automation description that:\n"
    "1. Incorporates the clarification answers naturally into the step-by-step instructions\n"
    "2. Makes the automation more specific and precise based on the user's answers\n"
    "3. CRITICAL: Replace ALL generic placeholders (like [email address], [search term], [website URL]) with "
    "the "
    "EXACT values provided in the answers\n"
    "4. Maintains the same clear, numbered step format\n"
    "5. Ensures the automation would be less likely to need clarification in future runs\n"
    "6. Be as specific as possible - use exact button names, URLs, email addresses, etc. from the answers\n\n"
    "Examples of replacements:\n"
    "- \"Type [recipient email]\" \u2192 \"Type alex@example.com\"\n"
    "- \"Navigate to [website URL]\" \u2192 \"Navigate to https://www.example.com\"\n"
    "- \"Search for [search term]\" \u2192 \"Search for quarterly report\"\n"
    "- \"Click on [headline]\" \u2192 \"Click on the first headline in the news section\"\n\n"
    "Return ONLY the enhanced description in the same numbered step format. Do not include any explanations "
    "or "
    "commentary.";

// The name is used only in the log line. Gemini falls through to the Claude labels, which matches
// the header's note that the Claude client serves it.
std::string_view service_name(const selection::ModelAccess& access) {
    switch (access.provider) {
        case Provider::Grok:
            return "Grok";
        case Provider::Proxy:
            return "Dorvan Cloud";
        case Provider::OpenAI:
            return "OpenAI";
        case Provider::OpenAICodex:
            return "ChatGPT (Subscription)";
        case Provider::Gemini:
        case Provider::Claude:
            break;
    }
    // The Claude label is the default for every provider the switch does not return from.
    return access.subscription ? "Claude (Subscription)" : "Claude";
}

}  // namespace

std::string enhancement_prompt(std::string_view objective, std::string_view description,
                               const std::vector<QuestionAnswer>& pairs) {
    std::string prompt = fmt::format(
        "## Automation Enhancement Task\n\nI need to enhance an automation's description based on "
        "clarification "
        "answers from the user.\n\n**Objective**: {}\n\n**Current Description**:\n{}\n\n**Clarification "
        "Q&A**:\n",
        objective, description);
    // Pairs are numbered from 1. For example, ("Which folder?", "C:\out") as the first pair adds
    // "1. Q: Which folder?\n   A: C:\out\n\n". With no pairs, the Q&A heading is followed directly
    // by the task text.
    for (std::size_t i = 0; i < pairs.size(); ++i)
        prompt += fmt::format("{}. Q: {}\n   A: {}\n\n", i + 1, pairs[i].first, pairs[i].second);
    prompt += kTaskText;
    return prompt;
}

core::Result<std::string> enhance_nl_description_with_clarifications(
    const configuration::state::ServiceAccess& app, std::string_view objective, std::string_view description,
    const std::vector<QuestionAnswer>& pairs) {
    // If no model access can be resolved, TRY returns its error here, before anything is logged or
    // sent.
    const auto access =
        TRY(selection::resolve_model_access(app, {.limits = selection::kIntakeAndContinuationLimits}));
    // The logger is looked up once, on the first call, and reused after that.
    static auto log = core::logger_for("Vestrel");
    log->info("Enhancing nl_description with {} clarifications using {}", pairs.size(), service_name(access));
    auto reply = TRY(selection::call_llm_api(access, kSystemPrompt,
                                             enhancement_prompt(objective, description, pairs), kEnhanceMaxTokens));
    return std::move(reply.text);
}

}  // namespace engine::intake_engine
