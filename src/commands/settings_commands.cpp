#include "commands/settings_commands.hpp"

#include "configuration/settings.hpp"
#include "core/log.hpp"
#include "engine/provider_config/provider_config.hpp"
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

}  // namespace commands::settings_commands
