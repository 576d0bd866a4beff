/*
 * Stores the user's answers to intake questions and, when an automation id is given, has the model
 * rewrite that automation's natural-language description with them. save_intake_answers writes the
 * answers first through write access, then reads the automation, asks the enhancer, trims its
 * reply and writes the result back. get_automation_clarifications reads the stored clarifications
 * of one automation through read access.
 */
#include "commands/intake_answer_commands.hpp"

#include <SQLiteCpp/Database.h>
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "core/utf8.hpp"
#include "engine/intake_engine/description_enhancer.hpp"
#include "repository/automation_repository.hpp"
#include "repository/clarification_repository.hpp"

namespace commands::intake_answer_commands {
namespace {

namespace clarifications = repository::clarification_repository;
namespace automations = repository::automation_repository;
using engine::intake_engine::QuestionAnswer;

// Writes the answered pairs through write access; an absent automation id is passed on as none
// rather than refused.
core::Result<void> store_answers(const configuration::state::ServiceAccess& app,
                                 std::optional<std::int64_t> automation_id,
                                 const std::vector<QuestionAnswer>& pairs) {
    return app.db_mut([&](SQLite::Database& db) {
        return clarifications::store_answered_clarifications(db, automation_id, pairs);
    });
}

}  // namespace

core::Result<nlohmann::ordered_json> save_intake_answers(const Invocation& call) {
    const auto automation_id = call.optional_arg<std::int64_t>("automationId");
    const auto pairs = call.arg<std::vector<QuestionAnswer>>("qaPairs");
    TRY_VOID(store_answers(call.app(), automation_id, pairs));
    if (!automation_id) return nullptr;

    auto automation = TRY(call.app().db(
        [&](SQLite::Database& db) { return automations::get_automation_by_id(db, *automation_id); }));
    // The answers are already stored at this point, so a missing automation fails the command
    // without undoing them.
    if (!automation) return core::fail("Automation not found");

    const std::string reply = TRY(engine::intake_engine::enhance_nl_description_with_clarifications(
        call.app(), automation->objective, automation->nl_description.value_or(""), pairs));
    const std::string_view description = core::utf8::trim(reply);
    // An empty reply would erase the plan: the stored description stays.
    if (description.empty())
        return core::fail("The model returned an empty description; the automation's description was kept");

    auto stored = call.app().db_mut([&](SQLite::Database& db) {
        // The trimmed reply is what gets stored, so leading and trailing whitespace from the model
        // never reaches the row.
        return automations::update_nl_description(db, *automation_id, description);
    });
    if (!stored)
        return core::fail(fmt::format("Database error: Failed to update automation: {}", stored.error()));
    static auto log = core::logger_for("Vestrel");
    log->info("Enhanced nl_description for automation {} with {} clarifications", *automation_id,
              pairs.size());
    return nullptr;
}

core::Result<nlohmann::ordered_json> get_automation_clarifications(const Invocation& call) {
    const auto id = call.arg<std::int64_t>("automationId");
    return TRY(
        call.app().db([&](SQLite::Database& db) { return clarifications::get_by_automation(db, id); }));
}

}  // namespace commands::intake_answer_commands
