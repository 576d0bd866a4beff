#pragma once
// Shape checks of the record arguments: a JSON object with the record's fields,
// required fields present ("missing field `created_at`"), each of its kind.

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"

namespace commands {

core::Result<void> check_settings(const nlohmann::json& value);
core::Result<void> check_automation_script(const nlohmann::json& value);

}  // namespace commands
