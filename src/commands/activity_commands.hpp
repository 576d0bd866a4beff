#pragma once
// Commands over the recorded activity.

#include "commands/invocation.hpp"
#include "core/result.hpp"

namespace commands::activity_commands {

// Today's activity items (the UTC day), or an empty list when they cannot be
// read. The `action` argument is required but not used.
core::Result<nlohmann::ordered_json> refresh_activity_log(const Invocation& call);

// Saved documents as [id, title, date] arrays, latest first.
core::Result<nlohmann::ordered_json> get_activity_history(const Invocation& call);
// [title, rendered text], or null for an unknown id.
core::Result<nlohmann::ordered_json> get_activity_full_text_by_id(const Invocation& call);
// Takes the document out of the history; true when a row was blanked.
core::Result<nlohmann::ordered_json> delete_activity(const Invocation& call);
// The automation's recorded items, oldest first; they outlive the automation.
core::Result<nlohmann::ordered_json> get_activity_logs_by_automation(const Invocation& call);

}  // namespace commands::activity_commands
