#include "commands/settings_commands.hpp"

#include "configuration/settings.hpp"
#include "core/log.hpp"
#include "engine/provider_config/provider_config.hpp"
#include "repository/settings_repository.hpp"

namespace commands::settings_commands {

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto logger = core::logger_for("Vestrel");
    return logger;
}

void apply_model_settings(const configuration::settings::Settings& settings) {
    using engine::provider_config::set_model;
    set_model("claude", settings.model_claude);
    set_model("openai", settings.model_openai);
    set_model("openai-codex", settings.model_openai_codex);
    set_model("grok", settings.model_grok);
    set_model("gemini", settings.model_gemini);
    engine::provider_config::set_openai_codex_reasoning_effort(settings.openai_codex_reasoning_effort);
}

}  // namespace

core::Result<nlohmann::ordered_json> get_latest_settings(const Invocation& call) {
    log()->info("get_latest_settings: fetching latest settings from DB");
    auto rows = TRY(call.app().db(
        [](SQLite::Database& db) { return repository::settings_repository::get_settings(db); }));
    log()->info("get_latest_settings: fetched {} settings", rows.size());
    auto list = nlohmann::ordered_json::array();
    for (const auto& row : rows) list.push_back(row);
    return list;
}

core::Result<nlohmann::ordered_json> update_settings(const Invocation& call) {
    auto settings = TRY(configuration::settings::settings_from_json(call.json_arg("settings")));
    log()->info("update_settings: {}", configuration::settings::debug_text(settings));
    // A row that cannot be written ends the save; the rows before it stay written
    // and the failure is answered, with the model clients left as they were.
    TRY_VOID(call.app().db_mut(
        [&](SQLite::Database& db) { return repository::settings_repository::save_settings(db, settings); }));
    apply_model_settings(settings);
    return nullptr;
}

}  // namespace commands::settings_commands
