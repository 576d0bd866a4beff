#include "commands/prompt_classification_commands.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "engine/remote_bridge/continuation_prompt_classifier.hpp"
#include "engine/remote_bridge/desktop_prompt_classifier.hpp"

namespace commands::prompt_classification_commands {

namespace bridge = engine::remote_bridge;
using Lines = std::vector<std::string>;

core::Result<nlohmann::ordered_json> classify_desktop_prompt(const Invocation& call) {
    const bridge::DesktopPromptRequest request{
        .prompt = call.arg<std::string>("prompt"),
        .last_objective = call.optional_arg<std::string>("lastObjective"),
        .last_completion_message = call.optional_arg<std::string>("lastCompletionMessage"),
        .time_since_completion_ms = call.optional_arg<std::uint64_t>("timeSinceCompletionMs"),
        .chat_history = call.optional_arg<Lines>("chatHistory"),
    };
    return bridge::classify_desktop_prompt(call.app(), request);
}

core::Result<nlohmann::ordered_json> classify_continuation_prompt(const Invocation& call) {
    const bridge::ContinuationPromptRequest request{
        .prompt = call.arg<std::string>("prompt"),
        .previous_objective = call.arg<std::string>("previousObjective"),
        .previous_completion_message = call.optional_arg<std::string>("previousCompletionMessage"),
        .recent_steps = call.optional_arg<Lines>("recentSteps"),
        .chat_history = call.optional_arg<Lines>("chatHistory"),
        .is_playing = call.optional_arg<bool>("isPlaying").value_or(false),
    };
    return bridge::classify_continuation_prompt(call.app(), request);
}

}  // namespace commands::prompt_classification_commands
