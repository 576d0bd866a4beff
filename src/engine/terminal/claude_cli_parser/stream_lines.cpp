/*
 * Turns one line of the coding agent's JSON-lines output into a streaming event. A line is parsed
 * as an object, then read as an agent line of type system, stream_event, assistant, result or
 * error. That reading maps to message_start, the inner event, message_stop or an error; when it
 * fails, the line is read as a raw stream event instead. Each reader checks the types of the known
 * keys and refuses the whole line on any mismatch, so an odd line yields no event rather than a
 * half-filled one. Only a line nested too deeply to parse becomes a refusal event the caller sees.
 */
#include "engine/terminal/claude_cli_parser/stream_lines.hpp"

#include <array>
#include <vector>

#include "core/json_parse.hpp"
#include "core/utf8.hpp"
#include "engine/terminal/claude_cli_parser/module_log.hpp"

namespace engine::terminal::claude_cli_parser {
namespace {

using nlohmann::json;

// Markers of a stream line; those of whole values are written with their quotes.
constexpr std::array<std::string_view, 9> kStreamMarkers = {
    "\"system\"",      "\"stream_event\"", "\"assistant\"",  "\"result\"", "message_start",
    "content_block", "message_delta",    "message_stop", "\"error\""};

// An agent line; the keys the stream is known to carry.
struct AssistantMessage {
    // Only whether the content list is non-empty is kept; that decides whether an assistant line
    // closes the message.
    bool has_content = false;
};
struct ClaudeCliEvent {
    std::string type;
    std::optional<std::string> subtype;
    std::optional<ClaudeStreamEvent> event;
    std::optional<AssistantMessage> message;
    std::optional<std::string> session_id;
    std::optional<std::string> model;
    std::optional<json> error;
};

// The value under `key`; absent and null are both none.
const json* member(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// Reads an optional key with `read`; false when it holds a value `read` refuses.
template <class T, class Read>
bool optional_member(const json& object, const char* key, std::optional<T>& out, Read read) {
    const json* value = member(object, key);
    // An absent or null key leaves `out` untouched and counts as success.
    if (!value) return true;
    out = read(*value);
    return out.has_value();
}

std::optional<std::string> as_text(const json& value) {
    return value.is_string() ? std::optional(value.get<std::string>()) : std::nullopt;
}
std::optional<std::uint64_t> as_index(const json& value) {
    // A negative or fractional index is refused, and with it the whole event.
    return value.is_number_unsigned() ? std::optional(value.get<std::uint64_t>()) : std::nullopt;
}
// Accepts any non-null value, so the member is only copied.
std::optional<json> as_any(const json& value) { return value; }

bool required_type(const json& object, std::string& type) {
    if (!object.is_object()) return false;
    const json* value = member(object, "type");
    if (!value || !value->is_string()) return false;
    type = value->get<std::string>();
    return true;
}

std::optional<ContentBlock> as_block(const json& value) {
    ContentBlock block;
    if (!required_type(value, block.type) || !optional_member(value, "text", block.text, as_text) ||
        !optional_member(value, "thinking", block.thinking, as_text) ||
        !optional_member(value, "id", block.id, as_text) || !optional_member(value, "name", block.name, as_text) ||
        !optional_member(value, "input", block.input, as_any))
        return std::nullopt;
    return block;
}

std::optional<ContentDelta> as_delta(const json& value) {
    ContentDelta delta;
    if (!required_type(value, delta.type) || !optional_member(value, "text", delta.text, as_text) ||
        !optional_member(value, "thinking", delta.thinking, as_text) ||
        !optional_member(value, "partial_json", delta.partial_json, as_text))
        return std::nullopt;
    return delta;
}

// A streaming event; an agent line's inner event carries no "error".
std::optional<ClaudeStreamEvent> as_stream_event(const json& value, bool with_error) {
    ClaudeStreamEvent event;
    if (!required_type(value, event.type) || !optional_member(value, "index", event.index, as_index) ||
        !optional_member(value, "content_block", event.content_block, as_block) ||
        !optional_member(value, "delta", event.delta, as_delta) ||
        !optional_member(value, "message", event.message, as_any))
        return std::nullopt;
    // Only raw lines read "error"; for an inner event the key is simply not looked at.
    if (with_error && !optional_member(value, "error", event.error, as_any)) return std::nullopt;
    return event;
}
std::optional<ClaudeStreamEvent> as_inner_event(const json& value) { return as_stream_event(value, false); }

std::optional<AssistantMessage> as_assistant_message(const json& value) {
    if (!value.is_object()) return std::nullopt;
    std::optional<std::string> text;
    // These three members are only checked for being strings and then thrown away; one scratch
    // variable takes each in turn.
    if (!optional_member(value, "id", text, as_text) || !optional_member(value, "model", text, as_text) ||
        !optional_member(value, "stop_reason", text, as_text))
        return std::nullopt;
    const json* content = member(value, "content");
    // Unlike the other members, content is required and must be a list of blocks that each read.
    if (!content || !content->is_array()) return std::nullopt;
    for (const auto& block : *content)
        if (!as_block(block)) return std::nullopt;
    return AssistantMessage{.has_content = !content->empty()};
}

std::optional<std::vector<std::string>> as_texts(const json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<std::string> texts;
    for (const auto& item : value) {
        if (!item.is_string()) return std::nullopt;
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

std::optional<ClaudeCliEvent> as_agent_event(const json& value) {
    ClaudeCliEvent event;
    // `result` and `tools` are only type-checked; neither is kept in the event.
    std::optional<std::string> result;
    std::optional<std::vector<std::string>> tools;
    if (!required_type(value, event.type) || !optional_member(value, "subtype", event.subtype, as_text) ||
        !optional_member(value, "event", event.event, as_inner_event) ||
        !optional_member(value, "message", event.message, as_assistant_message) ||
        !optional_member(value, "result", result, as_text) ||
        !optional_member(value, "session_id", event.session_id, as_text) ||
        !optional_member(value, "tools", tools, as_texts) || !optional_member(value, "model", event.model, as_text) ||
        !optional_member(value, "error", event.error, as_any))
        return std::nullopt;
    return event;
}

// The line as JSON, or why it is not; what is not an object line is not parsed.
struct Parsed {
    std::optional<json> value;
    std::string error;
};
Parsed parse_object_line(std::string_view trimmed) {
    if (!trimmed.starts_with('{')) return {std::nullopt, "not an object"};
    auto parsed = core::json_parse::parse(trimmed);
    if (!parsed) return {std::nullopt, std::move(parsed.error())};
    return {std::move(*parsed), {}};
}

// A refusal is an error event marked `refused`, its message starting with kRefusedLinePrefix
// followed by the reason.
ClaudeStreamEvent refusal(std::string_view reason) {
    return ClaudeStreamEvent{.type = "error",
                             .error = json{{"message", std::string(kRefusedLinePrefix) + std::string(reason)}},
                             .refused = true};
}

std::string shown(const std::optional<std::string>& value) { return value.value_or("none"); }

ClaudeStreamEvent only_type(std::string type) { return ClaudeStreamEvent{.type = std::move(type)}; }

std::optional<ClaudeStreamEvent> from_agent_event(ClaudeCliEvent& event) {
    if (event.type == "system") {
        logger()->debug("Claude CLI system event: subtype={}, model={}", shown(event.subtype), shown(event.model));
        // A system line starts a message; its subtype and model go only to the debug log.
        return only_type("message_start");
    }
    if (event.type == "stream_event") {
        if (!event.event) return std::nullopt;
        logger()->debug("Claude CLI stream_event: inner_type={}", event.event->type);
        return std::move(event.event);
    }
    if (event.type == "assistant") {
        if (!event.message) return std::nullopt;
        logger()->debug("Claude CLI assistant message received");
        // An assistant line with an empty content list yields no event; one with blocks closes the
        // message.
        return event.message->has_content ? std::optional(only_type("message_stop")) : std::nullopt;
    }
    if (event.type == "result") {
        logger()->debug("Claude CLI result: subtype={}", shown(event.subtype));
        // A result line also closes the message, so one turn can produce message_stop from both
        // its assistant line and its result line.
        return only_type("message_stop");
    }
    if (event.type == "error") {
        auto error = only_type("error");
        error.error = std::move(event.error);
        return error;
    }
    // Any other type is read but dropped.
    logger()->trace("Unknown Claude CLI event type: {}", event.type);
    return std::nullopt;
}

}  // namespace

bool is_claude_jsonl(std::string_view line) {
    const auto trimmed = core::utf8::trim(line);
    // A text test only: it needs a "type" key somewhere and one marker, and it can accept a line
    // that later fails to parse.
    if (!trimmed.starts_with('{') || trimmed.find("\"type\"") == std::string_view::npos) return false;
    // Markers are matched as plain text: quoted ones must match a whole JSON string, while bare
    // ones also match inside longer names such as "content_block_delta".
    for (auto marker : kStreamMarkers)
        if (trimmed.find(marker) != std::string_view::npos) return true;
    return false;
}

std::optional<std::string> extract_session_id_from_jsonl(std::string_view line) {
    auto parsed = parse_object_line(core::utf8::trim(line));
    if (!parsed.value) return std::nullopt;
    auto event = as_agent_event(*parsed.value);
    // The session id comes only from a line that reads as an agent line; any type mismatch among
    // its known keys yields none.
    return event ? event->session_id : std::nullopt;
}

std::optional<ClaudeStreamEvent> parse_claude_jsonl_line(std::string_view line) {
    const auto trimmed = core::utf8::trim(line);
    if (trimmed.empty() || !trimmed.starts_with('{')) return std::nullopt;
    auto parsed = parse_object_line(trimmed);
    if (parsed.value) {
        // The agent reading is tried first; the raw stream reading runs only when the agent
        // reading refuses the line.
        if (auto event = as_agent_event(*parsed.value)) return from_agent_event(*event);
        if (auto event = as_stream_event(*parsed.value, true)) {
            logger()->debug("Parsed raw Claude event: type={}", event->type);
            return event;
        }
        parsed.error = "not an event of the stream";
    } else if (parsed.error == core::json_parse::too_deep_text()) {
        logger()->warn("Claude CLI line refused ({} bytes): {}", trimmed.size(), parsed.error);
        return refusal(parsed.error);
    }
    logger()->trace("Failed to parse Claude JSONL: {} - line: {}", parsed.error, trimmed);
    return std::nullopt;
}

}  // namespace engine::terminal::claude_cli_parser
