#pragma once
// An account service's signing key made for a test: its certificate for the
// published certificate list, and identity tokens signed with it.
//
//   IdentityTokenSigner service;
//   server.on("GET", "/certs", ... json{{"k1", service.certificate()}} ...);
//   auto token = service.token({{"alg", "RS256"}, {"kid", "k1"}}, claims);

#include <openssl/evp.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace test_support {

class IdentityTokenSigner {
public:
    IdentityTokenSigner();

    // A self-signed certificate of the public key, as PEM.
    std::string certificate() const;

    // RS256 over `text`.
    std::string sign(const std::string& text) const;

    // header.claims.signature, each part base64url.
    std::string token(const nlohmann::json& header, const nlohmann::json& claims) const;

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

// An emulator's token: header {"alg": "none"} and no signature.
std::string unsigned_identity_token(const nlohmann::json& claims);

// Seconds since the epoch, `offset` from now.
std::int64_t epoch_seconds_from_now(std::int64_t offset);

}  // namespace test_support
