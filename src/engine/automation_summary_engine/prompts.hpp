#pragma once
// The system prompts of turning a recording into a generalized script and of
// describing that script for the user.

#include <string_view>

namespace engine::automation_summary_engine {

// Asks for the recording's key actions as a JSON script with placeholders for
// run-specific content, and for up to four clarification questions.
std::string_view recording_analysis_prompt();

// Asks for a numbered, human-readable list of the script's steps in Markdown.
std::string_view description_prompt();

}  // namespace engine::automation_summary_engine
