#pragma once
// The user's sign-in to the maker's cloud service. The token is a secret: it is
// never logged and never written as JSON.

#include <cstdint>
#include <optional>
#include <string>

#include "entity/record_fields.hpp"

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

constexpr auto fields_of(std::type_identity<UserAuth>) {
    using record_fields::field;
    return std::tuple{
        field("id", &UserAuth::id),
        field("user_id", &UserAuth::user_id),
        field("email", &UserAuth::email),
        field("auth_token", &UserAuth::auth_token),
        field("token_expires_at", &UserAuth::token_expires_at),
        field("created_at", &UserAuth::created_at),
        field("updated_at", &UserAuth::updated_at),
    };
}

}  // namespace entity::user_auth
