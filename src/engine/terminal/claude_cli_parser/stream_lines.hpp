#pragma once
// The lines the command-line coding agent prints in its JSON-lines mode, read
// one at a time: whether a line belongs to the stream, the conversation (session)
// id it names, and the uniform stream event it stands for. Agent lines ("system",
// "stream_event", "assistant", "result", "error") and bare streaming events are
// both read; a key listed below with a value of another type makes the line not
// of that shape. Nothing here throws: what cannot be read gives none, except a
// line nested too deep to read safely, which gives a refusal the run reports.
//
//   if (is_claude_jsonl(line))
//       if (auto event = parse_claude_jsonl_line(line)) state.process_event(*event);

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace engine::terminal::claude_cli_parser {

struct ContentBlock {
    std::string type;  // "text", "thinking" and "tool_use" are handled
    std::optional<std::string> text;
    std::optional<std::string> thinking;
    std::optional<std::string> id;
    std::optional<std::string> name;
    std::optional<nlohmann::json> input;
};

struct ContentDelta {
    std::string type;  // "text_delta", "thinking_delta" and "input_json_delta" are handled
    std::optional<std::string> text;
    std::optional<std::string> thinking;
    std::optional<std::string> partial_json;
};

struct ClaudeStreamEvent {
    std::string type;  // "message_start", "content_block_start", ...
    std::optional<std::uint64_t> index;
    std::optional<ContentBlock> content_block;
    std::optional<ContentDelta> delta;
    std::optional<nlohmann::json> message;
    std::optional<nlohmann::json> error;
    // The line was not read because its JSON nests too deep; the event is the
    // "error" that says so ({"message": kRefusedLinePrefix + the parser's text}).
    bool refused = false;
};

inline constexpr std::string_view kRefusedLinePrefix = "Coding agent output line refused: ";

// Whether the line is one of the agent's stream lines (a marker test, not a parse).
bool is_claude_jsonl(std::string_view line);
// The "session_id" of an agent line of any kind.
std::optional<std::string> extract_session_id_from_jsonl(std::string_view line);
std::optional<ClaudeStreamEvent> parse_claude_jsonl_line(std::string_view line);

}  // namespace engine::terminal::claude_cli_parser
