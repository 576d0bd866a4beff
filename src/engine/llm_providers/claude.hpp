#pragma once
// Client of the Claude messages service, for both kinds of access: a console API
// key travels as "x-api-key", a subscription token (recognised by its form) as a
// bearer token with the OAuth beta header and the fixed identity block first in
// "system". Calls block the calling thread: run them off the UI thread.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "engine/llm_providers/provider.hpp"
#include "engine/types/llm_session.hpp"

namespace engine::llm_providers::claude {

inline constexpr std::string_view kIdentityText = "You are Claude Code, Anthropic's official CLI for Claude.";
inline constexpr std::chrono::milliseconds kRequestTimeout{120'000};

struct CacheControl {
    std::string type = "ephemeral";
};

struct SystemBlock {
    std::string text;
    std::optional<CacheControl> cache_control;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// How one call is made.
struct Options {
    // The whole request, connect included.
    std::chrono::milliseconds timeout = kRequestTimeout;
    // A run's stop token: a stop request ends the call at once.
    std::stop_token stop;
};

// True for a subscription OAuth token (after white-space clean-up).
bool is_subscription_token(std::string_view credential);

// Appends the authentication headers for `credential` and logs which form is used
// (never the credential itself, only its length).
void apply_auth_headers(HeaderList& headers, std::string_view credential);

// The "system" blocks: the identity text first for subscription tokens, the prompt
// (when not empty) with an ephemeral cache mark.
std::optional<std::vector<SystemBlock>> cached_system(std::string_view system_prompt, bool subscription);

using provider::ModelReply;

// One system prompt and one user message; usage goes to the stateless tally.
core::Result<ModelReply> call_llm_api(std::string_view credential, std::string_view system_prompt,
                                       std::string_view user_prompt, std::uint32_t max_tokens,
                                       const Options& options = {});

// Appends `user_message` to `session`, sends its system message and its last two
// messages, and on success counts the usage in the session and appends the reply.
core::Result<ModelReply> call_llm_api_with_session(std::string_view credential, types::LLMSession& session,
                                                    std::string user_message, std::uint32_t max_tokens,
                                                    const Options& options = {});

}  // namespace engine::llm_providers::claude
