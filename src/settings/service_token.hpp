#pragma once
// The sign-in token of the maker's cloud service, kept like a credential: in the
// secret store when one is active (the user_auth row then holds the mask),
// otherwise in the row. The rows are read and written under the connection lock,
// the secret store is called after releasing it.

#include <optional>
#include <string>

#include "core/result.hpp"
#include "entity/user_auth.hpp"

namespace configuration::state {
class ServiceAccess;
}

namespace settings::service_token {

// Stores the sign-in and returns it with its token. A secret store that fails
// fails the sign-in and leaves the table unchanged.
core::Result<entity::user_auth::UserAuth> save_sign_in(const configuration::state::ServiceAccess& app,
                                                       const std::string& user_id,
                                                       const std::optional<std::string>& email,
                                                       const std::string& token, const std::string& expires_at);

// The user's token while its expiry is later than now; none when there is no
// sign-in or it expired.
core::Result<std::optional<std::string>> valid_token(const configuration::state::ServiceAccess& app,
                                                     const std::string& user_id);

// Removes the sign-in and its token.
core::Result<void> clear_sign_in(const configuration::state::ServiceAccess& app, const std::string& user_id);

}  // namespace settings::service_token
