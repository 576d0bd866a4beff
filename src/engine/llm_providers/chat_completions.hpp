#pragma once
// Clients of the two chat-completions services that share one wire format:
// OpenAI (`api_choice` "openai") and Grok ("grok"). They differ only in what
// `Service` holds. Calls block the calling thread: run them off the UI thread.
//
//   auto reply = chat_completions::call_llm_api(chat_completions::kOpenAI, key, system, prompt, 1024);

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "engine/llm_providers/call_options.hpp"
#include "engine/llm_providers/provider.hpp"
#include "engine/types/llm_session.hpp"

namespace engine::llm_providers::chat_completions {

struct Service {
    provider::Provider provider;  // model lookup and usage
    const char* url_variable;     // base address, see net/service_url.hpp
    std::string_view public_url;
    const char* token_limit_key;  // "max_completion_tokens" or "max_tokens"
    std::string_view word;        // "OpenAI": error texts say "OpenAI API"
    bool reads_details;           // reasoning and cached token counts
    const char* logger_name;
};

extern const Service kOpenAI;
extern const Service kGrok;

// A "system" message (sent even when empty) and one "user" message; usage goes
// to the stateless tally, also when the reply has no choices.
core::Result<std::string> call_llm_api(const Service& service, std::string_view api_key,
                                       std::string_view system_prompt, std::string_view user_prompt,
                                       std::uint32_t max_tokens, const CallOptions& options = {});

// Appends `user_message` to `session`, sends its system message and its last two
// messages, and on success counts the usage in the session and appends the reply.
core::Result<std::string> call_llm_api_with_session(const Service& service, std::string_view api_key,
                                                    types::LLMSession& session, std::string user_message,
                                                    std::uint32_t max_tokens,
                                                    const CallOptions& options = {});

}  // namespace engine::llm_providers::chat_completions
