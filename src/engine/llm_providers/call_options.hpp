#pragma once
// How one model call of a request-and-reply client (Claude, OpenAI, Grok,
// Gemini) is made.

#include <chrono>
#include <stop_token>

namespace engine::llm_providers {

// A model may think for a long while before it answers.
inline constexpr std::chrono::milliseconds kRequestTimeout{120'000};

struct CallOptions {
    // The whole request, connect included.
    std::chrono::milliseconds timeout = kRequestTimeout;
    // A run's stop token: a stop request ends the call at once.
    std::stop_token stop;
};

}  // namespace engine::llm_providers
