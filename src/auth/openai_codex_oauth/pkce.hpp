#pragma once
// The pieces of an authorization request with PKCE (RFC 7636, method S256).

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace auth::openai_codex_oauth {

struct Pkce {
    std::string verifier;   // 86 characters: 64 random bytes, URL-safe Base64
    std::string challenge;  // 43 characters: the verifier's SHA-256, URL-safe Base64
};

// From the system's cryptographic random source; fails only when it does.
core::Result<Pkce> generate_pkce();

// The S256 challenge of a verifier.
std::string code_challenge(std::string_view verifier);

// 32 lower-case hexadecimal digits of 16 random bytes.
core::Result<std::string> random_state();

// The authorization endpoint under `auth_base` with the query of this client:
// response type, client id, redirect URI, scope, challenge and method, state and
// the flow's flags, each value percent-encoded.
std::string build_authorize_url(std::string_view auth_base, std::string_view challenge,
                                std::string_view state);

}  // namespace auth::openai_codex_oauth
