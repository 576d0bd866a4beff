#pragma once
// The sign-in token of the maker's cloud service, kept like a credential: in the
// secret store when one is active (the user_auth row then holds the mask),
// otherwise in the row. The rows are read and written under the connection lock,
// the secret store is called after releasing it.
//
// The row and its secret change together: a sign-in writes the row first and
// the secret after it, putting the row back when the secret cannot be written,
// so a failure at either step leaves the old token paired with its old expiry.
// The three operations are serialised among themselves, so a reader never sees
// a new expiry beside the old secret.

#include <optional>
#include <string>

#include "core/result.hpp"
#include "entity/user_auth.hpp"

namespace configuration::state {
class ServiceAccess;
}

namespace settings::service_token {

// Stores the sign-in and returns it with its token. A failure of the row or of
// the secret store fails the sign-in and leaves the earlier sign-in as it was.
core::Result<entity::user_auth::UserAuth> save_sign_in(const configuration::state::ServiceAccess& app,
                                                       const std::string& user_id,
                                                       const std::optional<std::string>& email,
                                                       const std::string& token, const std::string& expires_at);

// The user's token while its expiry is later than now; none when there is no
// sign-in or it expired. A row whose token the secret store should keep, with
// no store answering or the secret missing, counts as signed out (with a
// warning), never as a sign-in with an empty token. A store that answers with a
// failure fails the call.
core::Result<std::optional<std::string>> valid_token(const configuration::state::ServiceAccess& app,
                                                     const std::string& user_id);

// Removes the sign-in, then its secret from the active store whether or not a
// store kept it at sign-in. A secret that cannot be removed is logged and does
// not keep the user signed in.
core::Result<void> clear_sign_in(const configuration::state::ServiceAccess& app, const std::string& user_id);

}  // namespace settings::service_token
