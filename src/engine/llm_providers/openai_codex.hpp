#pragma once
// Client of the ChatGPT subscription's Responses endpoint (`api_choice`
// "openai-codex"): one streamed request whose reply arrives as server-sent
// events and is assembled while it is read. The credential is the access token
// of auth::openai_codex_oauth::get_active_credentials; the account id comes from
// inside it. Calls block the calling thread: run them off the UI thread.

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "engine/llm_providers/openai_codex_stream.hpp"
#include "engine/types/llm_session.hpp"

namespace engine::llm_providers::openai_codex {

struct Options {
    std::chrono::milliseconds connect_timeout{30'000};
    // The longest silence of the connection while the reply streams in.
    std::chrono::milliseconds silence_limit{180'000};
    // The longest a reply may stream, from its first byte.
    std::chrono::milliseconds wall_cap{900'000};
    // A run's stop token: a stop request ends the call at once.
    std::stop_token stop;
};

struct InputContent {
    std::string type;  // "output_text" for the assistant's own messages, else "input_text"
    std::string text;
};

struct InputItem {
    std::string role;
    std::vector<InputContent> content;
};

InputItem build_text_item(std::string_view role, std::string_view text);

// The reasoning effort to send: the setting trimmed and lower-cased; none for
// "", "default" and "none".
std::optional<std::string> reasoning_effort();

// One streamed request with `system_prompt` as instructions. The maximum output
// tokens of the other clients has no counterpart here.
core::Result<CodexReply> run_codex(std::string_view model, const std::vector<InputItem>& input,
                                   std::string_view access_token, std::string_view system_prompt,
                                   const Options& options = {});

// One user message; usage goes to the stateless tally on success.
core::Result<std::string> call_llm_api(std::string_view access_token, std::string_view system_prompt,
                                       std::string_view user_prompt, std::uint32_t max_tokens,
                                       const Options& options = {});

// Appends `user_message` to `session` and sends its last two messages; on
// success the usage is counted in the session and the reply appended.
core::Result<std::string> call_llm_api_with_session(std::string_view access_token, types::LLMSession& session,
                                                    std::string user_message, std::uint32_t max_tokens,
                                                    const Options& options = {});

}  // namespace engine::llm_providers::openai_codex
