#pragma once
// Client of the Gemini content-generation service (`api_choice` "gemini"). The
// key travels in the "x-goog-api-key" header, never in the address; the
// assistant's role is called "model" there. Calls block the calling thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "engine/llm_providers/call_options.hpp"
#include "engine/types/llm_session.hpp"

namespace engine::llm_providers::gemini {

// How much of an unreadable reply body goes into the log.
inline constexpr std::size_t kLoggedBodyBytes = 500;

// One system instruction and one user message; usage goes to the stateless tally
// on success only. A reply cut at the token limit is returned as it is.
core::Result<std::string> call_llm_api(std::string_view api_key, std::string_view system_prompt,
                                       std::string_view user_prompt, std::uint32_t max_tokens,
                                       const CallOptions& options = {});

// Appends `user_message` to `session` and sends its last two messages; a reply
// cut at the token limit is an error here. On success the usage is counted in
// the session and the reply appended.
core::Result<std::string> call_llm_api_with_session(std::string_view api_key, types::LLMSession& session,
                                                    std::string user_message, std::uint32_t max_tokens,
                                                    const CallOptions& options = {});

}  // namespace engine::llm_providers::gemini
