#pragma once
// The ChatGPT account id carried inside a subscription access token (a JSON Web
// Token): the member "chatgpt_account_id" of the provider's namespaced
// authentication claim in the token's payload. The signature is not checked:
// the token came from the token endpoint over TLS, and the service checks it.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace auth::openai_codex_oauth {

// The provider's API host followed by "/auth". A fixed key, whatever address
// the sign-in is configured to use: the tokens carry it.
inline constexpr std::string_view kAuthClaim = "https://api.openai.com/auth";

// The account id, or an error text saying what is wrong with the token.
core::Result<std::string> account_id_from_token(std::string_view access_token);

// The same without the reason.
std::optional<std::string> decode_account_id(std::string_view access_token);

}  // namespace auth::openai_codex_oauth
