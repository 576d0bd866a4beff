#pragma once
// Prepares a coding-agent command line to run unattended and continue the run's
// coding-agent conversation, and remembers that conversation afterwards.
//
// Each simple command whose command word is the agent gets, right after that
// word, the flags it lacks of: --print, --output-format stream-json,
// --permission-mode bypassPermissions, --verbose, --include-partial-messages
// (none when it has both --print and --output-format). A double-quoted prompt
// after -p or --print is rewritten in single quotes unless it holds "$", a
// backquote or a backslash, which the shell must still expand. With a remembered
// session, a --continue word becomes "--resume ID", or "--resume ID" is added
// after the command word unless --resume is already there. Text without a
// coding-agent command comes back unchanged.
//
//   ensure_claude_cli_streaming_flags("cd app && claude -p \"it's late\"")
//   // "cd app && claude --print ... -p 'it'\''s late'" (no --print: -p is there)

#include <optional>
#include <string>
#include <string_view>

namespace engine::terminal::executor {

std::string ensure_claude_cli_streaming_flags(std::string_view command);

// After a coding-agent command succeeded: remembers the session it reported, or
// forgets the remembered one when it reported none. An id that is not 1 to 64
// letters, digits and hyphens is dropped with a warning (it is pasted into a
// shell command line).
void mark_claude_cli_session_active(std::optional<std::string> session_id);

}  // namespace engine::terminal::executor
