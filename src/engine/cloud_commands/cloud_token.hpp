#pragma once
// The signed-in user's bearer token for the cloud service.

#include <optional>
#include <string>

#include "configuration/state.hpp"
#include "core/result.hpp"

namespace engine::cloud_commands {

// The valid token of the user named by the setting "user_id"; none when that
// user is not signed in. A failed lookup is "Failed to fetch auth token: " and why.
core::Result<std::optional<std::string>> find_jwt(const configuration::state::ServiceAccess& app);

// The same with "No valid auth token — please sign in." for no token.
core::Result<std::string> get_jwt(const configuration::state::ServiceAccess& app);

}  // namespace engine::cloud_commands
