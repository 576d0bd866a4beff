#pragma once
// The fixed instructions of the two prompt classifiers.

#include <string_view>

namespace engine::remote_bridge {

// Routes a typed message: new task, follow-up, quick reply or clarifying question.
extern const std::string_view kDesktopClassifierSystemPrompt;
// Routes a follow-up to a running or finished task: more work or conversation.
extern const std::string_view kContinuationClassifierSystemPrompt;

}  // namespace engine::remote_bridge
