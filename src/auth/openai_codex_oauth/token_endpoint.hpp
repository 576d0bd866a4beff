#pragma once
// The two requests of the OAuth token endpoint: the authorization code for the
// first tokens, and a refresh token for new ones.

#include <chrono>
#include <string_view>

#include "auth/openai_codex_oauth/credentials.hpp"
#include "auth/openai_codex_oauth/oauth_client.hpp"
#include "core/result.hpp"

namespace auth::openai_codex_oauth {

struct TokenEndpointOptions {
    std::chrono::milliseconds timeout = kTokenRequestTimeout;  // the whole request
};

// The credentials for the code that the sign-in's callback brought.
core::Result<CodexCredentials> exchange_code(std::string_view code, std::string_view verifier,
                                             const TokenEndpointOptions& options = {});

// New credentials for `refresh_token`; the refresh token is spent by the call.
core::Result<CodexCredentials> refresh_with(std::string_view refresh_token,
                                            const TokenEndpointOptions& options = {});

}  // namespace auth::openai_codex_oauth
