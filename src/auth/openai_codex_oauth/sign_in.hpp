#pragma once
// Signing in to the ChatGPT subscription in the browser: the OAuth 2.0
// authorization-code flow with PKCE, its redirect caught by a loopback listener
// on 127.0.0.1, and the first tokens stored as the subscription's credentials.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "auth/openai_codex_oauth/oauth_client.hpp"
#include "auth/openai_codex_oauth/status.hpp"
#include "auth/openai_codex_oauth/token_endpoint.hpp"
#include "core/result.hpp"
#include "platform/shell/opener.hpp"

namespace core {
class AppHandle;
class Runtime;
}  // namespace core

namespace auth::openai_codex_oauth {

// The page the browser shows once the redirect has arrived.
extern const std::string_view kCallbackPage;

using BrowserOpener = std::function<core::Result<void>(const std::string& url)>;

struct SignInOptions {
    std::uint16_t port = kCallbackPort;
    std::chrono::milliseconds wait = kSignInWait;
    BrowserOpener open_browser = platform::shell::open_https_link;
    core::Runtime* runtime = nullptr;  // the process runtime when none
    TokenEndpointOptions token_endpoint;
};

// Listens for the redirect, sends the user to the authorization page (emitting
// "openai-codex-oauth://opening-browser" with its address, and
// "openai-codex-oauth://manual-url" when the browser cannot be opened), waits for
// the callback that carries this sign-in's state, exchanges its code and stores
// the credentials. Requests for anything else, or with another state, are
// answered with an error and the wait goes on. Blocks for up to `wait`.
core::Result<CodexAuthStatus> openai_codex_login(const configuration::state::ServiceAccess& app,
                                                 const core::AppHandle& events,
                                                 const SignInOptions& options = {});

}  // namespace auth::openai_codex_oauth
