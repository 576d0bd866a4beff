#pragma once
// Whether an automation's generalized script is a stand-in rather than a
// recording: then the automation was generated from a prompt and its runs use
// the prompt-generated executor prompt. The run entry and the decision step
// decide by this one test.

#include <string_view>

namespace engine::automation_agent_engine {

// Empty or blank; "[]", "{}", "{ }", "[ ]" or "null"; a bracketed or braced text
// of fewer than 11 bytes; or a text-valued "script" key.
bool is_prompt_generated_script(std::string_view generalized_script);

}  // namespace engine::automation_agent_engine
