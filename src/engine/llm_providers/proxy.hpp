#pragma once
// Client of the maker's cloud proxy (`api_choice` "proxy"): the proxy passes each
// request on to the model service named in it, for the signed-in user whose
// service token comes with the call. This client alone retries transient network
// failures, and it never sends while the screen is locked: a request in flight
// when the screen locks is dropped and sent again after unlock. Calls block the
// calling thread.

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "engine/types/llm_session.hpp"

namespace engine::llm_providers::proxy {

struct Options {
    // Each attempt, connect included.
    std::chrono::milliseconds timeout{60'000};
    // Ends the call, a lock wait or a retry pause included, with core::kStoppedText.
    std::stop_token stop;
    // Transient transport failures are tried again this often, `retry_pause` apart
    // (on the process clock).
    int max_retries = 2;
    std::chrono::milliseconds retry_pause{2'000};
    // How often a locked screen is looked at again (on the process clock).
    std::chrono::milliseconds unlock_poll{1'000};
    // How often a request in flight checks the lock (real time).
    std::chrono::milliseconds lock_check{500};
};

// One system and one user message as provider "openai", session id "stateless";
// usage goes to the stateless tally. The reply's content is returned untrimmed.
core::Result<std::string> call_llm_api(std::string_view token, std::string_view system_prompt,
                                       std::string_view user_prompt, std::uint32_t max_tokens,
                                       const Options& options = {});

// As provider "gemini", or "gemini-pro" with `pro_model`, under the session's id;
// an empty token fails before the session is touched.
core::Result<std::string> call_llm_api_with_session(std::string_view token, types::LLMSession& session,
                                                    std::string user_message, std::uint32_t max_tokens,
                                                    bool pro_model, const Options& options = {});

// Returns once the screen is not locked, logging the wait under `label`; fails
// with core::kStoppedText when `options.stop` ends the wait.
core::Result<void> wait_for_unlock(std::string_view label, const Options& options);

// Whether a transport error's text names a failure worth another try (ASCII case
// ignored): "error sending request", "connection", "timed out", "timeout", "dns",
// "broken pipe", "reset by peer".
bool is_transient_network_error(std::string_view text);

}  // namespace engine::llm_providers::proxy
