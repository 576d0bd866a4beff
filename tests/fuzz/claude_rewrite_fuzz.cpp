// Arbitrary bytes as a command the model wants to run, through the coding-agent
// rewrite with a session to resume. Nothing crashes; text without a coding-agent
// command comes back unchanged, and a rewritten one still runs the agent.
#include "engine/terminal/claude_cli_parser/command_detection.hpp"
#include "engine/terminal/executor/claude_cli_session.hpp"
#include "fuzz_check.hpp"

namespace executor = engine::terminal::executor;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    executor::mark_claude_cli_session_active("5f0c1c8e-2b4a-4c1e-9d7e-0a1b2c3d4e5f");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::as_text(data, size);
    const auto rewritten = executor::ensure_claude_cli_streaming_flags(text);
    if (engine::terminal::claude_cli_parser::is_claude_cli_command(text))
        FUZZ_CHECK(engine::terminal::claude_cli_parser::is_claude_cli_command(rewritten));
    else
        FUZZ_CHECK(rewritten == text);
    return 0;
}
