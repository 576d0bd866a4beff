#pragma once
// Checks an identity token of the account service before the native side
// trusts the sign-in it comes with. A real token must be RS256-signed by a key
// among the service's published certificates (fetched from `certs_url`, kept
// for the answer's max-age), name the project as `aud`, the project's issuer
// as `iss`, a subject, an issue time not in the future, an expiry not passed,
// and the e-mail the sign-in claims. An unsigned token (alg "none") passes only
// against an emulator, and only after the emulator's account lookup knows it.
//
//   IdentityTokenVerifier verifier(config);
//   auto identity = TRY(verifier.verify(token, "ada@example.com"));

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace auth::identity_token {

struct VerifierConfig {
    std::string project_id;
    std::string issuer;     // the expected `iss`
    std::string certs_url;  // JSON {kid: PEM certificate}
    // Set only in emulator mode: where unsigned tokens are looked up.
    std::optional<std::string> lookup_url;
    std::string api_key;  // sent with the lookup

    bool operator==(const VerifierConfig&) const = default;
};

struct VerifiedIdentity {
    std::string subject;
    std::string email;
};

class IdentityTokenVerifier {
public:
    explicit IdentityTokenVerifier(VerifierConfig config);
    ~IdentityTokenVerifier();

    const VerifierConfig& config() const { return config_; }

    // Fails with the first check that does not hold; `email` empty expects
    // none, and no `email` accepts any.
    core::Result<VerifiedIdentity> verify(std::string_view token, std::optional<std::string_view> email);

    struct Keys;

private:
    core::Result<void> check_signature(std::string_view kid, std::string_view signed_part, std::string_view signature);
    core::Result<void> look_up(std::string_view token);

    VerifierConfig config_;
    std::mutex mutex_;
    std::unique_ptr<Keys> keys_;
};

// The verifier for the deployment's account service (VESTREL_AUTH_*), or a
// failure naming what is not configured. It is kept (with its certificates)
// while the configuration stays the same.
core::Result<IdentityTokenVerifier*> deployment_verifier();

}  // namespace auth::identity_token
