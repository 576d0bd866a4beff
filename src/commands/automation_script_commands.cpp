/*
 * Converts between a stored automation row and the editable AutomationScript view. Reading looks
 * up the row, parses its generalized script into steps and adds the additional instructions, all
 * within one db call. Writing parses the view from JSON, serialises its steps back into a JSON
 * array text, stores the fields through db_mut and answers null.
 */
#include "commands/automation_script_commands.hpp"

#include <SQLiteCpp/Database.h>

#include <nlohmann/json.hpp>

#include "core/json_parse.hpp"
#include "entity/automation.hpp"
#include "repository/automation_repository.hpp"

namespace commands::automation_script_commands {
namespace {

namespace automations = repository::automation_repository;
using entity::automation::AutomationScript;
using entity::automation::AutomationStep;

// The stored steps, or one step that carries the whole text.
std::vector<AutomationStep> steps_of(const std::string& generalized_script) {
    // Any text that does not parse to a JSON array falls through to the single-step form below.
    const auto value = core::json_parse::parse_or_discarded(generalized_script);
    if (value.is_array()) {
        std::vector<AutomationStep> steps;
        for (const auto& item : value) {
            auto step = entity::automation::automation_step_from_json(item);
            // One item that fails to convert stops the loop, and the size check then rejects the
            // whole list. For example, three items with a bad second one give 1 step against 3
            // items, so the raw-script step is used instead.
            if (!step) break;
            steps.push_back(std::move(*step));
        }
        // An empty array passes this check with zero steps and yields an empty list, not the
        // script step.
        if (steps.size() == value.size()) return steps;
    }
    // The fallback step holds the whole original text, JSON-escaped, as the string inside params.
    return {AutomationStep{.id = 1,
                           .action = "SCRIPT",
                           .description = "Execute raw script",
                           .params = nlohmann::json{{"script", generalized_script}}.dump()}};
}

}  // namespace

core::Result<nlohmann::ordered_json> get_automation_script(const Invocation& call) {
    const auto id = call.arg<std::int64_t>("automationId");
    return TRY(call.app().db([&](SQLite::Database& db) -> core::Result<AutomationScript> {
        auto automation = TRY(automations::get_automation_by_id(db, id));
        if (!automation) return core::fail("Automation not found");
        // Runs after the lookup, so an unknown id fails before this call is made.
        automations::ensure_description_column(db);
        return AutomationScript{.id = automation->id,
                                .name = automation->name,
                                .objective = automation->objective,
                                .nl_description = automation->nl_description,
                                .steps = steps_of(automation->generalized_script),
                                .additional_instructions = automations::get_additional_instructions(db, id),
                                .created_at = automation->created_at,
                                .updated_at = automation->updated_at};
    }));
}

core::Result<nlohmann::ordered_json> update_automation_script(const Invocation& call) {
    const auto id = call.arg<std::int64_t>("automationId");
    const AutomationScript script =
        TRY(entity::automation::automation_script_from_json(call.json_arg("script")));
    const automations::ScriptEdit edit{.name = script.name,
                                       .objective = script.objective,
                                       .steps_json = nlohmann::ordered_json(script.steps).dump(),
                                       .nl_description = script.nl_description,
                                       .additional_instructions = script.additional_instructions};
    TRY_VOID(call.app().db_mut(
        [&](SQLite::Database& db) { return automations::update_automation_script(db, id, edit); }));
    return nullptr;
}

}  // namespace commands::automation_script_commands
