// Arbitrary bytes as the standard output of a coding-agent run, fed line by line
// into one stream state as the output reader does. Nothing crashes, the answer
// text is always the text fragments since the last message start, and the tool
// calls kept stay within their limits.
#include "engine/terminal/claude_cli_parser/stream_lines.hpp"
#include "engine/terminal/claude_cli_parser/stream_state.hpp"
#include "fuzz_check.hpp"

namespace parser = engine::terminal::claude_cli_parser;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::as_text(data, size);
    parser::ClaudeStreamState state;
    std::string fragments;
    for (std::size_t start = 0; start <= text.size();) {
        const auto end = std::min(text.find('\n', start), text.size());
        const auto line = text.substr(start, end - start);
        start = end + 1;
        if (!parser::is_claude_jsonl(line)) continue;
        (void)parser::extract_session_id_from_jsonl(line);
        auto event = parser::parse_claude_jsonl_line(line);
        if (!event) continue;
        auto item = state.process_event(*event);
        if (!item) continue;
        if (item->output_type == parser::ClaudeOutputType::MessageStart) fragments.clear();
        if (item->output_type == parser::ClaudeOutputType::Content ||
            item->output_type == parser::ClaudeOutputType::ContentDelta)
            fragments += item->content;
        FUZZ_CHECK(state.response_text() == fragments);
    }
    using State = parser::ClaudeStreamState;
    FUZZ_CHECK(state.tool_calls().size() <= State::kMaxToolCalls);
    for (const auto& call : state.tool_calls())
        FUZZ_CHECK(call.id.size() <= State::kMaxToolKeyBytes && call.name.size() <= State::kMaxToolKeyBytes);
    (void)parser::clean_output(state);
    return 0;
}
