#pragma once
// The skills page: listing, creating, editing, deleting and switching skills.
// Each change is announced with "skill_changed" ({action, id}) once the
// connection lock is released.

#include "commands/invocation.hpp"
#include "core/result.hpp"

namespace commands::skill_commands {

core::Result<nlohmann::ordered_json> get_all_skills(const Invocation& call);
core::Result<nlohmann::ordered_json> create_skill(const Invocation& call);
// An unknown skillId fails and sends no event.
core::Result<nlohmann::ordered_json> update_skill(const Invocation& call);
// False for a default skill or an unknown id; the event is sent either way.
core::Result<nlohmann::ordered_json> delete_skill(const Invocation& call);
// An unknown skillId fails and sends no event.
core::Result<nlohmann::ordered_json> toggle_skill_active(const Invocation& call);

}  // namespace commands::skill_commands
