/*
 * Turns the coding agent's stream events into live output items and gathers what one message has
 * said for the clean output. process_event resets the whole state at each "message_start", so the
 * limits and the drop counters are counted per message. gather, kept_key and gathered_input share
 * the gathered-bytes budget, and count_dropped records whatever they refuse. start_tool_block
 * files calls in tool_calls_ and indexes them by id in call_positions_. Only block indexes that
 * have a buffer in tool_input_buffers_ take input fragments, and only they end a call on stop.
 */
#include "engine/terminal/claude_cli_parser/stream_state.hpp"

#include <array>

#include <fmt/format.h>

#include "core/json_parse.hpp"
#include "core/utf8.hpp"
#include "engine/terminal/claude_cli_parser/module_log.hpp"

namespace engine::terminal::claude_cli_parser {
namespace {

using Type = ClaudeOutputType;

// The order follows ClaudeOutputType, one name per enumerator, because output_type_name indexes
// this array by the enum's value.
constexpr std::array<std::string_view, 12> kOutputTypeNames = {
    "thinking", "thinking_delta", "content",       "content_delta", "tool_start", "tool_input_delta",
    "tool_end", "tool_result",    "message_start", "message_end",   "error",      "unknown"};

// Only the three delta kinds set is_delta. For example, item(Type::ContentDelta, "Hi", 2) is a
// delta at block 2, while item(Type::Content, "Hi", 2) is not.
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
    // Any of these gives the fallback text: no error, a non-object error, or a missing or
    // non-string "message".
    if (error && error->is_object()) {
        auto message = error->find("message");
        if (message != error->end() && message->is_string()) return message->get<std::string>();
    }
    return "Unknown error";
}

}  // namespace

std::string_view output_type_name(ClaudeOutputType type) { return kOutputTypeNames[static_cast<std::size_t>(type)]; }

std::optional<ClaudeStreamOutput> ClaudeStreamState::process_event(const ClaudeStreamEvent& event) {
    // Assigning a fresh state also zeroes gathered_bytes_ and both drop counters, so each message
    // gets the full budget and its own one-time warnings.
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
    // Unknown event types are logged at trace level and produce no item. The stream goes on.
    logger()->trace("Unknown Claude event type: {}", event.type);
    return std::nullopt;
}

std::optional<ClaudeStreamOutput> ClaudeStreamState::start_block(std::uint64_t index, const ContentBlock& block) {
    if (block.type == "tool_use") return start_tool_block(index, block);
    // The index now holds a block of another kind: its stop ends no tool call.
    tool_input_buffers_.erase(index);
    if (block.type == "text") {
        // The item carries the whole text even when gather keeps less of it, so only the kept
        // answer is bounded and the live view is not.
        const std::string text = block.text.value_or("");
        gather(response_text_, text);
        return item(Type::Content, text, index);
    }
    // Thinking is shown live but never gathered, so it uses none of the budget.
    if (block.type == "thinking") return item(Type::Thinking, block.thinking.value_or(""), index);
    return std::nullopt;
}

std::optional<ClaudeStreamOutput> ClaudeStreamState::start_tool_block(std::uint64_t index, const ContentBlock& block) {
    // The item is built before the limit checks, so even a dropped call is still shown live with
    // its full name and id.
    auto output = item(Type::ToolStart, {}, index);
    output.tool_name = block.name.value_or("");
    output.tool_id = block.id.value_or("");
    output.tool_input = block.input;

    // The id is cut the same way as kept_key cuts it, so the lookup below matches ids that are
    // already kept.
    const std::string id(core::utf8::cut_bytes(*output.tool_id, kMaxToolKeyBytes));
    // A reused block index or a reused call id needs no new room. Only a new entry counts against
    // kMaxToolCalls.
    const bool room_for_block = tool_input_buffers_.contains(index) || tool_input_buffers_.size() < kMaxToolCalls;
    const bool room_for_call = call_positions_.contains(id) || tool_calls_.size() < kMaxToolCalls;
    if (!room_for_block || !room_for_call) {
        if (dropped_tool_calls_ == 0) logger()->warn("Coding agent tool calls past {} are dropped", kMaxToolCalls);
        ++dropped_tool_calls_;
        // The block's index loses its buffer, so later fragments at that index are not gathered
        // and its stop produces no ToolEnd.
        tool_input_buffers_.erase(index);
        return output;
    }
    // Clearing gives a restarted block an empty partial input, even when the index had a buffer
    // before.
    tool_input_buffers_[index].clear();
    keep_call({.id = kept_key(*output.tool_id),
               .name = kept_key(*output.tool_name),
               .result = std::nullopt,
               .input = gathered_input(block.input),
               .status = ToolStatus::Started});
    return output;
}

