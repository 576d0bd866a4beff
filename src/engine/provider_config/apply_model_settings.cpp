/*
 * Reads the stored model names and the Codex reasoning effort and pushes them into the in-memory
 * provider configuration. The start-up form first clears a retired Codex model from the store.
 * Both forms then share one apply step, so the two paths set exactly the same providers in the
 * same order.
 */
#include "engine/provider_config/apply_model_settings.hpp"

#include "core/log.hpp"
#include "engine/provider_config/provider_config.hpp"
#include "settings/access.hpp"

namespace engine::provider_config {
namespace {

using settings::access::read_setting_value;

// Only these two exact, case-sensitive names count as retired; any other stored value is applied
// unchanged.
bool is_retired_codex_model(const std::string& model) { return model == "gpt-5" || model == "gpt-5-codex"; }

// Each value goes through set_model, so an empty stored setting removes that provider's override
// and get_model falls back to the built-in model.
void apply_settings(const configuration::state::ServiceAccess& app, const std::string& codex_model) {
    set_model(Provider::Claude, read_setting_value(app, "model_claude"));
    set_model(Provider::OpenAI, read_setting_value(app, "model_openai"));
    set_model(Provider::OpenAICodex, codex_model);
    set_model(Provider::Grok, read_setting_value(app, "model_grok"));
    set_model(Provider::Gemini, read_setting_value(app, "model_gemini"));
    set_openai_codex_reasoning_effort(read_setting_value(app, "openai_codex_reasoning_effort"));
}

}  // namespace

void apply_model_settings(const configuration::state::ServiceAccess& app) {
    apply_settings(app, read_setting_value(app, "model_openai_codex"));
}

void migrate_and_apply_model_settings(const configuration::state::ServiceAccess& app) {
    std::string codex_model = read_setting_value(app, "model_openai_codex");
    if (is_retired_codex_model(codex_model)) {
        // Function-local static, so the logger is created once, on the first migration, and reused
        // after that.
        static auto log = core::logger_for("Vestrel::engine::provider_config");
        log->info("Migrating invalid ChatGPT subscription model '{}' -> default '{}'", codex_model,
                  default_model(Provider::OpenAICodex));
        // A failed write only means the migration runs again at the next start.
        (void)settings::access::write_setting(app, "model_openai_codex", "");
        // Cleared in memory regardless of whether the write succeeded, so this run already uses
        // the built-in Codex model.
        codex_model.clear();
    }
    apply_settings(app, codex_model);
}

}  // namespace engine::provider_config
