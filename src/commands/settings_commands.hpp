#pragma once
// Commands over the user's settings.

#include "commands/invocation.hpp"
#include "core/result.hpp"

namespace commands::settings_commands {

// Every settings row as {setting_key, setting_value}, in storage order; credentials
// arrive masked (set) or empty (unset), never whole.
core::Result<nlohmann::ordered_json> get_latest_settings(const Invocation& call);

// Stores the page's settings record as its 17 rows, then hands the model names and
// the reasoning effort to the model clients. A credential sent back as the mask
// keeps its stored value.
core::Result<nlohmann::ordered_json> update_settings(const Invocation& call);

// The stored value of one key ("" when absent); a credential's as the mask
// when set, never whole.
core::Result<nlohmann::ordered_json> get_setting(const Invocation& call);

// Stores one key's value. Credentials are refused: they change through
// update_settings only, where the mask means "unchanged".
core::Result<nlohmann::ordered_json> set_setting(const Invocation& call);

}  // namespace commands::settings_commands
