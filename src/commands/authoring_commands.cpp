/*
 * Bodies of the authoring commands. Each reads its arguments and logs them: texts are cut with
 * text_cut::echo, optional texts appear as Some/None, and the API key appears only as present or
 * absent with its length. The arguments then go to the repository, the synthetic-automation engine
 * or the heuristic question maker. Saving an import first renders the steps into a script text and
 * only then writes it with the connection taken for writing.
 */
#include "commands/authoring_commands.hpp"

#include <SQLiteCpp/Database.h>
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "core/text_cut.hpp"
#include "engine/intake_engine/heuristic_questions.hpp"
#include "engine/synthetic_automation/synthetic_automation.hpp"
#include "repository/automation_repository.hpp"

namespace commands::authoring_commands {
namespace {

namespace synthetic = engine::synthetic_automation;

const auto& logger() {
    static auto log = core::logger_for("Vestrel");
    return log;
}

// Renders an optional text as Some followed by the text JSON-quoted in parentheses, or as None
// when it is absent; for example, hello gives Some("hello").
std::string debug_optional(const std::optional<std::string>& text) {
    return text ? "Some(" + nlohmann::json(*text).dump() + ")" : "None";
}

// The steps as sent, each object's keys in ascending order, under "steps".
core::Result<std::string> imported_script(const nlohmann::json& steps) {
    // dump(2) indents by two spaces and throws on text that is not valid UTF-8; the catch turns
    // that exception into a failure text.
    try {
        // nlohmann::json keeps its keys sorted, whatever order the caller sent.
        return nlohmann::json{{"steps", nlohmann::json(steps)}}.dump(2);
    } catch (const std::exception& error) {
        return core::fail(fmt::format("Failed to serialize script: {}", error.what()));
    }
}

}  // namespace

core::Result<nlohmann::ordered_json> save_automation(const Invocation& call) {
    const auto name = call.arg<std::string>("name");
    const auto objective = call.arg<std::string>("objective");
    const auto description = call.optional_arg<std::string>("nlDescription");
    const auto& steps = call.json_arg("steps");
    logger()->info("📥 Saving imported automation: {}", core::text_cut::echo(name));
    logger()->info("  - objective: {}", core::text_cut::echo(objective));
    logger()->info("  - nl_description: {}", debug_optional(description));
    logger()->info("  - steps count: {}", steps.size());
    // TRY returns a serialisation failure before the database is touched.
    const std::string script = TRY(imported_script(steps));
    // The insert runs under db_mut. Its error is rewrapped below, so the page sees the "Failed to
    // save automation" prefix.
    auto id = call.app().db_mut([&](SQLite::Database& db) {
        return repository::automation_repository::save_imported_automation(db, name, objective, script,
                                                                           description);
    });
    if (!id) return core::fail(fmt::format("Failed to save automation: {}", id.error()));
    logger()->info("✅ Successfully saved imported automation with ID: {}", *id);
    // The new id is answered as a bare JSON number.
    return *id;
}

core::Result<nlohmann::ordered_json> create_agent_mode_automation(const Invocation& call) {
    const auto objective = call.arg<std::string>("objective");
    const auto name = call.arg<std::string>("name");
    logger()->info("🤖 Received create_agent_mode_automation command:");
    logger()->info("  - objective: {}", core::text_cut::echo(objective));
    logger()->info("  - name: {}", core::text_cut::echo(name));
    // TRY unwraps the engine's result, so only its JSON or its failure text reaches the page.
    return TRY(synthetic::create_agent_mode_automation(call.app(), objective, name));
}

core::Result<nlohmann::ordered_json> generate_synthetic_automation(const Invocation& call) {
    const auto prompt = call.arg<std::string>("prompt");
    const auto name = call.arg<std::string>("name");
    const auto api_key = call.optional_arg<std::string>("apiKey");
    const auto api_choice = call.optional_arg<std::string>("apiChoice");
    logger()->info("🔍 Received generate_synthetic_automation command:");
    logger()->info("  - prompt: {}", core::text_cut::echo(prompt));
    logger()->info("  - name: {}", core::text_cut::echo(name));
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
