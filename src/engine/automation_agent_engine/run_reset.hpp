#pragma once
// What every fresh run starts from: no typed secrets, no working memory, no objective override,
// no queued or logged user messages, no re-plans, and a new coding-agent
// conversation and terminal folder. A continuation keeps all of these.

namespace engine::automation_agent_engine {

void reset_per_run_state();

}  // namespace engine::automation_agent_engine
