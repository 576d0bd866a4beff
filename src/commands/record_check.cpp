#include "commands/record_check.hpp"

#include <nlohmann/json.hpp>

#include "commands/value_check.hpp"
#include "configuration/settings.hpp"
#include "entity/automation.hpp"

namespace commands {

core::Result<void> check_settings(const nlohmann::json& value) {
    if (!value.is_object()) return core::fail(invalid_type(value, "struct Settings"));
    TRY_VOID(configuration::settings::settings_from_json(value));
    return {};
}

core::Result<void> check_automation_script(const nlohmann::json& value) {
    if (!value.is_object()) return core::fail(invalid_type(value, "struct AutomationScript"));
    TRY_VOID(entity::automation::automation_script_from_json(value));
    return {};
}

}  // namespace commands
