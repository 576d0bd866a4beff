/*
 * Turns the data of each server-sent event into a CodexReply. ReplyStream::on_event counts every
 * event and appends text deltas. It takes usage, and text when no delta gave any, from the
 * completion event, and it turns failure events into errors. finish checks that something arrived
 * and trims the text. StreamStats supplies the diagnostic texts that both the stream reader and
 * finish write.
 */
#include "engine/llm_providers/openai_codex_stream.hpp"

#include <fmt/format.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "core/json_parse.hpp"
#include "core/log.hpp"
#include "core/text_cut.hpp"
#include "core/utf8.hpp"
#include "engine/llm_providers/openai_codex_log.hpp"
#include "engine/llm_providers/reply_json.hpp"

namespace engine::llm_providers::openai_codex {
namespace {

using reply_json::json;

// Event types are short names; one of another kind is named by its first bytes.
constexpr std::size_t kShownTypeBytes = 100;

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The four counts of the completion's usage; a usage of another shape counts nothing.
core::Result<CodexReply> read_usage(const json& usage) {
    // Each count is 0 when absent and each detail object is optional; an error from any read fails
    // the whole usage.
    CodexReply counts;
    counts.input_tokens = TRY(reply_json::count_or_zero(usage, "input_tokens"));
    counts.output_tokens = TRY(reply_json::count_or_zero(usage, "output_tokens"));
    if (const json* details = TRY(reply_json::optional_object(usage, "input_tokens_details")))
        counts.cached_tokens = TRY(reply_json::count_or_zero(*details, "cached_tokens"));
    if (const json* details = TRY(reply_json::optional_object(usage, "output_tokens_details")))
        counts.reasoning_tokens = TRY(reply_json::count_or_zero(*details, "reasoning_tokens"));
    return counts;
}

// Every "text" of every content entry of every output entry, in order.
std::string output_text(const json& response) {
    // Joins texts with no separator and skips entries of the wrong shape; e.g. content
    // [{"text":"Hi"},{"type":"x"},{"text":" there"}] gives "Hi there".
    std::string text;
    auto output = response.find("output");
    if (output == response.end() || !output->is_array()) return text;
    for (const auto& item : *output) {
        auto content = item.is_object() ? item.find("content") : item.end();
        if (content == item.end() || !content->is_array()) continue;
        for (const auto& part : *content) {
            auto part_text = part.is_object() ? part.find("text") : part.end();
            if (part_text != part.end() && part_text->is_string())
                text += part_text->get_ref<const std::string&>();
        }
    }
    return text;
}

}  // namespace

std::string StreamStats::seconds_since_start(Instant now) const {
    return fmt::format("{:.1f}", seconds(now - started));
}

std::string StreamStats::last_event_age(Instant now) const {
    return last_event ? fmt::format("{:.1f}s", seconds(now - *last_event)) : std::string("none");
}

core::Result<void> ReplyStream::on_event(std::string_view data, Instant now) {
    // Counted before parsing, so closing markers and unparsable data still raise events and bytes.
    ++stats_.events;
    // Saturating add: when data.size() would take bytes past the uint64 maximum, bytes stays at
    // that maximum.
    stats_.bytes = data.size() > std::numeric_limits<std::uint64_t>::max() - stats_.bytes
                       ? std::numeric_limits<std::uint64_t>::max()
                       : stats_.bytes + data.size();
    stats_.last_event = now;

    auto parsed = core::json_parse::parse(data);
    if (!parsed || !parsed->is_object()) return {};
    const json& event = *parsed;
    auto type_member = event.find("type");
    // An event without a non-empty string type is ignored, and last_type stays as it was.
    if (type_member == event.end() || !type_member->is_string() ||
        type_member->get_ref<const std::string&>().empty())
        return {};
    const std::string& type = type_member->get_ref<const std::string&>();
    stats_.last_type = core::text_cut::echo(type, kShownTypeBytes);

    if (type == "response.output_text.delta") {
        ++stats_.deltas;
        if (auto delta = event.find("delta"); delta != event.end() && delta->is_string())
            reply_.text += delta->get_ref<const std::string&>();
    } else if (type == "response.completed") {
        // Set before the response is checked, so even a completion without a response object lets
        // finish succeed with whatever text the deltas gave, possibly none.
        completed_ = true;
        auto response = event.find("response");
        if (response == event.end() || !response->is_object()) return {};
        if (auto usage = response->find("usage"); usage != response->end() && usage->is_object()) {
            // A usage that reads cleanly replaces the counts and keeps the delta text; one that
            // fails to read leaves the earlier counts in place.
            if (auto counts = read_usage(*usage)) {
                counts->text = std::move(reply_.text);
                reply_ = std::move(*counts);
            }
        }
        // The output entries supply the text only when no delta did.
        if (reply_.text.empty()) reply_.text = output_text(*response);
    } else if (type == "response.failed" || type == "response.error") {
        std::string message = "OpenAI Codex returned a failed response";
        // When the error object carries a string message, that message, cut by echo, replaces the
        // default text.
        if (auto error = event.find("error"); error != event.end() && error->is_object())
            if (auto text = error->find("message"); text != error->end() && text->is_string())
                message = core::text_cut::echo(text->get_ref<const std::string&>());
        logger()->error("OpenAI Codex stream failure after {}s, {} event(s): {} (full payload: {})",
                        stats_.seconds_since_start(now), stats_.events, message,
                        core::text_cut::echo(event.dump(-1, ' ', false, json::error_handler_t::replace)));
        // On this error StreamReader skips the chunk's remaining events and stops the transfer.
        return core::fail(fmt::format("OpenAI Codex stream failure: {}", message));
    }
    return {};
}

core::Result<CodexReply> ReplyStream::finish(Instant now) const {
    // Fails only when there was neither a completion nor any text; deltas without a completion
    // still succeed, with all token counts at zero.
    if (!completed_ && reply_.text.empty()) {
        logger()->warn(
            "OpenAI Codex stream ended without any completion event ({} events seen, last='{}', {}s)",
            stats_.events, stats_.last_type, stats_.seconds_since_start(now));
        return core::fail(
            fmt::format("OpenAI Codex stream ended after {}s, {} event(s) ({} bytes), last_type='{}' \u2014 "
                        "no completion or text",
                        stats_.seconds_since_start(now), stats_.events, stats_.bytes, stats_.last_type));
    }
    // Copied so that finish stays const; only the copy's text is trimmed.
    CodexReply reply = reply_;
    reply.text = std::string(core::utf8::trim(reply.text));
    logger()->info(
        "OpenAI Codex stream OK in {}s ({} event(s), {} delta(s), {} bytes); tokens: input={} output={} "
        "reasoning={} cached={}",
        stats_.seconds_since_start(now), stats_.events, stats_.deltas, stats_.bytes, reply.input_tokens,
        reply.output_tokens, reply.reasoning_tokens, reply.cached_tokens);
    return reply;
}

// E.g. 1500 ms gives "1500ms" and 0 gives "0s"; only whole seconds use the seconds form.
std::string format_duration(std::chrono::milliseconds d) {
    if (d.count() % 1000 == 0) return fmt::format("{}s", d.count() / 1000);
    return fmt::format("{}ms", d.count());
}

}  // namespace engine::llm_providers::openai_codex
