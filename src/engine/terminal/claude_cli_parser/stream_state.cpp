#include "engine/terminal/claude_cli_parser/stream_state.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/json_parse.hpp"
#include "core/utf8.hpp"
#include "engine/terminal/claude_cli_parser/module_log.hpp"

namespace engine::terminal::claude_cli_parser {
namespace {

using Type = ClaudeOutputType;

constexpr std::array<std::string_view, 12> kOutputTypeNames = {
    "thinking", "thinking_delta", "content",       "content_delta", "tool_start", "tool_input_delta",
    "tool_end", "tool_result",    "message_start", "message_end",   "error",      "unknown"};

ClaudeStreamOutput item(Type type, std::string content = {}, std::optional<std::uint64_t> index = {}) {
    return {.output_type = type,
            .content = std::move(content),
            .block_index = index,
            .is_delta = type == Type::ThinkingDelta || type == Type::ContentDelta || type == Type::ToolInputDelta,
            .tool_name = std::nullopt,
            .tool_id = std::nullopt,
            .tool_input = std::nullopt};
}

// The "message" text of an error object; "Unknown error" otherwise.
std::string error_text(const std::optional<nlohmann::json>& error) {
    if (error && error->is_object()) {
        auto message = error->find("message");
        if (message != error->end() && message->is_string()) return message->get<std::string>();
    }
    return "Unknown error";
}

}  // namespace

std::string_view output_type_name(ClaudeOutputType type) { return kOutputTypeNames[static_cast<std::size_t>(type)]; }

std::optional<ClaudeStreamOutput> ClaudeStreamState::process_event(const ClaudeStreamEvent& event) {
    if (event.type == "message_start") {
        *this = ClaudeStreamState();
        return item(Type::MessageStart);
    }
    if (event.type == "message_delta" || event.type == "message_stop") return item(Type::MessageEnd);
    if (event.type == "error") return item(Type::Error, error_text(event.error));
    if (event.type == "content_block_start") {
        if (!event.index || !event.content_block) return std::nullopt;
        return start_block(*event.index, *event.content_block);
    }
    if (event.type == "content_block_delta") {
        if (!event.index || !event.delta) return std::nullopt;
        return take_delta(*event.index, *event.delta);
    }
    if (event.type == "content_block_stop") {
        if (!event.index) return std::nullopt;
        return stop_block(*event.index);
    }
    logger()->trace("Unknown Claude event type: {}", event.type);
    return std::nullopt;
}

std::optional<ClaudeStreamOutput> ClaudeStreamState::start_block(std::uint64_t index, const ContentBlock& block) {
    block_kinds_[index] = block.type;
    if (block.type == "text") {
        const std::string text = block.text.value_or("");
        gather(response_text_, text);
        return item(Type::Content, text, index);
    }
    if (block.type == "thinking") return item(Type::Thinking, block.thinking.value_or(""), index);
    if (block.type != "tool_use") return std::nullopt;

    tool_input_buffers_[index].clear();
    ToolCallState call{.id = block.id.value_or(""),
                       .name = block.name.value_or(""),
                       .result = std::nullopt,
                       .input = block.input,
                       .status = ToolStatus::Started};
    auto same = std::ranges::find(tool_calls_, call.id, &ToolCallState::id);
    auto output = item(Type::ToolStart, {}, index);
    output.tool_name = call.name;
    output.tool_id = call.id;
    output.tool_input = block.input;
    if (same == tool_calls_.end())
        tool_calls_.push_back(std::move(call));
    else
        *same = std::move(call);
    return output;
}

std::optional<ClaudeStreamOutput> ClaudeStreamState::take_delta(std::uint64_t index, const ContentDelta& delta) {
    if (delta.type == "text_delta") {
        const std::string text = delta.text.value_or("");
        gather(response_text_, text);
        return item(Type::ContentDelta, text, index);
    }
    if (delta.type == "thinking_delta") return item(Type::ThinkingDelta, delta.thinking.value_or(""), index);
    if (delta.type != "input_json_delta") {
        logger()->trace("Unknown delta type: {}", delta.type);
        return std::nullopt;
    }
    const std::string fragment = delta.partial_json.value_or("");
    if (auto buffer = tool_input_buffers_.find(index); buffer != tool_input_buffers_.end())
        gather(buffer->second, fragment);
    auto output = item(Type::ToolInputDelta, fragment, index);
    if (auto tool = find_tool_for_block()) {
        output.tool_name = tool->first;
        output.tool_id = tool->second;
    }
    return output;
}

std::optional<ClaudeStreamOutput> ClaudeStreamState::stop_block(std::uint64_t index) {
    auto kind = block_kinds_.find(index);
    if (kind == block_kinds_.end() || kind->second != "tool_use") return std::nullopt;
    std::optional<nlohmann::json> input;
    if (auto buffer = tool_input_buffers_.find(index); buffer != tool_input_buffers_.end()) {
        auto parsed = core::json_parse::parse(buffer->second);
        if (parsed) input = std::move(*parsed);
    }
    auto tool = find_tool_for_block();
    if (!tool) return std::nullopt;
    auto call = std::ranges::find(tool_calls_, tool->second, &ToolCallState::id);
    if (input) call->input = input;
    call->status = ToolStatus::InputComplete;
    auto output = item(Type::ToolEnd, {}, index);
    output.tool_name = tool->first;
    output.tool_id = tool->second;
    output.tool_input = std::move(input);
    return output;
}

void ClaudeStreamState::gather(std::string& into, std::string_view text) {
    const std::string_view kept = core::utf8::cut_bytes(text, kMaxGatheredBytes - gathered_bytes_);
    if (kept.size() < text.size() && dropped_bytes_ == 0)
        logger()->warn("Coding agent output past {} bytes is dropped", kMaxGatheredBytes);
    into += kept;
    gathered_bytes_ += kept.size();
    dropped_bytes_ += text.size() - kept.size();
}

std::optional<std::pair<std::string, std::string>> ClaudeStreamState::find_tool_for_block() const {
    if (tool_calls_.empty()) return std::nullopt;
    return std::pair(tool_calls_.front().name, tool_calls_.front().id);
}

std::optional<std::string> clean_output(const ClaudeStreamState& state) {
    std::string text = state.response_text();
    for (const auto& tool : state.tool_calls()) {
        if (!text.empty()) text += "\n\n";
        text += "[Tool: " + tool.name + "]";
        if (tool.input && tool.input->is_object()) {
            auto command = tool.input->find("command");
            if (command != tool.input->end() && command->is_string())
                text += " Command: " + command->get<std::string>();
        }
        if (tool.result) text += "\nResult: " + *tool.result;
    }
    if (state.dropped_bytes() > 0) {
        if (!text.empty()) text += "\n\n";
        text += fmt::format("[... {} bytes of answer and tool input dropped past the {} MiB limit ...]",
                            state.dropped_bytes(), ClaudeStreamState::kMaxGatheredBytes >> 20);
    }
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace engine::terminal::claude_cli_parser
