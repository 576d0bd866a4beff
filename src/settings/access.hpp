#pragma once
// One-key settings reads and writes for code that holds the application state:
// each takes and releases the shared connection's lock on its own, so two reads
// in a row may see a write made between them. Credentials are read and written
// through the secret store after the lock is released (see credentials.hpp):
// these calls may wait on it, so the UI thread does not make them for a
// credential key. Reads never fail.

#include <string>

#include "core/result.hpp"
#include "entity/setting.hpp"

namespace configuration::state {
class ServiceAccess;
}

namespace settings::access {

// The key with its value (empty when absent or on any error; a credential the
// secret store cannot give reads as empty, with a warning in the log).
entity::setting::Setting read_setting_record(const configuration::state::ServiceAccess& app, const std::string& key);
std::string read_setting_value(const configuration::state::ServiceAccess& app, const std::string& key);
// True exactly when the value is "true".
bool read_setting_flag(const configuration::state::ServiceAccess& app, const std::string& key);
// The store's error is handed back unchanged. For a credential the mask leaves
// it unchanged and the empty text removes it.
core::Result<void> write_setting(const configuration::state::ServiceAccess& app, const std::string& key,
                                 const std::string& value);

}  // namespace settings::access
