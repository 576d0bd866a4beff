/*
 * Builds a context message from a follow-up request and asks the classifier model to route it as
 * continuation or quick_reply. classify_continuation_prompt gets access through classifier_access
 * and sends kContinuationClassifierSystemPrompt with continuation_user_message. It parses the
 * reply with extract_json_and_parse and passes the result through narrowed. A missing access, a
 * failed call or an unreadable reply each return default_result.
 */
#include "engine/remote_bridge/continuation_prompt_classifier.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/text_cut.hpp"
#include "core/utf8.hpp"
#include "engine/remote_bridge/classifier_access.hpp"
#include "engine/remote_bridge/classifier_prompts.hpp"
#include "engine/remote_bridge/module_log.hpp"

namespace engine::remote_bridge {
namespace {

// Caps on how many recent steps and chat lines reach the model; longer lists are cut.
constexpr std::size_t kMaxSteps = 20;
constexpr std::size_t kMaxChatLines = 10;

// The fallback: continuation at confidence 0.5, with no reply text.
PromptClassificationResult default_result() { return {.classification = "continuation", .confidence = 0.5F}; }

// Appends format(line) for the first `limit` entries in list order, or for every entry when the
// list is shorter.
template <class Format>
void append_first(std::string& out, const std::vector<std::string>& lines, std::size_t limit, Format format) {
    for (std::size_t i = 0; i < std::min(limit, lines.size()); ++i) out += format(lines[i]);
}

// The model's label narrowed to the two routes.
PromptClassificationResult narrowed(PromptClassificationResult result) {
    const std::string lowered = core::utf8::to_lower(result.classification);
    // Any label beginning with "continu" in any case, such as "continue_task" or "Continuation",
    // becomes "continuation" and keeps its reply.
    if (lowered.starts_with("continu")) {
        result.classification = "continuation";
    } else if (lowered != "quick_reply") {
        logger()->warn(
            "[RemoteBridge] Continuation classifier returned unknown label '{}' — defaulting to continuation",
            result.classification);
        // An unknown label also loses its reply, since continuation carries none. A label equal to
        // quick_reply apart from case passes the check above with its spelling unchanged.
        result.classification = "continuation";
        result.reply.reset();
    }
    return result;
}

}  // namespace

std::string continuation_user_message(const ContinuationPromptRequest& request) {
    // Example: objective "Book a flight", no completion message, two steps and a running task give
    // the objective block, then the steps heading with two "- " lines, then the RUNNING note.
    // Absent or empty lists add no heading.
    std::string context = fmt::format("Previous task objective:\n{}\n", request.previous_objective);
    if (request.previous_completion_message && !request.previous_completion_message->empty())
        context += fmt::format("\nLast completion message:\n{}\n", *request.previous_completion_message);
    if (request.recent_steps && !request.recent_steps->empty()) {
        context += "\nRecent execution steps (most recent last):\n";
        append_first(context, *request.recent_steps, kMaxSteps,
                     [](const std::string& step) { return fmt::format("- {}\n", step); });
    }
    if (request.chat_history && !request.chat_history->empty()) {
        context += "\nRecent chat exchanges:\n";
        append_first(context, *request.chat_history, kMaxChatLines,
                     [](const std::string& line) { return line + "\n"; });
    }
    context += request.is_playing
                   ? "\nThe task is currently RUNNING — the user's message may be an interrupt/redirect.\n"
                   : "\nThe task has COMPLETED — the user's message may extend it or just chat.\n";
    // The prompt goes inside quotes exactly as given, with no escaping, after a --- separator.
    return fmt::format(
        "{}---\n\nUser's follow-up message:\n\"{}\"\n\nClassify as continuation or quick_reply.", context,
        request.prompt);
}

PromptClassificationResult classify_continuation_prompt(const configuration::state::ServiceAccess& app,
                                                        const ContinuationPromptRequest& request) {
    logger()->info("[RemoteBridge] classify_continuation_prompt: {}", core::text_cut::echo(request.prompt));
    const ClassifierAccess chosen = classifier_access(app);
    // Only missing access leads to the default here; known_choice is not consulted.
    if (!chosen.access) {
        logger()->warn("[RemoteBridge] No API key for continuation classifier — defaulting to continuation");
        return default_result();
    }
    auto reply = ask_classifier(*chosen.access, kContinuationClassifierSystemPrompt,
                                continuation_user_message(request));
    if (!reply) {
        logger()->warn(
            "[RemoteBridge] Continuation classifier LLM call failed: {} — defaulting to continuation",
            reply.error());
        return default_result();
    }
    auto parsed = extract_json_and_parse(*reply);
    if (!parsed) {
        logger()->warn(
            "[RemoteBridge] Failed to parse continuation classifier response '{}': {} — defaulting to "
            "continuation",
            *reply, parsed.error());
        return default_result();
    }
    PromptClassificationResult result = narrowed(std::move(*parsed));
    logger()->info("[RemoteBridge] Continuation classification: {}", debug_form(result));
    return result;
}

}  // namespace engine::remote_bridge
