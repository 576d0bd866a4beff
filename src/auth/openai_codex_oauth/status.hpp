#pragma once
// The sign-in state as the front end sees it, and signing out.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "entity/record_fields.hpp"

namespace configuration::state {
class ServiceAccess;
}

namespace auth::openai_codex_oauth {

struct CodexAuthStatus {
    bool logged_in = false;
    std::optional<std::string> account_id;  // null when not signed in
    std::optional<std::int64_t> expires_ms;

    bool operator==(const CodexAuthStatus&) const = default;
};

void to_json(nlohmann::ordered_json& out, const CodexAuthStatus& value);

constexpr auto fields_of(std::type_identity<CodexAuthStatus>) {
    using entity::record_fields::field;
    using S = CodexAuthStatus;
    return std::tuple{field("logged_in", &S::logged_in), field("account_id", &S::account_id),
                      field("expires_ms", &S::expires_ms)};
}

// From the stored credentials; never fails.
CodexAuthStatus openai_codex_status(const configuration::state::ServiceAccess& app);

// Empties the four rows (they stay), then the status as above.
core::Result<CodexAuthStatus> openai_codex_logout(const configuration::state::ServiceAccess& app);

}  // namespace auth::openai_codex_oauth
