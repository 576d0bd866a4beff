#pragma once
// Sign-in to the maker's service: the token the page brings is kept like a
// credential (settings/service_token.hpp) and the `user_id` setting names the
// signed-in user. The page is shown the mask in place of the token.

#include "commands/invocation.hpp"
#include "core/result.hpp"

namespace commands::account_commands {

// Stores the sign-in of `email` with the bearer token `password` for 30 days and
// answers {userId, email, authToken, expiresAt}.
core::Result<nlohmann::ordered_json> authenticate_user(const Invocation& call);

// The signed-in user's account object, or null when nobody is signed in.
core::Result<nlohmann::ordered_json> get_current_user(const Invocation& call);

// Answers null when `idToken` is the account service's own token for `uid`
// (whatever its e-mail address), else fails with the reason. The page checks
// the tokens of commands relayed from the web app with it.
core::Result<nlohmann::ordered_json> verify_identity_token(const Invocation& call);

// Deletes the signed-in user's sign-in and empties `user_id`.
core::Result<nlohmann::ordered_json> logout_user(const Invocation& call);

}  // namespace commands::account_commands
