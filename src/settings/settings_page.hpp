#pragma once
// The settings as the settings page reads and saves them.

#include <vector>

#include "configuration/settings.hpp"
#include "core/result.hpp"
#include "entity/setting.hpp"

namespace configuration::state {
class ServiceAccess;
}

namespace settings::settings_page {

// Every row in storage order; a credential shows only whether it is set (the
// mask, or the empty text). Answered from the rows alone: the secret store is
// never asked, so this never waits on it.
core::Result<std::vector<entity::setting::Setting>> list_settings(const configuration::state::ServiceAccess& app);

// Saves the page's record as its 17 rows, in their saving order. The rows tell
// which credentials are set; credentials then go to the secret store, without
// the connection lock, and the rows are written under one hold of it. The first
// failure ends the save: the rows before it stay written, the later ones keep
// their old values.
core::Result<void> save_settings(const configuration::state::ServiceAccess& app,
                                 const configuration::settings::Settings& record);

}  // namespace settings::settings_page
