/*
 * Builds the pieces of a PKCE authorization request from the system random source. These are a
 * verifier with its S256 challenge, a hexadecimal state value, and the authorization URL that
 * carries the challenge and the state. The verifier never enters the URL and must be kept for the
 * token exchange.
 */
#include "auth/openai_codex_oauth/pkce.hpp"

#include <fmt/format.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>

#include "auth/openai_codex_oauth/oauth_client.hpp"
#include "core/base64url.hpp"
#include "core/url_encoding.hpp"

namespace auth::openai_codex_oauth {
namespace {

core::Result<std::string> random_bytes(std::size_t count) {
    std::string bytes(count, '\0');
    // RAND_bytes returns 1 on success; any other value, 0 or -1, counts as failure.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        return core::fail("The system's random source failed");
    return bytes;
}

}  // namespace

core::Result<Pkce> generate_pkce() {
    // 64 random bytes encode to 86 Base64url characters, within the 43 to 128 characters that RFC
    // 7636 allows for a verifier.
    std::string verifier = core::base64url::encode(TRY(random_bytes(64)));
    std::string challenge = code_challenge(verifier);
    return Pkce{std::move(verifier), std::move(challenge)};
}

std::string code_challenge(std::string_view verifier) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
    // The 32-byte digest encodes to 43 characters.
    return core::base64url::encode({reinterpret_cast<const char*>(digest.data()), digest.size()});
}

core::Result<std::string> random_state() {
    std::string state;
    for (const char byte : TRY(random_bytes(16)))
        state += fmt::format("{:02x}", static_cast<unsigned char>(byte));
    return state;
}

std::string build_authorize_url(std::string_view auth_base, std::string_view challenge,
                                std::string_view state) {
    const core::url_encoding::Pairs query{
        {"response_type", "code"},
        {"client_id", std::string(kClientId)},
        {"redirect_uri", std::string(kRedirectUri)},
        {"scope", std::string(kScope)},
        {"code_challenge", std::string(challenge)},
        {"code_challenge_method", "S256"},
        {"state", std::string(state)},
        {"id_token_add_organizations", "true"},
        {"codex_cli_simplified_flow", "true"},
        {"originator", "vestrel"},
    };
    return fmt::format("{}/oauth/authorize?{}", auth_base, core::url_encoding::join_pairs(query));
}

}  // namespace auth::openai_codex_oauth
