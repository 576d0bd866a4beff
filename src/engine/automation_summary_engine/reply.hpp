#pragma once
// Reading the model's answer to a recording: the generalized script (stored as
// compact JSON with keys in byte order, without the questions) and the
// clarification questions it suggests.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace engine::automation_summary_engine {

struct GeneralizedScript {
    std::string script;
    std::vector<std::string> questions;
};

// The reply as JSON, else its span from the first "{" to the last "}". Fails
// with "LLM returned invalid JSON: {parse error}" when neither parses.
core::Result<GeneralizedScript> read_recording_reply(std::string_view reply);

// The string elements of the reply's "suggested_questions" array; empty for
// anything else.
std::vector<std::string> extract_suggested_questions(std::string_view reply);

// How many placeholder markers (HEADLINE_, EMAIL_ADDRESS, ...) the reply holds.
std::size_t count_generalization_markers(std::string_view reply);

}  // namespace engine::automation_summary_engine