void ClaudeStreamState::keep_call(ToolCallState call) {
    // A repeated id overwrites the earlier call in place and keeps its original position. A new id
    // takes the next slot, whose position is the size before the push.
    if (auto known = call_positions_.find(call.id); known != call_positions_.end()) {
        tool_calls_[known->second] = std::move(call);
        return;
    }
    call_positions_.emplace(call.id, tool_calls_.size());
    tool_calls_.push_back(std::move(call));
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
    // A fragment is gathered only when its index is a followed tool-use block. The item below is
    // returned in either case.
    if (auto buffer = tool_input_buffers_.find(index); buffer != tool_input_buffers_.end())
        gather(buffer->second, fragment);
    auto output = item(Type::ToolInputDelta, fragment, index);
    // The name and id shown are those of the first call of the message, whichever block the
    // fragment came from.
    if (auto tool = find_tool_for_block()) {
        output.tool_name = tool->first;
        output.tool_id = tool->second;
    }
    return output;
}

std::optional<ClaudeStreamOutput> ClaudeStreamState::stop_block(std::uint64_t index) {
    auto buffer = tool_input_buffers_.find(index);
    // Only indexes that hold a tool buffer end a call. Text and thinking stops produce nothing.
    if (buffer == tool_input_buffers_.end()) return std::nullopt;
    std::optional<nlohmann::json> input;
    // If the gathered text does not parse (for example because it was cut at the limit), input
    // stays none and the call keeps the input it started with.
    if (auto parsed = core::json_parse::parse(buffer->second)) input = std::move(*parsed);
    auto tool = find_tool_for_block();
    if (!tool) return std::nullopt;
    ToolCallState& call = tool_calls_.front();
    if (input) call.input = input;
    call.status = ToolStatus::InputComplete;
    auto output = item(Type::ToolEnd, {}, index);
    output.tool_name = tool->first;
    output.tool_id = tool->second;
    output.tool_input = std::move(input);
    return output;
}

void ClaudeStreamState::gather(std::string& into, std::string_view text) {
    // The room left is the budget minus what is already gathered. For example, with 10 bytes left
    // and a 25-byte text, at most 10 bytes are appended and the rest (15 or more) is counted as
    // dropped.
    const std::string_view kept = core::utf8::cut_bytes(text, kMaxGatheredBytes - gathered_bytes_);
    into += kept;
    gathered_bytes_ += kept.size();
    count_dropped(text.size() - kept.size());
}

std::string ClaudeStreamState::kept_key(std::string_view text) {
    const std::string_view kept = core::utf8::cut_bytes(text, kMaxToolKeyBytes);
    count_dropped(text.size() - kept.size());
    return std::string(kept);
}

std::optional<nlohmann::json> ClaudeStreamState::gathered_input(const std::optional<nlohmann::json>& input) {
    if (!input) return std::nullopt;
    // The size is the compact dump's length. The replace handler substitutes invalid UTF-8 instead
    // of throwing, so any input can be measured.
    const std::size_t size = input->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size();
    // The input is kept whole or not at all. A dropped input counts its full dumped size.
    if (size > kMaxGatheredBytes - gathered_bytes_) {
        count_dropped(size);
        return std::nullopt;
    }
    gathered_bytes_ += size;
    return input;
}

void ClaudeStreamState::count_dropped(std::uint64_t bytes) {
    if (bytes == 0) return;
    // The warning is given only on the first drop since the message started.
    if (dropped_bytes_ == 0) logger()->warn("Coding agent output past the limits is dropped");
    dropped_bytes_ += bytes;
}

std::optional<std::pair<std::string, std::string>> ClaudeStreamState::find_tool_for_block() const {
    if (tool_calls_.empty()) return std::nullopt;
    return std::pair(tool_calls_.front().name, tool_calls_.front().id);
}

std::optional<std::string> clean_output(const ClaudeStreamState& state) {
    std::string text = state.response_text();
    for (const auto& tool : state.tool_calls()) {
        // Each part after the first is preceded by a blank line. A "command" string is shown only
        // when the input is an object.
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
        text += fmt::format(
            "[... {} bytes of answer and tool calls dropped past the limits of {} MiB in all and {} bytes per tool "
            "name or id ...]",
            state.dropped_bytes(), ClaudeStreamState::kMaxGatheredBytes >> 20, ClaudeStreamState::kMaxToolKeyBytes);
    }
    if (state.dropped_tool_calls() > 0) {
        if (!text.empty()) text += "\n\n";
        text += fmt::format("[... {} tool calls dropped past the first {} ...]", state.dropped_tool_calls(),
                            ClaudeStreamState::kMaxToolCalls);
    }
    // With no text, no calls and no drops there is nothing to show, so the result is none rather
    // than an empty string.
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace engine::terminal::claude_cli_parser
