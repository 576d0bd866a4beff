#pragma once
// The JSON body of the OAuth token endpoint. Its texts may hold tokens, so what
// goes into an error text is only what the server said was wrong ("error" and
// "error_description"), never the body itself.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace auth::openai_codex_oauth {

struct TokenResponse {
    std::optional<std::string> access_token;
    std::optional<std::string> refresh_token;
    std::optional<std::int64_t> expires_in;  // seconds
    std::optional<std::string> error;
    std::optional<std::string> error_description;
};

// Every member is optional and others are ignored; a member of the wrong type
// is an error naming it (the text never quotes the body).
core::Result<TokenResponse> parse_token_response(std::string_view body);

// "error — error_description" of a body, either part alone when the other is
// missing, and "no error given" for a body that names none.
std::string error_details(std::string_view body);

// Milliseconds since 1970 when a token that lives `expires_in` seconds from
// `now_ms` expires; an error when that is beyond a signed 64-bit count.
core::Result<std::int64_t> expiry_ms(std::int64_t now_ms, std::int64_t expires_in);

}  // namespace auth::openai_codex_oauth
