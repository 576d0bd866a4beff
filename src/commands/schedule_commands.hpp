#pragma once
// The schedule and calendar views: listing, creating, changing and deleting the
// schedules on which the local scheduler starts automations. Each change is
// announced with one "schedule_changed" once the connection lock is released.

#include "commands/invocation.hpp"
#include "core/result.hpp"

namespace commands::schedule_commands {

// With the automations' names and the days as an array.
core::Result<nlohmann::ordered_json> get_all_schedules(const Invocation& call);
// The days as the stored text.
core::Result<nlohmann::ordered_json> get_schedules_for_automation(const Invocation& call);
core::Result<nlohmann::ordered_json> create_schedule(const Invocation& call);
core::Result<nlohmann::ordered_json> update_schedule(const Invocation& call);
core::Result<nlohmann::ordered_json> delete_schedule(const Invocation& call);

}  // namespace commands::schedule_commands
