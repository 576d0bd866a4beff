#pragma once
// The ChatGPT subscription's OAuth client registration and the sign-in's fixed
// values. The sign-in host is a deployment value (VESTREL_CHATGPT_AUTH_URL).

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace auth::openai_codex_oauth {

inline constexpr std::string_view kClientId = "app_Qt4wLp9Rz2NcVb6Hs8YdKfJm";
inline constexpr std::uint16_t kCallbackPort = 1455;
inline constexpr std::string_view kCallbackPath = "/auth/callback";
// Registered with the client: the same text goes into the authorization request
// and the token exchange.
inline constexpr std::string_view kRedirectUri = "http://localhost:1455/auth/callback";
inline constexpr std::string_view kScope = "openid profile email offline_access";

inline constexpr std::chrono::milliseconds kSignInWait{300'000};
inline constexpr std::chrono::milliseconds kTokenRequestTimeout{30'000};
// Credentials with less time left than this are refreshed before use.
inline constexpr std::int64_t kRefreshMarginMs = 60'000;

// The sign-in host without a trailing "/"; "/oauth/authorize" and "/oauth/token" live there.
core::Result<std::string> auth_base_url();

}  // namespace auth::openai_codex_oauth
