#pragma once
// The subscription's credentials, kept only as four settings rows (and so, for
// the tokens, in the secret store when there is one). Nothing is cached in
// memory: every load reads the rows again.

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace configuration::state {
class ServiceAccess;
}

namespace auth::openai_codex_oauth {

struct CodexCredentials {
    std::string access;
    std::string refresh;
    std::int64_t expires_ms = 0;  // since 1970-01-01 UTC
    std::string account_id;

    bool operator==(const CodexCredentials&) const = default;
};

// The process clock's wall time in milliseconds since 1970 (0 before then).
std::int64_t now_ms();

// None when the access token, the refresh token or the account id is empty. An
// expiry that is not a decimal number reads as 0 (refreshed at the next use).
std::optional<CodexCredentials> load(const configuration::state::ServiceAccess& app);

// Writes access, refresh, expiry and account id in that order; the first
// failure stops and is the result ("Failed to persist {key}: {error}").
core::Result<void> store(const configuration::state::ServiceAccess& app, const CodexCredentials& credentials);

// Writes the empty text to the four rows (signed out).
core::Result<void> clear(const configuration::state::ServiceAccess& app);

}  // namespace auth::openai_codex_oauth
