/*
 * Asks the configured model for two things: a generalized script from an automation's recorded
 * activity samples, and a readable description of a script. ask_model resolves the model service
 * and makes the call. process_automation_with_llm loads the automation and its samples, builds the
 * digest, filters it through the model and stores the script. generate_automation_summary_with_llm
 * describes an existing script, or creates and stores one first.
 * update_all_automations_with_summaries runs that for every automation without a script and stores
 * each description.
 */
#include "engine/automation_summary_engine/automation_summary_engine.hpp"

#include <fmt/format.h>

#include <limits>

#include "core/log.hpp"
#include "core/text_cut.hpp"
#include "core/utf8.hpp"
#include "engine/automation_summary_engine/digest.hpp"
#include "engine/automation_summary_engine/prompts.hpp"
#include "engine/llm_providers/provider_selection.hpp"
#include "engine/llm_providers/service_label.hpp"
#include "repository/activity_log_repository.hpp"
#include "repository/automation_repository.hpp"
#include "settings/access.hpp"

namespace engine::automation_summary_engine {
namespace {

namespace selection = llm_providers::provider_selection;
using entity::automation::Automation;
using selection::Provider;

// These are the reply caps passed to the model: a large one for the script with its questions, and
// a small one for the description.
constexpr std::uint32_t kScriptMaxTokens = 8000;
constexpr std::uint32_t kDescriptionMaxTokens = 1000;

const std::shared_ptr<spdlog::logger>& logger() {
    static auto log = core::logger_for("Vestrel::engine::automation_summary_engine");
    return log;
}

// Claude leaves the switch and takes the return after it, as does any value outside the listed
// cases.
std::string_view usage_label(const selection::ModelAccess& access) {
    switch (access.provider) {
        case Provider::Gemini:
            return "Gemini";
        case Provider::OpenAI:
            return "OpenAI";
        case Provider::OpenAICodex:
            return "ChatGPT (Codex)";
        case Provider::Grok:
            return "Grok";
        case Provider::Proxy:
            return "Proxy";
        case Provider::Claude:
            break;
    }
    return "Claude";
}

// The resolved access is kept with the reply, so a caller can label token usage by the service
// that actually answered.
struct Call {
    selection::ModelAccess access;
    selection::ModelReply reply;
};

core::Result<Call> ask_model(const configuration::state::ServiceAccess& app, std::string_view purpose,
                             std::string_view system_prompt, std::string_view message, std::uint32_t max_tokens) {
    // Access is resolved again on every call, so a settings change takes effect on the next
    // request. A failure here returns before anything is logged.
    auto access = TRY(selection::resolve_model_access(app));
    logger()->info("Using {} for automation {}", llm_providers::service_label(access.provider), purpose);
    auto reply = TRY(selection::call_llm_api(access, system_prompt, message, max_tokens));
    return Call{std::move(access), std::move(reply)};
}

core::Result<Automation> load_automation(const configuration::state::ServiceAccess& app, std::int64_t id) {
    auto found = app.db([&](SQLite::Database& db) { return repository::automation_repository::get_automation_by_id(db, id); });
    // A database error and a missing row are reported separately: the outer Result holds the query
    // error, and an empty optional means no automation has this id.
    if (!found) return core::fail(fmt::format("Failed to get automation: {}", found.error()));
    if (!*found) return core::fail(fmt::format("Automation with ID {} not found", id));
    return std::move(**found);
}

}  // namespace

bool has_generalized_script(const Automation& automation) {
    return !automation.generalized_script.empty() && automation.generalized_script != "[]";
}

core::Result<GeneralizedScript> filter_events_with_llm(const configuration::state::ServiceAccess& app,
                                                      const std::string& digest) {
    const auto call =
        TRY(ask_model(app, "event filtering", recording_analysis_prompt(), digest, kScriptMaxTokens));
    // Unlike generate_nl_description_from_script, this labels the usage with the stored
    // "api_choice" setting, not with the provider that was resolved.
    logger()->info("{} token usage for filtering - Input: {}, Output: {}",
                   settings::access::read_setting_value(app, "api_choice"), call.reply.input_tokens,
                   call.reply.output_tokens);
    // The reply is trimmed once, and both the marker count and the parser read the same trimmed
    // text.
    const std::string_view reply = core::utf8::trim(call.reply.text);
    if (const auto markers = count_generalization_markers(reply); markers > 0)
        logger()->info("Content generalization applied: {} generalized elements detected in automation script",
                       markers);
    else
        logger()->info("No content generalization indicators found - script may be highly specific to this run");
    auto script = read_recording_reply(reply);
    // A parse failure is logged here and still returned to the caller.
    if (!script) logger()->error("{}", script.error());
    return script;
}

core::Result<GeneralizedScript> process_automation_with_llm(const configuration::state::ServiceAccess& app,
                                                           std::int64_t automation_id) {
    // The automation is loaded first, so a missing id fails before the activity samples are
    // fetched.
    const Automation automation = TRY(load_automation(app, automation_id));
    auto samples = app.db([&](SQLite::Database& db) {
        return repository::activity_log_repository::get_activity_logs_by_automation_id(db, automation_id);
    });
    if (!samples) return core::fail(fmt::format("Failed to fetch activity logs: {}", samples.error()));
    logger()->info("Found {} raw activity logs for automation {}", samples->size(), automation_id);
    // A recording with no samples fails before any model call is made.
    if (samples->empty()) return core::fail(fmt::format("No activity logs found for automation {}", automation_id));

    auto script = TRY(filter_events_with_llm(app, prepare_activity_logs_for_llm(*samples, automation)));
    auto stored = app.db_mut([&](SQLite::Database& db) {
        // Only the script text is stored. The model's questions go back to the caller in the
        // returned value.
        return repository::automation_repository::update_generalized_script(db, automation_id, script.script);
    });
    if (!stored) return core::fail(fmt::format("Database error: Failed to update automation: {}", stored.error()));
    logger()->info("Successfully saved LLM-filtered events for automation {} with {} suggested questions",
                   automation_id, script.questions.size());
    return script;
}

core::Result<std::string> generate_nl_description_from_script(const configuration::state::ServiceAccess& app,
                                                              const Automation& automation) {
    const auto call = TRY(ask_model(app, "summary generation", description_prompt(), description_request(automation),
                                    kDescriptionMaxTokens));
    logger()->info("{} token usage for summary - Input: {}, Output: {}", usage_label(call.access),
                   call.reply.input_tokens, call.reply.output_tokens);
    return std::string(core::utf8::trim(call.reply.text));
}

core::Result<std::string> generate_automation_summary_with_llm(const configuration::state::ServiceAccess& app,
                                                               std::int64_t automation_id) {
    // The automation is not const, so a newly made script can be put into it below without loading
    // it again.
    Automation automation = TRY(load_automation(app, automation_id));
    if (has_generalized_script(automation)) {
        auto description = TRY(generate_nl_description_from_script(app, automation));
        logger()->info("Generated human-readable description for automation {}", automation_id);
        return description;
    }
    logger()->info("No generalized script found for automation {}. Attempting to process raw events.",
                   automation_id);
    // This is not wrapped in TRY, so that its error can be returned with the automation id in
    // front.
    auto script = process_automation_with_llm(app, automation_id);
    if (!script)
        return core::fail(
            fmt::format("Failed to generate generalized script for automation {}: {}", automation_id, script.error()));
    logger()->info("Successfully generated generalized script for automation {}", automation_id);
    automation.generalized_script = std::move(script->script);
    // The description made here is returned but not stored. update_all_automations_with_summaries
    // stores it.
    return generate_nl_description_from_script(app, automation);
}

core::Result<std::int64_t> update_all_automations_with_summaries(const configuration::state::ServiceAccess& app) {
    auto page = app.db([](SQLite::Database& db) {
        // The largest int64 limit at offset 0 fetches every automation as one page. page->first
        // holds the rows.
        return repository::automation_repository::get_automations_paginated(
            db, std::numeric_limits<std::int64_t>::max(), 0);
    });
    if (!page) return core::fail(fmt::format("Failed to get automations: {}", page.error()));
    std::int64_t updated = 0;
    for (const auto& automation : page->first) {
        // Automations that already have a script are skipped, so their description is not made
        // again.
        if (has_generalized_script(automation)) continue;
        auto description = generate_automation_summary_with_llm(app, automation.id);
        if (!description) {
            logger()->error("Failed to update automation {}: {}", automation.id, description.error());
            // A failure for one automation is logged and the loop moves on. The result counts
            // successes only, and is zero when every automation fails.
            continue;
        }
        // The description is kept where the stop of a recording keeps it.
        auto stored = app.db_mut([&](SQLite::Database& db) {
            return repository::automation_repository::update_nl_description(db, automation.id, *description);
        });
        if (!stored) {
            logger()->error("Failed to update automation {}: {}", automation.id, stored.error());
            continue;
        }
        // The count goes up only when both the description and its storing succeeded.
        ++updated;
        logger()->info("Successfully updated automation {}: {}", automation.id,
                       core::text_cut::echo(automation.name));
    }
    return updated;
}

}  // namespace engine::automation_summary_engine
