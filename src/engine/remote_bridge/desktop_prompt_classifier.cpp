/*
 * Builds the user turn for the desktop classifier and routes a prompt through the model. It falls
 * back to classify_with_heuristics when the API choice is unknown, when no access exists, when the
 * call fails or when the reply cannot be parsed. The model's result is returned as parsed, and its
 * label is not checked against the four the prompt names.
 */
#include "engine/remote_bridge/desktop_prompt_classifier.hpp"

#include <fmt/format.h>

#include "core/text_cut.hpp"
#include "engine/remote_bridge/classifier_access.hpp"
#include "engine/remote_bridge/classifier_prompts.hpp"
#include "engine/remote_bridge/classify_with_heuristics.hpp"
#include "engine/remote_bridge/module_log.hpp"

namespace engine::remote_bridge {
namespace {

std::string context_text(const DesktopPromptRequest& request) {
    std::string context;
    // An empty objective still counts as a previous task; only an absent one gives the no-task
    // line.
    if (!request.last_objective) {
        context = "No previous task in this session.";
    } else {
        // Whole seconds, rounded down: 90500 ms gives "90 seconds ago". An unknown time leaves
        // "Completed: " with nothing after it.
        const std::string completed =
            request.time_since_completion_ms
                ? fmt::format("{} seconds ago", *request.time_since_completion_ms / 1000)
                : std::string();
        context =
            fmt::format("Previous task: {}\nCompletion message: {}\nCompleted: {}", *request.last_objective,
                        request.last_completion_message.value_or("(no completion message)"), completed);
    }
    if (request.chat_history && !request.chat_history->empty())
        context += fmt::format("\n\nRecent conversation:\n{}", fmt::join(*request.chat_history, "\n"));
    return context;
}

}  // namespace

std::string desktop_user_message(const DesktopPromptRequest& request) {
    return fmt::format("Context:\n{}\n\nUser prompt: \"{}\"\n\nClassify this prompt.", context_text(request),
                       request.prompt);
}

PromptClassificationResult classify_desktop_prompt(const configuration::state::ServiceAccess& app,
                                                   const DesktopPromptRequest& request) {
    logger()->info("[RemoteBridge] classify_desktop_prompt: {}", core::text_cut::echo(request.prompt));
    // Deferred, so the heuristic runs only on a fallback path.
    const auto heuristic = [&] {
        return classify_with_heuristics(request.prompt, request.last_objective,
                                        request.time_since_completion_ms);
    };

    const ClassifierAccess chosen = classifier_access(app);
    // Checked before access, so each fallback logs its own reason.
    if (!chosen.known_choice) {
        logger()->warn("[RemoteBridge] Unknown API choice '{}', falling back to heuristics",
                       chosen.api_choice);
        return heuristic();
    }
    if (!chosen.access) {
        logger()->warn("[RemoteBridge] No API key for '{}', falling back to heuristics", chosen.api_choice);
        return heuristic();
    }

    auto reply =
        ask_classifier(*chosen.access, kDesktopClassifierSystemPrompt, desktop_user_message(request));
    if (!reply) {
        logger()->warn("[RemoteBridge] LLM call ({}) failed, falling back to heuristics: {}",
                       chosen.api_choice, reply.error());
        return heuristic();
    }
    auto parsed = extract_json_and_parse(*reply);
    if (!parsed) {
        logger()->warn("[RemoteBridge] Failed to parse LLM response '{}', falling back to heuristics: {}",
                       *reply, parsed.error());
        return heuristic();
    }
    logger()->info("[RemoteBridge] LLM classification ({}): {}", chosen.api_choice, debug_form(*parsed));
    return std::move(*parsed);
}

}  // namespace engine::remote_bridge
