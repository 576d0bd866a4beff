#include "commands/authoring_commands.hpp"

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "engine/intake_engine/heuristic_questions.hpp"
#include "engine/synthetic_automation/synthetic_automation.hpp"

namespace commands::authoring_commands {
namespace {

namespace synthetic = engine::synthetic_automation;

const auto& logger() {
    static auto log = core::logger_for("Vestrel");
    return log;
}

std::string debug_optional(const std::optional<std::string>& text) {
    return text ? "Some(" + nlohmann::json(*text).dump() + ")" : "None";
}

}  // namespace

core::Result<nlohmann::ordered_json> create_agent_mode_automation(const Invocation& call) {
    const auto objective = call.arg<std::string>("objective");
    const auto name = call.arg<std::string>("name");
    logger()->info("🤖 Received create_agent_mode_automation command:");
    logger()->info("  - objective: {}", objective);
    logger()->info("  - name: {}", name);
    return TRY(synthetic::create_agent_mode_automation(call.app(), objective, name));
}

core::Result<nlohmann::ordered_json> generate_synthetic_automation(const Invocation& call) {
    const auto prompt = call.arg<std::string>("prompt");
    const auto name = call.arg<std::string>("name");
    const auto api_key = call.optional_arg<std::string>("apiKey");
    const auto api_choice = call.optional_arg<std::string>("apiChoice");
    logger()->info("🔍 Received generate_synthetic_automation command:");
    logger()->info("  - prompt: {}", prompt);
    logger()->info("  - name: {}", name);
    // The key itself is never logged.
    logger()->info("  - api_key: {} (length: {})", api_key ? "provided" : "not provided",
                   api_key ? api_key->size() : 0);
    logger()->info("  - api_choice: {}", debug_optional(api_choice));
    return TRY(synthetic::generate_synthetic_automation(call.app(), prompt, name, api_key, api_choice));
}

core::Result<nlohmann::ordered_json> generate_intake_questions(const Invocation& call) {
    return engine::intake_engine::heuristic_questions(call.arg<std::string>("objective"));
}

}  // namespace commands::authoring_commands
