#pragma once
// Commands of the ChatGPT-subscription sign-in. Each answers the sign-in status
// {logged_in, account_id, expires_ms}.

#include "commands/invocation.hpp"
#include "core/result.hpp"

namespace commands::openai_codex_commands {

// Signs in through the browser; waits up to five minutes for the redirect.
core::Result<nlohmann::ordered_json> openai_codex_login(const Invocation& call);

// Forgets the stored credentials.
core::Result<nlohmann::ordered_json> openai_codex_logout(const Invocation& call);

core::Result<nlohmann::ordered_json> openai_codex_status(const Invocation& call);

}  // namespace commands::openai_codex_commands
