#pragma once
// The desktop's Secret Service (through libsecret) as a secret store.

#include <memory>

#include "platform/secrets/secrets.hpp"

namespace platform::secrets {

// A store backed by the Secret Service when a service owns its bus name on the
// session bus; none otherwise. Every call is limited to a few seconds.
std::shared_ptr<SecretStore> connect_secret_service();

}  // namespace platform::secrets
