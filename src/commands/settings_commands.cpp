#include "commands/settings_commands.hpp"

#include <fmt/format.h>

#include "configuration/settings.hpp"
#include "configuration/settings_keys.hpp"
#include "core/log.hpp"
#include "engine/provider_config/provider_config.hpp"
#include "repository/settings_repository.hpp"
#include "settings/credentials.hpp"
#include "settings/settings_page.hpp"

namespace commands::settings_commands {

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto logger = core::logger_for("Vestrel");
    return logger;
}

void apply_model_settings(const configuration::settings::Settings& settings) {
    using engine::provider_config::Provider;
    using engine::provider_config::set_model;
    set_model(Provider::Claude, settings.model_claude);
    set_model(Provider::OpenAI, settings.model_openai);
    set_model(Provider::OpenAICodex, settings.model_openai_codex);
    set_model(Provider::Grok, settings.model_grok);
    set_model(Provider::Gemini, settings.model_gemini);
    engine::provider_config::set_openai_codex_reasoning_effort(settings.openai_codex_reasoning_effort);
}

}  // namespace

core::Result<nlohmann::ordered_json> get_latest_settings(const Invocation& call) {
    log()->info("get_latest_settings: fetching latest settings from DB");
    auto rows = TRY(settings::settings_page::list_settings(call.app()));
    log()->info("get_latest_settings: fetched {} settings", rows.size());
    auto list = nlohmann::ordered_json::array();
    for (const auto& row : rows) list.push_back(row);
    return list;
}

core::Result<nlohmann::ordered_json> update_settings(const Invocation& call) {
    auto record = TRY(configuration::settings::settings_from_json(call.json_arg("settings")));
    log()->info("update_settings: {}", configuration::settings::debug_text(record));
    // A row that cannot be saved ends the save; the rows before it stay written
    // and the failure is answered, with the model clients left as they were.
    TRY_VOID(settings::settings_page::save_settings(call.app(), record));
    apply_model_settings(record);
    return nullptr;
}

core::Result<nlohmann::ordered_json> get_setting(const Invocation& call) {
    const auto key = call.arg<std::string>("key");
    const auto row = TRY(call.app().db(
        [&](SQLite::Database& db) { return repository::settings_repository::find_setting_value(db, key); }));
    const std::string stored = row.value_or("");
    return configuration::settings_keys::is_credential_key(key) ? settings::credentials::masked(stored) : stored;
}

core::Result<nlohmann::ordered_json> set_setting(const Invocation& call) {
    const auto key = call.arg<std::string>("key");
    // The page sets only the chosen role this way; every other key (the user id,
    // the bots' allowed users, credentials) goes through its own form or command.
    if (key != configuration::settings_keys::selected_role)
        return core::fail(fmt::format("{} cannot be set this way: only selected_role can", key));
    TRY_VOID(call.app().db_mut([&](SQLite::Database& db) {
        return repository::settings_repository::insert_or_update_setting(db, {key, call.arg<std::string>("value")});
    }));
    return nullptr;
}

}  // namespace commands::settings_commands
