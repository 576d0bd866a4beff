#pragma once
// The editable view of an automation: name, objective, description,
// additional instructions and steps. Both run under one lock of the connection.

#include "commands/invocation.hpp"
#include "core/result.hpp"

namespace commands::automation_script_commands {

// A stored script that is not a list of steps is shown as one "SCRIPT" step
// holding the whole text.
core::Result<nlohmann::ordered_json> get_automation_script(const Invocation& call);
// Writes the view's fields; `id`, `created_at` and `updated_at` of the view are
// not written. An id without a row succeeds and changes nothing.
core::Result<nlohmann::ordered_json> update_automation_script(const Invocation& call);

}  // namespace commands::automation_script_commands
