/*
 * Thin adapters from IPC calls to the codex OAuth functions. Login also receives the app's event
 * sink. Login and logout pass failures on through TRY, while status returns its value directly.
 */
#include "commands/openai_codex_commands.hpp"

#include "auth/openai_codex_oauth/sign_in.hpp"
#include "auth/openai_codex_oauth/status.hpp"

namespace commands::openai_codex_commands {

namespace oauth = auth::openai_codex_oauth;

core::Result<nlohmann::ordered_json> openai_codex_login(const Invocation& call) {
    return TRY(oauth::openai_codex_login(call.app(), call.app().events()));
}

core::Result<nlohmann::ordered_json> openai_codex_logout(const Invocation& call) {
    return TRY(oauth::openai_codex_logout(call.app()));
}

core::Result<nlohmann::ordered_json> openai_codex_status(const Invocation& call) {
    return oauth::openai_codex_status(call.app());
}

}  // namespace commands::openai_codex_commands
