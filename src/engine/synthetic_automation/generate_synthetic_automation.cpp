/*
 * Turns a typed prompt into a stored automation. The api choice comes from the argument, else from
 * the setting, and the credential from resolve_model_access. Installed app names come from the
 * permission rows. The planning loop then gives a name and steps. Steps that start with
 * "DIRECT_RESPONSE:" are stored as a row with a completed run holding the answer; any other steps
 * are stored as a row plus its description. Each store runs its writes inside
 * repository::in_transaction. Credential and planning failures come back as a response with
 * `error` set, store failures as errors.
 */
#include <fmt/format.h>

#include "core/text_cut.hpp"
#include "engine/llm_providers/provider_selection.hpp"
#include "engine/script_generator/script_generator.hpp"
#include "engine/synthetic_automation/module_log.hpp"
#include "engine/synthetic_automation/synthetic_automation.hpp"
#include "repository/automation_execution_repository.hpp"
#include "repository/automation_repository.hpp"
#include "repository/permissions_repository/permissions_repository.hpp"
#include "repository/transaction.hpp"
#include "settings/access.hpp"

namespace engine::synthetic_automation {
namespace {

namespace selection = llm_providers::provider_selection;
namespace runs = repository::automation_execution_repository;
namespace automations = repository::automation_repository;
using configuration::state::ServiceAccess;
using script_generator::ScriptGenerator;
using selection::Provider;

// The colon is part of the mark, matching the "DIRECT_RESPONSE:" prefix the planner reply puts
// before a direct answer, so substr after it yields the answer alone.
constexpr std::string_view kDirectMark = "DIRECT_RESPONSE:";

// The note each service gets in the log when its credential is found.
void log_credential(const ServiceAccess& app, const selection::ModelAccess& access) {
    // Each case but the last returns, one of them without logging; the last leaves the switch for
    // the line below, whose message depends on the subscription flag.
    switch (access.provider) {
        case Provider::Grok:
            logger()->info("🔑 Using Grok API key");
            return;
        case Provider::Proxy:
            logger()->info("🔑 Using JWT token for Dorvan proxy (user: {})",
                           settings::access::read_setting_value(app, "user_id"));
            return;
        case Provider::Gemini:
            return;
        case Provider::OpenAI:
            logger()->info("🔑 Using OpenAI API key");
            return;
        case Provider::OpenAICodex:
            logger()->info("🔑 Using ChatGPT subscription (OAuth)");
            return;
        case Provider::Claude:
            break;
    }
    logger()->info(access.subscription ? "🔑 Using Claude subscription OAuth token"
                                       : "🔑 Using Claude API key");
}

// Non-empty application names of the permission rows, in stored order.
std::vector<std::string> installed_apps(const ServiceAccess& app) {
    // A failed read is logged and gives an empty list, so planning goes on without app names.
    auto permissions =
        app.db([](SQLite::Database& db) { return repository::permissions_repository::get_permissions(db); });
    std::vector<std::string> names;
    if (!permissions) {
        logger()->error("Failed to get installed apps: {}", permissions.error());
        return names;
    }
    for (const auto& permission : *permissions)
        if (!permission.app_name.empty()) names.push_back(permission.app_name);
    return names;
}

// Adds context to a failed result: a save error becomes "Failed to create automation: <error>". A
// success passes through unchanged, so TRY can unwrap it.
template <class T>
core::Result<T> step(core::Result<T> result, std::string_view failure) {
    if (!result) return core::fail(fmt::format("{}: {}", failure, result.error()));
    return result;
}

// The row with its description, in one transaction.
core::Result<SyntheticGenerationResponse> store_plan(const ServiceAccess& app, const std::string& prompt,
                                                     const std::string& name, const std::string& steps) {
    auto id = app.db_mut([&](SQLite::Database& db) {
        return repository::in_transaction(db, [&]() -> core::Result<std::int64_t> {
            // Saved with "{}" where the agent-mode row gets an empty string; the description is
            // written next with the new id.
            const auto id = TRY(step(automations::save_automation(db, name, prompt, "", "{}"),
                                     "Failed to create automation"));
            TRY(step(automations::update_nl_description(db, id, steps),
                     "Failed to update automation description: Failed to update automation"));
            return id;
        });
    });
    // A store failure is returned as an error, not inside the response record.
    if (!id) return core::fail(id.error());
    logger()->info("✅ Created automation record with ID: {}", *id);
    logger()->info("✅ Successfully generated synthetic automation");
    return SyntheticGenerationResponse{.success = true, .automation_id = *id, .generated_name = name};
}

// The row and its completed run holding the answer, in one transaction.
core::Result<SyntheticGenerationResponse> store_direct_answer(const ServiceAccess& app,
                                                              const std::string& prompt,
                                                              const std::string& name,
                                                              const std::string& answer) {
    logger()->info("📨 Direct response detected, skipping execution. Response length: {}", answer.size());
    auto ids = app.db_mut([&](SQLite::Database& db) {
        return repository::in_transaction(db, [&]() -> core::Result<std::pair<std::int64_t, std::int64_t>> {
            // The order matters: the run needs the automation id, and the status and message
            // updates need the run id. A failing step aborts the rest inside the transaction.
            const auto id = TRY(
                step(automations::save_automation(db, name, prompt, "", ""), "Failed to create automation"));
            const auto run =
                TRY(step(runs::create_execution_run(db, id, std::nullopt), "Failed to create execution run"));
            TRY_VOID(step(runs::update_execution_run_status_with_clipboard(db, run, "completed", std::nullopt,
                                                                           std::nullopt),
                          "Failed to update execution run status"));
            TRY(step(runs::update_completion_message(db, run, answer), "Failed to save completion message"));
            return std::pair{id, run};
        });
    });
    if (!ids) return core::fail(ids.error());
    logger()->info("✅ Created direct-response automation with ID: {}, run_id: {}", ids->first, ids->second);
    return SyntheticGenerationResponse{.success = true,
                                       .automation_id = ids->first,
                                       .generated_name = name,
                                       .direct_response = answer,
                                       .execution_run_id = ids->second};
}

}  // namespace

core::Result<SyntheticGenerationResponse> generate_synthetic_automation(
    const ServiceAccess& app, const std::string& prompt, const std::string& name,
    const std::optional<std::string>& /*api_key*/, const std::optional<std::string>& api_choice) {
    logger()->info("🤖 Starting synthetic automation generation for prompt: {}",
                   core::text_cut::echo(prompt));
    // value_or evaluates its argument first, so the setting is read even when api_choice is given.
    const std::string provider = api_choice.value_or(settings::access::read_setting_value(app, "api_choice"));
    logger()->info("🎯 Using api_choice: {}", provider);

    auto access = selection::resolve_model_access(
        app, {.api_choice = provider, .subscription_error_prefix = "ChatGPT subscription not signed in: "});
    // A missing credential is not an error result: the caller gets success false with the message
    // in `error`.
    if (!access) return SyntheticGenerationResponse{.error = access.error()};
    log_credential(app, *access);

    const std::vector<std::string> apps = installed_apps(app);
    logger()->info("📱 Found {} installed apps for prompt generation", apps.size());
    // Only the credential's length is logged.
    logger()->info("📝 Creating ScriptGenerator with api_choice: {} and key length: {}", provider,
                   access->credential.size());
    const ScriptGenerator generator(access->credential, provider);

    auto generated =
        ScriptGenerator::generate_script_from_prompt_with_memory(generator, app, prompt, name, apps);
    if (!generated) {
        logger()->error("❌ Failed to generate script: {}", generated.error());
        return SyntheticGenerationResponse{
            .error = fmt::format("Failed to generate automation: {}", generated.error())};
    }

    // The planner's name wins. It is empty only when a NAME: line carries nothing or the fallback
    // found no words in the prompt; the caller's name is used then.
    std::string chosen_name = name;
    if (!generated->name.empty()) {
        chosen_name = generated->name;
        logger()->info("Using LLM-generated name: {}", core::text_cut::echo(chosen_name));
    } else {
        logger()->info("Using user-provided name: {}", core::text_cut::echo(chosen_name));
    }

    // A direct answer needs no execution: it is stored with a completed run whose completion
    // message is the answer.
    if (generated->steps.starts_with(kDirectMark))
        return store_direct_answer(app, prompt, chosen_name, generated->steps.substr(kDirectMark.size()));
    return store_plan(app, prompt, chosen_name, generated->steps);
}

}  // namespace engine::synthetic_automation
