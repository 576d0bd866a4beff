#pragma once
// What one coding-agent process has said so far, built from its stream events:
// the answer text since the last message start, the tool calls of that message,
// and the partial input of each tool-use block. Each event becomes at most one
// output item the page can render live. Tool calls keep the order they started
// in, so the tool a fragment belongs to and the clean output do not depend on
// hashing; a call is found by its id in constant time.
//
// A message's stream has no end of its own, so what it keeps is bounded: its
// answer text, the inputs its tool calls started with and the partial tool
// inputs share kMaxGatheredBytes; a call's id and name keep at most
// kMaxToolKeyBytes each; at most kMaxToolCalls calls and tool-use blocks are
// followed. What is not kept is counted, and the clean output says so.
//
//   ClaudeStreamState state;
//   if (auto item = state.process_event(event)) show(*item);
//   auto answer = clean_output(state);  // "Done.\n\n[Tool: Bash] Command: ls"

#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/terminal/claude_cli_parser/stream_lines.hpp"

namespace engine::terminal::claude_cli_parser {

enum class ClaudeOutputType {
    Thinking,
    ThinkingDelta,
    Content,
    ContentDelta,
    ToolStart,
    ToolInputDelta,
    ToolEnd,
    ToolResult,
    MessageStart,
    MessageEnd,
    Error,
    Unknown,
};

// "thinking", "thinking_delta", "content", ... as the page knows them.
std::string_view output_type_name(ClaudeOutputType type);

struct ClaudeStreamOutput {
    ClaudeOutputType output_type = ClaudeOutputType::Unknown;
    std::string content;  // empty when the item carries no text
    std::optional<std::uint64_t> block_index;
    bool is_delta = false;
    std::optional<std::string> tool_name;
    std::optional<std::string> tool_id;
    std::optional<nlohmann::json> tool_input;

    bool operator==(const ClaudeStreamOutput&) const = default;
};

enum class ToolStatus { Started, InputComplete };

struct ToolCallState {
    std::string id;    // empty when the block had none
    std::string name;  // likewise
    std::optional<std::string> result;
    std::optional<nlohmann::json> input;
    ToolStatus status = ToolStatus::Started;
};

class ClaudeStreamState {
public:
    static constexpr std::size_t kMaxGatheredBytes = std::size_t{32} << 20;
    static constexpr std::size_t kMaxToolCalls = 1000;
    static constexpr std::size_t kMaxToolKeyBytes = 256;

    std::optional<ClaudeStreamOutput> process_event(const ClaudeStreamEvent& event);
    // (name, id) of the first tool call of the current message.
    std::optional<std::pair<std::string, std::string>> find_tool_for_block() const;

    const std::string& response_text() const { return response_text_; }
    // In the order they started.
    const std::vector<ToolCallState>& tool_calls() const { return tool_calls_; }
    // The bytes of answer text and tool calls not kept since the message started.
    std::uint64_t dropped_bytes() const { return dropped_bytes_; }
    // The tool calls past kMaxToolCalls since the message started.
    std::uint64_t dropped_tool_calls() const { return dropped_tool_calls_; }

private:
    std::optional<ClaudeStreamOutput> start_block(std::uint64_t index, const ContentBlock& block);
    std::optional<ClaudeStreamOutput> start_tool_block(std::uint64_t index, const ContentBlock& block);
    std::optional<ClaudeStreamOutput> take_delta(std::uint64_t index, const ContentDelta& delta);
    std::optional<ClaudeStreamOutput> stop_block(std::uint64_t index);
    // Keeps `call` under its id, replacing a call of the same id.
    void keep_call(ToolCallState call);
    // Appends as much of `text` as the gathering limit leaves room for.
    void gather(std::string& into, std::string_view text);
    // `text` cut to kMaxToolKeyBytes, the rest counted as dropped.
    std::string kept_key(std::string_view text);
    // The input when the room left holds its text whole; else none, its size counted as dropped.
    std::optional<nlohmann::json> gathered_input(const std::optional<nlohmann::json>& input);
    void count_dropped(std::uint64_t bytes);

    std::string response_text_;
    std::vector<ToolCallState> tool_calls_;
    std::unordered_map<std::string, std::size_t> call_positions_;  // id -> place in tool_calls_
    // The tool-use blocks of the message by index, each with its partial input.
    std::map<std::uint64_t, std::string> tool_input_buffers_;
    std::size_t gathered_bytes_ = 0;
    std::uint64_t dropped_bytes_ = 0;
    std::uint64_t dropped_tool_calls_ = 0;
};

// The answer text, then each tool call as "[Tool: NAME] Command: ..." (with its
// result when known), blank-line separated, and closing lines naming the bytes
// and the tool calls dropped past the limits, if any; none when that is empty.
std::optional<std::string> clean_output(const ClaudeStreamState& state);

}  // namespace engine::terminal::claude_cli_parser
