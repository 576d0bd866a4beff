/*
 * Converts between the settings page's JSON record, the typed Settings struct and the rows it is
 * saved as. A single table of fields drives all three conversions. Each entry pairs a key with a
 * member pointer to either a bool or a string member of Settings. Parsing, row building and the
 * debug text each walk that table, so a new setting needs an entry here and a place in
 * saving_order.
 */
#include "configuration/settings.hpp"

#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "configuration/settings_keys.hpp"
#include "core/json_parse.hpp"

namespace configuration::settings {
namespace {

using nlohmann::json;

// One field of the record: its key, whether the page must send it, and where
// it lives in the record (exactly one of the two members is set).
struct Field {
    const char* key;
    bool required;
    // Set for boolean members; the entry's text pointer must then be null, because the walks test
    // flag first.
    bool Settings::* flag;
    std::string Settings::* text;
};

// Declaration order: also the order of the debug text.
const std::vector<Field>& fields() {
    // Built once on first call, with the thread-safe initialization of a function-local static.
    static const std::vector<Field> all{
        {"is_dev_mode", true, &Settings::is_dev_mode, nullptr},
        {"interval", true, nullptr, &Settings::interval},
        {"auto_start", false, &Settings::auto_start, nullptr},
        {"api_choice", true, nullptr, &Settings::api_choice},
        {"api_key_claude", true, nullptr, &Settings::api_key_claude},
        {"api_key_claude_oauth", false, nullptr, &Settings::api_key_claude_oauth},
        {"api_key_open_ai", true, nullptr, &Settings::api_key_open_ai},
        {"api_key_grok", true, nullptr, &Settings::api_key_grok},
        {"api_key_gemini", true, nullptr, &Settings::api_key_gemini},
        {"use_pro_model", false, &Settings::use_pro_model, nullptr},
        {"store_task_data", false, &Settings::store_task_data, nullptr},
        {"model_claude", true, nullptr, &Settings::model_claude},
        {"model_openai", true, nullptr, &Settings::model_openai},
        {"model_openai_codex", false, nullptr, &Settings::model_openai_codex},
        {"openai_codex_reasoning_effort", false, nullptr, &Settings::openai_codex_reasoning_effort},
        {"model_grok", true, nullptr, &Settings::model_grok},
        {"model_gemini", true, nullptr, &Settings::model_gemini},
    };
    return all;
}

// The order in which the rows are saved.
constexpr const char* saving_order[] = {
    "interval",        "is_dev_mode",    "auto_start",   "api_choice",         "api_key_claude",
    "api_key_claude_oauth", "api_key_open_ai", "api_key_grok", "api_key_gemini", "use_pro_model",
    "store_task_data", "model_claude",   "model_openai", "model_openai_codex", "model_grok",
    "model_gemini",    "openai_codex_reasoning_effort",
};

}  // namespace

core::Result<Settings> settings_from_json(const json& object) {
    // Arrays, strings and other non-object JSON are refused before any field is read.
    if (!object.is_object()) return core::fail("invalid type: expected a settings object");
    Settings settings;
    for (const auto& field : fields()) {
        auto it = object.find(field.key);
        // An absent optional key keeps the struct's default: false for booleans, an empty string
        // for text.
        if (it == object.end()) {
            if (field.required) return core::fail(fmt::format("missing field `{}`", field.key));
            continue;
        }
        if (field.flag) {
            if (!it->is_boolean())
                return core::fail(fmt::format("invalid type for field `{}`: expected a boolean", field.key));
            // Only real JSON booleans pass: "true" as a string or the number 1 is refused with the
            // key named.
            settings.*field.flag = it->get<bool>();
        } else {
            if (!it->is_string())
                return core::fail(fmt::format("invalid type for field `{}`: expected a string", field.key));
            settings.*field.text = it->get<std::string>();
        }
    }
    return settings;
}

core::Result<Settings> settings_from_json_text(std::string_view text) {
    // TRY returns early with the parser's error, such as a duplicate key, before any field is
    // checked.
    return settings_from_json(TRY(core::json_parse::parse_refusing_duplicates(text)));
}

std::vector<entity::setting::Setting> setting_rows(const Settings& settings) {
    std::vector<entity::setting::Setting> rows;
    // Rows follow saving_order, not the field table. A key listed there without a field yields no
    // row, and a field missing from the list is never saved.
    for (std::string_view key : saving_order) {
        for (const auto& field : fields()) {
            if (key != field.key) continue;
            // Booleans become text, so a false auto_start yields the row value "false".
            rows.push_back({field.key, field.flag ? std::string(settings.*field.flag ? "true" : "false")
                                                  : settings.*field.text});
        }
    }
    return rows;
}

std::string debug_text(const Settings& settings) {
    std::string out = "Settings { ";
    bool first = true;
    for (const auto& field : fields()) {
        if (!first) out += ", ";
        first = false;
        out += field.key;
        out += ": ";
        if (field.flag) {
            out += settings.*field.flag ? "true" : "false";
        } else if (settings_keys::is_credential_key(field.key)) {
            const auto& secret = settings.*field.text;
            out += secret.empty() ? "<empty>" : fmt::format("<set, {} bytes>", secret.size());
        } else {
            // The value is dumped as a JSON string, so quotes and control characters are escaped:
            // interval 10 prints as "10" with the quotes.
            out += json(settings.*field.text).dump();
        }
    }
    return out + " }";
}

}  // namespace configuration::settings
