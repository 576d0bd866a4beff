#pragma once
// Credentials (API keys, bot tokens, sign-in tokens) are kept out of the database
// when the desktop offers a secret service. This is the layer's interface and the
// process-wide store in use; start-up chooses the backend.
//
// A call may wait on the desktop's secret service for seconds: the settings layer
// calls the store only after releasing the database lock, never on the UI thread,
// and a store never takes the database lock.

#include <memory>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace platform::secrets {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The stored secret, or none when nothing is stored under `name`.
    virtual core::Result<std::optional<std::string>> get(const std::string& name) = 0;
    virtual core::Result<void> set(const std::string& name, const std::string& value) = 0;
    // Removing a name that holds nothing succeeds.
    virtual core::Result<void> remove(const std::string& name) = 0;
};

// The store in use; none means credentials stay in their settings rows, inside
// the database file that only the user can read.
std::shared_ptr<SecretStore> active_store();
void set_active_store(std::shared_ptr<SecretStore> store);

}  // namespace platform::secrets
