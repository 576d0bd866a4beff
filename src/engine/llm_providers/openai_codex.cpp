/*
 * Talks to the subscription Responses endpoint. request_body turns the input items, system prompt
 * and reasoning effort into JSON, and run_codex posts it as one streamed transfer. StreamReader
 * passes each arriving chunk through the event parser into a ReplyStream and watches the
 * wall-clock cap. When the transfer ends, run_codex reports the most specific error it has, or the
 * reply from ReplyStream::finish. call_llm_api and call_llm_api_with_session wrap run_codex and
 * record token usage only when it succeeds.
 */
#include "engine/llm_providers/openai_codex.hpp"

#include <fmt/format.h>
#include <sys/utsname.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "auth/openai_codex_oauth/account_id.hpp"
#include "core/version.hpp"
#include "core/clock.hpp"
#include "core/log.hpp"
#include "core/stop.hpp"
#include "core/text_cut.hpp"
#include "core/utf8.hpp"
#include "engine/llm_providers/openai_codex_log.hpp"
#include "engine/provider_config/provider_config.hpp"
#include "engine/usage_tracker.hpp"
#include "net/event_stream.hpp"
#include "net/http_client.hpp"
#include "net/service_url.hpp"

namespace engine::llm_providers::openai_codex {
namespace {

using nlohmann::ordered_json;
using provider::Provider;

constexpr std::string_view kPublicUrl = "https://chatgpt.com";

// "vestrel/0.1.0 (linux; x86_64)": the system and machine this runs on.
std::string user_agent() {
    struct utsname names {};
    const bool known = ::uname(&names) == 0;
    return fmt::format("vestrel/{} ({}; {})", core::version_text(),
                       known ? core::utf8::to_lower(names.sysname) : std::string("unknown"),
                       known ? std::string(names.machine) : std::string("unknown"));
}

std::string request_body(std::string_view model, const std::vector<InputItem>& input,
                         std::string_view system_prompt) {
    // ordered_json keeps insertion order, so the keys go out as model, instructions, input,
    // stream, store and then reasoning when present.
    ordered_json body;
    body["model"] = model;
    body["instructions"] = system_prompt;
    body["input"] = ordered_json::array();
    for (const auto& item : input) {
        ordered_json content = ordered_json::array();
        for (const auto& part : item.content)
            content.push_back(ordered_json{{"type", part.type}, {"text", part.text}});
        body["input"].push_back(ordered_json{{"role", item.role}, {"content", std::move(content)}});
    }
    // Streaming is requested because StreamReader reads the reply as server-sent events; store is
    // sent as false on every request.
    body["stream"] = true;
    body["store"] = false;
    // Reasoning is added only when reasoning_effort yields a value, always with summary "auto";
    // e.g. a setting of " High " sends effort "high".
    if (auto effort = reasoning_effort())
        body["reasoning"] = ordered_json{{"effort", *effort}, {"summary", "auto"}};
    // The replace handler swaps invalid UTF-8 in prompts for U+FFFD instead of letting dump throw.
    return body.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Logs the cut body, then returns one of two texts: 401 and 403 tell the user to sign in again,
// and any other status reports its number.
core::Result<CodexReply> status_failure(const net::http::Response& response) {
    const std::string body = core::text_cut::echo_bytes(response.body);
    logger()->error("OpenAI Codex Responses returned HTTP {}: {}", response.status, body);
    if (response.status == 401 || response.status == 403)
        return core::fail(
            fmt::format("ChatGPT subscription auth failed ({}). Sign in again from Settings. Body: {}",
                        response.status, body));
    return core::fail(fmt::format("OpenAI Codex error {}: {}", response.status, body));
}

// Reads the stream as it arrives; a failure ends the transfer and is kept here.
class StreamReader {
public:
    // options_ is a reference, so the Options must outlive the reader; run_codex keeps both inside
    // one call.
    StreamReader(Instant request_started, const Options& options)
        : request_started_(request_started), options_(options) {}

    // This is the stream callback, and returning false ends the transfer with the reason kept in
    // failure_. The ReplyStream is created at the first chunk, so wall_cap counts from the first
    // byte, not from sending. E.g. with the 900000 ms default, a chunk that arrives 900.2 s after
    // the first one stops the transfer with a cap error before it is parsed.
    bool on_chunk(std::string_view chunk) {
        const Instant now = core::clock().steady_now();
        if (!stream_) stream_.emplace(now);
        if (now - stream_->stats().started > options_.wall_cap) return stop_with(cap_exceeded(now));
        // The parser may return zero or more events for a chunk; each event's data goes to the
        // ReplyStream in order, and the first error stops the rest.
        auto events = parser_.feed(chunk);
        if (!events) return stop_with(stream_error(events.error(), now));
        for (const auto& event : *events)
            if (auto handled = stream_->on_event(event.data, now); !handled)
                return stop_with(handled.error());
        return true;
    }

    // Requires started(), because it reads stream_ without checking it. The log line carries the
    // full stats; the returned text is shorter and adds the time since the request was sent, not
    // since the first byte.
    std::string stream_error(std::string_view error, Instant now) const {
        const StreamStats& stats = stream_->stats();
        logger()->warn(
            "OpenAI Codex SSE stream error after {}s, {} event(s) ({} delta(s), {} bytes), last_type='{}' "
            "(last "
            "event {} ago): {}",
            stats.seconds_since_start(now), stats.events, stats.deltas, stats.bytes, stats.last_type,
            stats.last_event_age(now), error);
        return fmt::format(
            "OpenAI Codex SSE stream error after {}s, {} event(s), last='{}' (req total {:.1f}s): {}",
            stats.seconds_since_start(now), stats.events, stats.last_type,
            std::chrono::duration<double>(now - request_started_).count(), error);
    }

    bool started() const { return stream_.has_value(); }
    const std::optional<std::string>& failure() const { return failure_; }

    // When no chunk ever came, the stream is created now, so finish reports zero events and "no
    // completion or text".
    core::Result<CodexReply> finish(Instant now) {
        if (!stream_) stream_.emplace(now);
        return stream_->finish(now);
    }

private:
    bool stop_with(std::string failure) {
        failure_ = std::move(failure);
        return false;
    }

    std::string cap_exceeded(Instant now) const {
        const StreamStats& stats = stream_->stats();
        const std::string cap = format_duration(options_.wall_cap);
        logger()->warn(
            "OpenAI Codex stream exceeded wall-clock cap of {} after {} events ({} deltas, {} bytes); last "
            "event "
            "'{}' at {} ago",
            cap, stats.events, stats.deltas, stats.bytes, stats.last_type, stats.last_event_age(now));
        return fmt::format("OpenAI Codex stream exceeded wall-clock cap of {} (events={}, last_type='{}')",
                           cap, stats.events, stats.last_type);
    }

    Instant request_started_;
    const Options& options_;
    net::event_stream::Parser parser_;
    std::optional<ReplyStream> stream_;
    std::optional<std::string> failure_;
};

// TokenUsage has no field for reasoning tokens, so they are dropped here; cached tokens count as
// cache reads.
entity::token_usage::TokenUsage token_usage(const CodexReply& reply) {
    return {.input_tokens = reply.input_tokens,
            .output_tokens = reply.output_tokens,
            .cache_read_tokens = reply.cached_tokens};
}

}  // namespace

InputItem build_text_item(std::string_view role, std::string_view text) {
    // Only the exact role "assistant" gets "output_text"; "user", "system" or any other role gets
    // "input_text".
    return {std::string(role), {{role == "assistant" ? "output_text" : "input_text", std::string(text)}}};
}

// Trims and lower-cases the configured effort; e.g. " Medium " gives "medium", while "DEFAULT" and
// "None" give none.
std::optional<std::string> reasoning_effort() {
    std::string effort =
        core::utf8::to_lower(core::utf8::trim(provider_config::get_openai_codex_reasoning_effort()));
    if (effort.empty() || effort == "default" || effort == "none") return std::nullopt;
    return effort;
}

core::Result<CodexReply> run_codex(std::string_view model, const std::vector<InputItem>& input,
                                   std::string_view access_token, std::string_view system_prompt,
                                   const Options& options) {
    // The account id is read from the token before anything is sent, so a token it cannot read
    // fails without a network call.
    const std::string account_id = TRY(auth::openai_codex_oauth::account_id_from_token(access_token));
    auto base_url = net::service_base_url("VESTREL_CHATGPT_URL", kPublicUrl);
    if (!base_url) return core::fail(fmt::format("Failed to build HTTP client: {}", base_url.error()));

    net::http::Request request;
    request.url = *base_url + "/backend-api/codex/responses";
    request.timeout = std::chrono::milliseconds(0);  // the wall-clock cap bounds the stream instead
    request.connect_timeout = options.connect_timeout;
    request.silence_limit = options.silence_limit;
    request.headers = {{"Authorization", fmt::format("Bearer {}", access_token)},
                       {"chatgpt-account-id", account_id},
                       {"originator", "vestrel"},
                       {"User-Agent", user_agent()},
                       {"Accept", "text/event-stream"},
                       {"Content-Type", "application/json"},
                       {"OpenAI-Beta", "responses=experimental"}};
    request.body = request_body(model, input, system_prompt);

    // The start time is taken before the transfer, so the "req total" in stream errors includes
    // connecting and waiting for the first byte.
    StreamReader reader(core::clock().steady_now(), options);
    auto response = net::http::stream(
        request, [&](std::string_view chunk) { return reader.on_chunk(chunk); }, options.stop);
    const Instant now = core::clock().steady_now();
    // The reader's own failure is checked first, because a transfer it stopped also comes back as
    // an error. A stop request returns the transport text unchanged. With no chunk yet, the error
    // is a send failure; otherwise it becomes a stream error.
    if (!response) {
        if (reader.failure()) return core::fail(*reader.failure());
        const auto& error = response.error();
        if (error.kind == net::http::TransportError::Kind::Stopped) return core::fail(error.text);
        if (!reader.started())
            return core::fail(fmt::format("Failed to send request to OpenAI Codex: {}", error.text));
        return core::fail(reader.stream_error(error.text, now));
    }
    if (!response->ok()) return status_failure(*response);
    return reader.finish(now);
}

core::Result<std::string> call_llm_api(std::string_view access_token, std::string_view system_prompt,
                                       std::string_view user_prompt, std::uint32_t, const Options& options) {
    const std::string model = provider_config::get_model(Provider::OpenAICodex);
    auto reply =
        TRY(run_codex(model, {build_text_item("user", user_prompt)}, access_token, system_prompt, options));
    usage_tracker::record_stateless_call(Provider::OpenAICodex, token_usage(reply));
    return std::move(reply.text);
}

core::Result<std::string> call_llm_api_with_session(std::string_view access_token, types::LLMSession& session,
                                                    std::string user_message, std::uint32_t,
                                                    const Options& options) {
    const std::string system_prompt = TRY(session.system_prompt());
    // From here on, a failed call leaves the user message in the session with no reply after it.
    session.add_user_message(std::move(user_message));
    std::vector<InputItem> input;
    for (const auto& message : session.get_messages_for_api())
        input.push_back(build_text_item(message.role, message.content));
    const std::string model = provider_config::get_model(Provider::OpenAICodex);
    auto reply = TRY(run_codex(model, input, access_token, system_prompt, options));
    // Usage and then the assistant reply are added only after a successful call.
    usage_tracker::add_call_to_session(session, token_usage(reply));
    session.add_assistant_response(reply.text);
    return std::move(reply.text);
}

}  // namespace engine::llm_providers::openai_codex
