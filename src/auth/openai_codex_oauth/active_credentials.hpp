#pragma once
// Credentials that are usable now, for every caller of the subscription client:
// the stored ones while they have a minute or more left, else fresh ones from
// the token endpoint, stored before they are handed out.

#include <string_view>

#include "auth/openai_codex_oauth/credentials.hpp"
#include "auth/openai_codex_oauth/token_endpoint.hpp"
#include "core/result.hpp"

namespace auth::openai_codex_oauth {

inline constexpr std::string_view kNotSignedInText =
    "Not signed in to ChatGPT. Open Settings \u2192 ChatGPT (Subscription) and sign in.";

// Refreshes are single-flight: a caller that finds a refresh under way waits
// for it and uses its credentials, since the server rotates the refresh token
// and a second refresh with the old one would fail. A failed refresh leaves the
// stored rows as they were.
core::Result<CodexCredentials> get_active_credentials(const configuration::state::ServiceAccess& app,
                                                      const TokenEndpointOptions& options = {});

}  // namespace auth::openai_codex_oauth
