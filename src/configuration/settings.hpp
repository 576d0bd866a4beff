#pragma once
// The user's settings as the settings page sends them in one record. Only a
// carrier: after saving, the settings rows are the only copy.

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include <vector>

#include "core/result.hpp"
#include "entity/setting.hpp"

namespace configuration::settings {

struct Settings {
    bool is_dev_mode = false;
    std::string interval;
    bool auto_start = false;
    std::string api_choice;
    std::string api_key_claude;
    std::string api_key_claude_oauth;
    std::string api_key_open_ai;
    std::string api_key_grok;
    std::string api_key_gemini;
    bool use_pro_model = false;
    bool store_task_data = false;
    std::string model_claude;
    std::string model_openai;
    std::string model_openai_codex;
    std::string openai_codex_reasoning_effort;
    std::string model_grok;
    std::string model_gemini;
};

// Strict reading of the page's JSON text: required keys must be present, every
// value must have its exact type (JSON booleans, JSON strings), a key given twice
// is an error, unknown keys are dropped. Errors name the key:
//   "missing field `interval`", "duplicate field `interval`",
//   "invalid type for field `interval`: expected a string"
core::Result<Settings> settings_from_json_text(std::string_view text);

// The same rules on an already parsed object (which cannot show duplicates).
core::Result<Settings> settings_from_json(const nlohmann::json& object);

// The rows the record is saved as, in saving order: booleans as "true"/"false",
// texts unchanged.
std::vector<entity::setting::Setting> setting_rows(const Settings& settings);

// "Settings { is_dev_mode: false, interval: \"10\", ... }"; credentials appear
// only as their presence and length.
std::string debug_text(const Settings& settings);

}  // namespace configuration::settings
