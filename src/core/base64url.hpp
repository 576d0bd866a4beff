#pragma once
// The URL-safe Base64 alphabet without padding (RFC 4648, section 5), as OAuth
// (PKCE) and JSON Web Tokens use it.

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace core::base64url {

std::string encode(std::string_view bytes);

// Strict: "=" signs, characters outside the alphabet and a length no encoding
// has are errors.
core::Result<std::string> decode(std::string_view text);

}  // namespace core::base64url
