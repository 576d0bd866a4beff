/*
 * Sends chat requests to the cloud proxy and turns its replies into text or an error. A request is
 * built as an ordered JSON body, sent by send_with_retries, and read by read_reply; the two public
 * calls differ only in the messages, provider name and session id they send, and in where usage is
 * recorded. Every attempt first waits for the screen to unlock, and a single LockWatch thread
 * cancels attempts that are in flight when the screen locks, so they are sent again after unlock.
 * The caller's stop token reaches the lock waits, the retry pauses and the transfer itself.
 */
#include "engine/llm_providers/proxy.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <boost/beast/http/status.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "core/clock.hpp"
#include "core/log.hpp"
#include "core/stop.hpp"
#include "core/text_cut.hpp"
#include "engine/llm_providers/proxy_reply.hpp"
#include "engine/mac_lock_monitor/is_locked.hpp"
#include "engine/usage_tracker.hpp"
#include "net/http_client.hpp"
#include "net/service_url.hpp"

namespace engine::llm_providers::proxy {
namespace {

using mac_lock_monitor::IS_LOCKED;
using net::http::Outcome;
using net::http::Response;
using nlohmann::ordered_json;

// Built once on first use and shared by every call in this file.
const auto& logger() {
    static auto log = core::logger_for("Vestrel::engine::llm_providers::proxy");
    return log;
}

core::Result<void> check_token(std::string_view token) {
    // An empty token fails here, before a body is built or a request is sent.
    if (token.empty()) return core::fail("JWT token not provided - please ensure user is authenticated");
    // Presence and length only: the token itself is never logged.
    logger()->info("Using JWT token for proxy auth: present, {} bytes", token.size());
    return {};
}

// The key order stays provider, messages, maxTokens, sessionId because ordered_json keeps
// insertion order.
std::string request_body(std::string_view provider, const std::vector<types::Message>& messages,
                         std::uint32_t max_tokens, std::string_view session_id) {
    ordered_json body;
    body["provider"] = provider;
    body["messages"] = ordered_json::array();
    for (const auto& message : messages)
        body["messages"].push_back(ordered_json{{"role", message.role}, {"content", message.content}});
    body["maxTokens"] = max_tokens;
    body["sessionId"] = session_id;
    // The replace handler writes invalid UTF-8 in a message as U+FFFD instead of throwing, so bad
    // text in a prompt cannot abort the call.
    return body.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Drops requests in flight when the screen locks. One thread, started with the
// first request and kept for the program's life, watches every request in
// flight, so a model call starts no thread of its own.
class LockWatch {
public:
    // The first Guard creates the watch, and with it its thread; later calls reuse both.
    static LockWatch& instance() {
        static LockWatch watch;
        return watch;
    }

    // Watches one request until the guard ends: when the screen locks, `locked`
    // is set and `cancel` stopped, within `interval` of the lock.
    class Guard {
    public:
        // Registers the request at construction; the destructor removes it whether or not the
        // watch has already cancelled it.
        Guard(std::stop_source cancel, std::chrono::milliseconds interval, std::atomic<bool>& locked)
            : id_(instance().add({std::move(cancel), interval, &locked})) {}
        ~Guard() { instance().remove(id_); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        std::uint64_t id_;
    };

private:
    struct Request {
        std::stop_source cancel;
        std::chrono::milliseconds interval;
        std::atomic<bool>* locked;
    };

    // Ids count up from 0, so each live request has its own key; the notify wakes run when it is
    // waiting for a first request.
    std::uint64_t add(Request request) {
        std::lock_guard lock(mutex_);
        const auto id = next_id_++;
        requests_.emplace(id, std::move(request));
        changed_.notify_all();
        return id;
    }

    void remove(std::uint64_t id) {
        std::lock_guard lock(mutex_);
        // Erasing an id that run has already cleared does nothing.
        requests_.erase(id);
    }

    void run(std::stop_token done) {
        std::unique_lock lock(mutex_);
        while (!done.stop_requested()) {
            // Sleeps until a request arrives or the watch is stopped.
            if (requests_.empty()) {
                changed_.wait(lock, done, [this] { return !requests_.empty(); });
                continue;
            }
            // Uses the shortest interval among the requests in flight, so a request asking for 200
            // ms is checked every 200 ms even when others ask for 500 ms.
            auto interval = requests_.begin()->second.interval;
            for (const auto& [id, request] : requests_) interval = std::min(interval, request.interval);
            // Real time: the process clock may stand still in tests while the transfer runs.
            changed_.wait_for(lock, done, interval, [] { return false; });
            if (!IS_LOCKED.load()) continue;
            // Marks and cancels every request in flight, not only the one that asked first, and
            // then clears them all.
            for (auto& [id, request] : requests_) {
                *request.locked = true;
                request.cancel.request_stop();
            }
            requests_.clear();
        }
    }

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::map<std::uint64_t, Request> requests_;
    std::uint64_t next_id_ = 0;
    // As the last member it is also destroyed first, so the thread is stopped and joined before
    // the mutex and the map go away.
    std::jthread thread_{[this](std::stop_token done) { run(done); }};  // last: starts once the rest exists
};

// Sends one attempt. None when the screen locked while it was in flight and it
// was dropped; the stop token of `options` ends it as well.
std::optional<Outcome<Response>> send_unless_locked(const net::http::Request& request,
                                                    const Options& options) {
    // A local source lets the watch cancel this attempt without stopping the caller's token; the
    // callback forwards a caller stop into it and runs at once if the caller has already stopped.
    std::stop_source cancel;
    std::stop_callback forward(options.stop, [&] { cancel.request_stop(); });
    std::atomic<bool> locked{false};
    auto outcome = [&] {
        // The guard ends with this lambda, so the attempt is unregistered before the outcome is
        // examined.
        LockWatch::Guard watch(cancel, options.lock_check, locked);
        return net::http::transfer(request, cancel.get_token());
    }();
    // A lock counts only when the transfer failed and the caller did not stop it; a transfer that
    // succeeded despite the lock is kept, and a caller stop returns the error so the loop can end.
    if (!outcome && locked && !options.stop.stop_requested()) return std::nullopt;
    return outcome;
}

// Retries either an error the transport marks as transient or one whose text matches
// is_transient_network_error.
bool worth_retrying(const net::http::TransportError& error) {
    return error.kind == net::http::TransportError::Kind::Transient || is_transient_network_error(error.text);
}

// Sends the same body until a reply arrives, pausing while the screen is locked
// and retrying transient transport failures.
core::Result<Response> send_with_retries(const net::http::Request& request, const Options& options) {
    int retries = 0;
    // Names the next unlock wait in the log: "after cancel" after a dropped attempt, otherwise
    // "before send".
    std::string_view label = "before send";
    while (true) {
        TRY_VOID(wait_for_unlock(label, options));
        label = "before send";
        auto outcome = send_unless_locked(request, options);
        if (!outcome) {
            logger()->warn("[proxy] screen locked mid-request \u2014 cancelled in-flight call");
            label = "after cancel";
            // Attempts dropped for a lock do not count toward max_retries.
            continue;
        }
        if (*outcome) return std::move(**outcome);
        const auto& error = outcome->error();
        // A stopped transfer is neither retried nor wrapped in the proxy failure text.
        if (error.kind == net::http::TransportError::Kind::Stopped) return core::fail(error.text);
        // With max_retries 2, a persistent transient error makes three attempts with two pauses of
        // retry_pause between them.
        if (retries < options.max_retries && worth_retrying(error)) {
            ++retries;
            logger()->warn("[proxy] transient network error (retry {}/{}): {}", retries, options.max_retries,
                           error.text);
            if (!core::clock().sleep_for(options.retry_pause, options.stop))
                return core::fail(std::string(core::kStoppedText));
            continue;
        }
        return core::fail(fmt::format("Request to proxy failed: {}", error.text));
    }
}

core::Result<ProxyResponse> read_reply(const Response& response) {
    // Any non-success status ends here; 429 and 401 get fixed texts for the user, and others carry
    // the status with its reason phrase, such as "503 Service Unavailable", and the echoed body.
    if (!response.ok()) {
        const std::string status =
            fmt::format("{} {}", response.status,
                        std::string_view(boost::beast::http::obsolete_reason(
                            static_cast<boost::beast::http::status>(response.status))));
        const std::string body = core::text_cut::echo_bytes(response.body);
        logger()->error("Proxy error {}: {}", status, body);
        if (response.status == 429) return core::fail("Rate limit exceeded - please try again later");
        if (response.status == 401) return core::fail("Authentication failed - please login again");
        return core::fail(fmt::format("Proxy responded with error {}: {}", status, body));
    }
    auto parsed = parse_response(response.body);
    if (!parsed) return core::fail(fmt::format("Failed to parse proxy response: {}", parsed.error()));
    // A well-formed reply with success false is still a failure.
    if (!parsed->success) return core::fail("Proxy request was not successful");
    return parsed;
}

core::Result<ProxyResponse> exchange(std::string_view token, std::string body, const Options& options) {
    // Failing to get the base URL fails the call before anything is sent.
    auto base_url = net::service_base_url("VESTREL_PROXY_URL");
    if (!base_url) return core::fail(fmt::format("Failed to build HTTP client: {}", base_url.error()));
    net::http::Request request;
    request.url = *base_url + "/api/llm/chat";
    request.timeout = options.timeout;
    request.headers = {{"Authorization", fmt::format("Bearer {}", token)},
                       {"Content-Type", "application/json"}};
    request.body = std::move(body);
    // Only a transport result reaches read_reply, so HTTP error statuses are never retried.
    return read_reply(TRY(send_with_retries(request, options)));
}

entity::token_usage::TokenUsage token_usage(const ProxyResponse& reply) {
    // The proxy's prompt and completion counts become the input and output counts.
    return {.input_tokens = reply.prompt_tokens, .output_tokens = reply.completion_tokens};
}

}  // namespace

core::Result<std::string> call_llm_api(std::string_view token, std::string_view system_prompt,
                                       std::string_view user_prompt, std::uint32_t max_tokens,
                                       const Options& options) {
    TRY_VOID(check_token(token));
    const std::vector<types::Message> messages{{"system", std::string(system_prompt)},
                                               {"user", std::string(user_prompt)}};
    // Usage is recorded only after a successful exchange.
    auto reply = TRY(exchange(token, request_body("openai", messages, max_tokens, "stateless"), options));
    usage_tracker::record_stateless_call(provider::Provider::Proxy, token_usage(reply));
    return std::move(reply.content);
}

core::Result<std::string> call_llm_api_with_session(std::string_view token, types::LLMSession& session,
                                                    std::string user_message, std::uint32_t max_tokens,
                                                    bool pro_model, const Options& options) {
    TRY_VOID(check_token(token));
    if (pro_model) logger()->info("Using Pro model (gemini-pro) - 2x minute consumption");
    // The session's system prompt is read first, so if it fails the user message has not yet been
    // added.
    std::vector<types::Message> messages{{"system", TRY(session.system_prompt())}};
    // The user message joins the session before the request, so it stays there even when the
    // exchange fails; the assistant reply is added only on success.
    session.add_user_message(std::move(user_message));
    std::ranges::move(session.get_messages_for_api(), std::back_inserter(messages));
    const std::string_view provider = pro_model ? "gemini-pro" : "gemini";
    auto reply =
        TRY(exchange(token, request_body(provider, messages, max_tokens, session.session_id), options));
    usage_tracker::add_call_to_session(session, token_usage(reply));
    session.add_assistant_response(reply.content);
    logger()->info("Proxy token usage ({}) \u2013 in: {}, out: {}", reply.provider, reply.prompt_tokens,
                   reply.completion_tokens);
    return std::move(reply.content);
}

// Returns at once without logging when the screen is not locked; otherwise polls every unlock_poll
// on the process clock so tests can move it forward.
core::Result<void> wait_for_unlock(std::string_view label, const Options& options) {
    if (!IS_LOCKED.load()) return {};
    logger()->info("[proxy] {} \u2014 screen locked, waiting for unlock", label);
    while (IS_LOCKED.load())
        if (!core::clock().sleep_for(options.unlock_poll, options.stop))
            return core::fail(std::string(core::kStoppedText));
    logger()->info("[proxy] screen unlocked \u2014 resuming");
    return {};
}

bool is_transient_network_error(std::string_view text) {
    static constexpr std::array<std::string_view, 7> kMarks{
        "error sending request", "connection", "timed out", "timeout", "dns", "broken pipe", "reset by peer"};
    std::string lowered(text);
    // Lowers ASCII letters only, so "Connection reset by peer" becomes "connection reset by peer"
    // and matches "connection".
    std::ranges::transform(lowered, lowered.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    // A substring test: "Operation timed out" matches "timed out", and any text containing
    // "timeout" also matches.
    return std::ranges::any_of(
        kMarks, [&](std::string_view mark) { return lowered.find(mark) != std::string::npos; });
}

}  // namespace engine::llm_providers::proxy
