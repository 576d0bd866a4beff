#pragma once
// The user's sign-in to the maker's cloud service. The token is a secret: it is
// never logged and never written as JSON.

#include <cstdint>
#include <optional>
#include <string>

namespace entity::user_auth {

struct UserAuth {
    std::int64_t id = 0;
    std::string user_id;
    std::optional<std::string> email;
    std::string auth_token;
    std::string token_expires_at;  // as supplied by the sign-in
    std::string created_at;        // UTC, RFC 3339
    std::string updated_at;        // UTC, RFC 3339
};

}  // namespace entity::user_auth
