/*
 * Resolves the sign-in host through net::service_base_url, from VESTREL_CHATGPT_AUTH_URL or a
 * built-in default.
 */
#include "auth/openai_codex_oauth/oauth_client.hpp"

#include "net/service_url.hpp"

namespace auth::openai_codex_oauth {

core::Result<std::string> auth_base_url() {
    return net::service_base_url("VESTREL_CHATGPT_AUTH_URL", "https://auth.openai.com");
}

}  // namespace auth::openai_codex_oauth
