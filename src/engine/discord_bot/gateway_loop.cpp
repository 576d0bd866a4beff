/*
 * Runs the Discord gateway session as a blocking loop on the caller's thread. Each pass reads the
 * current token and picks an address: the last session's resume URL, the configured override, or
 * the API's answer. It then opens a socket and drives one session through Hello, Identify or
 * Resume, and frame handling with heartbeats. GatewayLoop keeps a Resumable record across passes
 * so a reconnect can resume with the same token. The record is reset when the token changes,
 * dropped on a connect failure or a close code that forbids resuming. How a session ended picks
 * the pause before the next pass: growing backoff, a fixed reconnect wait, or waiting for a
 * different token.
 */
#include "engine/discord_bot/gateway_loop.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/clock.hpp"
#include "engine/discord_bot/gateway_address.hpp"
#include "engine/discord_bot/gateway_payload.hpp"
#include "engine/discord_bot/gateway_url.hpp"
#include "engine/discord_bot/message_create.hpp"
#include "engine/discord_bot/transport_log.hpp"

namespace engine::discord_bot {
namespace {

using ms = std::chrono::milliseconds;
using SteadyTime = std::chrono::steady_clock::time_point;

// Appended to every address the loop connects to, the resume URL and the override included.
constexpr std::string_view kGatewaySuffix = "/?v=10&encoding=json";
constexpr std::uint16_t kAuthenticationFailed = 4004;
// Close codes after which the session cannot be resumed (a new Identify is needed).
constexpr std::array<std::uint16_t, 8> kFreshSessionCodes = {4004, 4007, 4009, 4010, 4011, 4012, 4013, 4014};

// Formats a duration as fractional seconds for the logs: 1500 ms gives "1.5s".
std::string seconds_text(ms d) { return fmt::format("{}s", std::chrono::duration<double>(d).count()); }

// What is needed to resume the last session after a reconnect.
struct Resumable {
    // The token the session was made with; a session is resumed only under that same token.
    std::string token;
    std::string session_id;
    std::string resume_url;
    // Last `s` seen from the gateway, sent in heartbeats and Resume; cleared when a fresh Identify
    // is sent.
    std::optional<std::uint64_t> sequence;

    // An empty session_id is how the rest of the loop marks "start afresh", so clearing it alone
    // disables resuming.
    bool usable_with(const std::string& current_token) const { return !session_id.empty() && token == current_token; }
};

// How a connection attempt ended.
enum class SessionEnd {
    // The stop token or the running flag ended the session; run() then sees active() false and
    // returns.
    Stopped,
    // Hello unusable or Identify not sent: back off before the next attempt.
    Refused,
    // The server asked for it, the stream ended or failed, or it fell silent: run() waits
    // reconnect_wait and resumes if the session is still usable.
    Reconnect,
    // Close 4004: the token is wrong.
    BadToken,
};

class GatewayLoop {
public:
    // Keeps a reference to the options, so they must outlive run().
    GatewayLoop(const GatewayLoopOptions& options, std::stop_token stop) : o_(options), stop_(std::move(stop)) {}

    void run() {
        auto& log = transport_logger();
        // Kept across passes and reset to zero by session() once Identify or Resume is sent, so
        // only consecutive refusals make it grow.
        ms backoff{0};
        // The token that got close 4004. While the store still yields it, the loop only sleeps
        // no_token_wait; a different token clears it.
        std::optional<std::string> refused_token;
        while (true) {
            if (!active()) {
                log->info("[DiscordBot] Stopped");
                return;
            }
            auto token = o_.token();
            if (!token || token == refused_token) {
                wait(o_.timings.no_token_wait);
                continue;
            }
            refused_token.reset();
            // A token other than the recorded one discards session id, resume URL and sequence
            // together.
            if (!resumable_.usable_with(*token)) resumable_ = Resumable{.token = *token};

            auto url = gateway_url(*token);
            // gateway_url has already logged and waited on failure, so the pass just restarts and
            // re-checks active().
            if (!url) continue;
            log->info("[DiscordBot] Connecting to gateway: {}", *url);
            auto socket = connect(*url);
            if (!socket) {
                resumable_.session_id.clear();  // the resume address may be gone: start afresh
                log->warn("[DiscordBot] WebSocket connect failed: {} — retrying in {}", socket.error(),
                          seconds_text(o_.timings.connect_retry));
                wait(o_.timings.connect_retry);
                continue;
            }
            log->info("[DiscordBot] WebSocket connected");
            const SessionEnd end = session(**socket, *token, backoff);
            socket->reset();  // dropped without a close frame
            switch (end) {
                case SessionEnd::Stopped:
                    break;
                case SessionEnd::Refused:
                    // Doubles per consecutive refusal, from backoff_start up to backoff_cap; with
                    // a start of 1s and a cap of 8s the pauses are 1s, 2s, 4s, 8s, 8s.
                    backoff = backoff.count() == 0 ? o_.timings.backoff_start : std::min(backoff * 2, o_.timings.backoff_cap);
                    wait(backoff);
                    break;
                case SessionEnd::BadToken:
                    log->warn("[DiscordBot] Bot token rejected (close code 4004) — waiting for a new token");
                    refused_token = *token;
                    // Forgets the session entirely, so whichever token comes next starts with
                    // Identify.
                    resumable_ = {};
                    break;
                case SessionEnd::Reconnect:
                    if (!active()) break;
                    log->info("[DiscordBot] Reconnecting in {}...", seconds_text(o_.timings.reconnect_wait));
                    wait(o_.timings.reconnect_wait);
                    break;
            }
        }
    }

private:
    // Continuing needs both the thread's stop token and the shared running flag to allow it.
    bool active() const { return !stop_.stop_requested() && o_.running(); }
    // Every pause in the loop goes through here with the loop's stop token.
    void wait(ms d) { core::clock().sleep_for(d, stop_); }

    // The address to connect to: the last session's resume address, the
    // configured one, or the API's answer.
    std::optional<std::string> gateway_url(const std::string& token) {
        // A resumable session for this token takes precedence even over the configured override.
        if (resumable_.usable_with(token)) return resumable_.resume_url + std::string(kGatewaySuffix);
        if (o_.gateway_override) return *o_.gateway_override + std::string(kGatewaySuffix);
        auto url = get_gateway_url({.api_base = o_.api_base,
                                    .token = token,
                                    .limit = o_.timings.gateway_url_limit,
                                    .retry_after_cap = o_.timings.retry_after_cap},
                                   stop_);
        if (url) return *url + std::string(kGatewaySuffix);
        // Waits the longer of the configured retry pause and any retry-after the API reported.
        const ms pause = std::max(o_.timings.gateway_url_retry, url.error().retry_after.value_or(ms{0}));
        transport_logger()->warn("[DiscordBot] Failed to get gateway URL: {} — retrying in {}", url.error().text,
                                 seconds_text(pause));
        wait(pause);
        // nullopt tells run() to begin its next pass.
        return std::nullopt;
    }

    core::Result<std::unique_ptr<GatewaySocket>> connect(const std::string& url) {
        auto address = TRY(read_gateway_address(url));
        SocketLimits limits = o_.socket;
        // The connect limit is taken from timings and overrides whatever the socket limits
        // carried.
        limits.connect = o_.timings.connect_limit;
        return GatewaySocket::open(address, limits, stop_);
    }

    // Hello, then Identify (or Resume), then frames until the session ends.
    SessionEnd session(GatewaySocket& socket, const std::string& token, ms& backoff) {
        auto& log = transport_logger();
        // The first event must be a text Hello within hello_limit; every other outcome except a
        // stop ends as Refused.
        const auto hello = socket.next(o_.timings.hello_limit, stop_);
        if (hello.kind == SocketEvent::Kind::Stopped) return SessionEnd::Stopped;
        if (hello.kind == SocketEvent::Kind::Silent) {
            log->warn("[DiscordBot] No Hello within {}", seconds_text(o_.timings.hello_limit));
            return SessionEnd::Refused;
        }
        if (hello.kind != SocketEvent::Kind::Text) {
            log->warn("[DiscordBot] Unexpected first message: {}", describe(hello));
            return SessionEnd::Refused;
        }
        auto payload = read_gateway_payload(hello.text);
        if (!payload) {
            log->warn("[DiscordBot] Failed to parse Hello: {}", payload.error());
            return SessionEnd::Refused;
        }
        if (payload->op != gateway_op::kHello) {
            log->warn("[DiscordBot] Expected Hello (op 10), got op {}", payload->op);
            return SessionEnd::Refused;
        }
        const ms interval = heartbeat_interval(payload->d, o_.timings.default_heartbeat);
        log->debug("[DiscordBot] Heartbeat interval: {}ms", interval.count());

        // Resume only when the session belongs to this token and READY supplied a resume URL;
        // otherwise Identify.
        const bool resuming = resumable_.usable_with(token) && !resumable_.resume_url.empty();
        // Checked again after the Hello wait, so a stop that arrived meanwhile sends no Identify.
        if (!active()) return SessionEnd::Stopped;
        auto sent = socket.send(resuming ? resume_frame(token, resumable_.session_id, resumable_.sequence)
                                         : identify_frame(token));
        if (!sent) {
            log->warn("[DiscordBot] Failed to send Identify: {}", sent.error());
            return SessionEnd::Refused;
        }
        // A sent Identify or Resume ends the refusal streak, even if the gateway rejects it later.
        backoff = ms{0};
        // A fresh Identify starts a new sequence, so heartbeats send null until the first `s`
        // arrives.
        if (!resuming) resumable_.sequence.reset();
        // A resumed session replays what it missed: those messages count as after READY.
        return frames(socket, token, interval, /*ready=*/resuming);
    }

    SessionEnd frames(GatewaySocket& socket, const std::string& token, ms interval, bool ready) {
        auto& log = transport_logger();
        auto& clock = core::clock();
        // Turns false after a failed heartbeat send; no further beats are tried and only
        // silence_limit bounds the waits.
        bool heartbeats = true;
        // The first heartbeat is due at once.
        SteadyTime next_beat = clock.steady_now();
        SteadyTime silent_at = next_beat + o_.timings.silence_limit;
        while (true) {
            if (!active()) return SessionEnd::Stopped;
            SteadyTime now = clock.steady_now();
            if (heartbeats && now >= next_beat) {
                heartbeats = beat(socket);
                // Keeps the cadence from the previous due time but never lags behind now. After a
                // long stall next_beat becomes now, so one extra beat follows at once and then the
                // cadence resumes, instead of a burst of catch-up beats.
                next_beat = std::max(next_beat + interval, now);
            }
            // Wakes at the next heartbeat or at the silence deadline, whichever comes first.
            const SteadyTime until = heartbeats ? std::min(next_beat, silent_at) : silent_at;
            const auto event = socket.next(std::chrono::duration_cast<ms>(until - now), stop_);
            using Kind = SocketEvent::Kind;
            switch (event.kind) {
                case Kind::Stopped:
                    return SessionEnd::Stopped;
                case Kind::Silent:
                    // A Silent that woke only for a heartbeat, before silent_at, loops back to
                    // send the beat.
                    if (clock.steady_now() < silent_at) continue;
                    log->warn("[DiscordBot] No message in {} — reconnecting", seconds_text(o_.timings.silence_limit));
                    return SessionEnd::Reconnect;
                case Kind::Ended:
                    log->info("[DiscordBot] WebSocket stream ended — reconnecting");
                    return SessionEnd::Reconnect;
                case Kind::Failed:
                    log->warn("[DiscordBot] WebSocket error: {} — reconnecting", event.text);
                    return SessionEnd::Reconnect;
                case Kind::Closed:
                    log->info("[DiscordBot] WebSocket closed — reconnecting");
                    // The close code decides between resuming, a fresh session, or waiting for a
                    // new token.
                    return closed(event.close_code);
                case Kind::Text:
                    break;
            }
            // Any text frame, even one that fails to parse, moves the silence deadline forward.
            silent_at = clock.steady_now() + o_.timings.silence_limit;
            if (auto end = handle(socket, token, event.text, ready)) return *end;
        }
    }

    SessionEnd closed(std::uint16_t code) {
        if (code == kAuthenticationFailed) return SessionEnd::BadToken;
        // Clearing session_id makes the next pass send Identify instead of Resume.
        if (std::ranges::find(kFreshSessionCodes, code) != kFreshSessionCodes.end()) resumable_.session_id.clear();
        return SessionEnd::Reconnect;
    }

    // Sends one heartbeat; false when it could not be sent.
    bool beat(GatewaySocket& socket) {
        // The last sequence seen, or null before any.
        const auto sequence = resumable_.sequence;
        if (auto sent = socket.send(heartbeat_frame(sequence)); !sent) {
            transport_logger()->warn("[DiscordBot] Heartbeat send failed: {}", sent.error());
            return false;
        }
        transport_logger()->debug("[DiscordBot] Heartbeat sent (seq: {})",
                                  sequence ? fmt::format("Some({})", *sequence) : std::string("None"));
        return true;
    }

    // One text frame; a value when it ends the session.
    std::optional<SessionEnd> handle(GatewaySocket& socket, const std::string& token, const std::string& text,
                                     bool& ready) {
        auto& log = transport_logger();
        auto payload = read_gateway_payload(text);
        if (!payload) {
            log->debug("[DiscordBot] Failed to parse payload: {}", payload.error());
            return std::nullopt;
        }
        if (payload->s) resumable_.sequence = payload->s;
        switch (payload->op) {
            case gateway_op::kDispatch:
                dispatch(*payload, token, ready);
                return std::nullopt;
            case gateway_op::kHeartbeat:
                (void)socket.send(heartbeat_frame(resumable_.sequence));
                return std::nullopt;
            case gateway_op::kReconnect:
                log->info("[DiscordBot] Server requested reconnect");
                return SessionEnd::Reconnect;
            case gateway_op::kInvalidSession:
                log->warn("[DiscordBot] Invalid session — reconnecting in {}", seconds_text(o_.timings.invalid_session_wait));
                // A `d` of true keeps the session resumable; anything else, an absent `d`
                // included, forces a fresh Identify.
                if (payload->d != true) resumable_.session_id.clear();
                // This wait comes inside the session, and run() then adds reconnect_wait on top.
                wait(o_.timings.invalid_session_wait);
                return SessionEnd::Reconnect;
            case gateway_op::kHeartbeatAck:
                log->debug("[DiscordBot] Heartbeat ACK received");
                return std::nullopt;
            default:
                log->debug("[DiscordBot] Unknown op: {}", payload->op);
                return std::nullopt;
        }
    }

    void dispatch(const GatewayPayload& payload, const std::string& token, bool& ready) {
        auto& log = transport_logger();
        // A dispatch without an event name is ignored.
        if (!payload.t) return;
        if (*payload.t == "READY") {
            // ready is set even when READY lacks resume data, so messages still flow and only
            // resuming is lost.
            ready = true;
            if (auto info = read_ready(payload.d)) {
                resumable_.session_id = std::move(info->session_id);
                resumable_.resume_url = std::move(info->resume_gateway_url);
            } else {
                log->debug("[DiscordBot] READY without resume data: {}", info.error());
            }
            log->info("[DiscordBot] Gateway READY — bot is online");
        } else if (*payload.t == "MESSAGE_CREATE") {
            take_message(payload, token, ready);
        } else {
            log->debug("[DiscordBot] Ignoring event: {}", *payload.t);
        }
    }

    void take_message(const GatewayPayload& payload, const std::string& token, bool ready) {
        // On a fresh session, messages that arrive before READY are dropped.
        if (!ready || payload.d.is_null()) return;
        auto message = discord_message_from_json(payload.d);
        if (!message) {
            transport_logger()->debug("[DiscordBot] Failed to parse MESSAGE_CREATE: {}", message.error());
            return;
        }
        // Refusals other than a malformed channel id are dropped without a log line.
        if (auto refusal = refusal_of(*message)) {
            if (*refusal == MessageRefusal::MalformedChannel)
                transport_logger()->warn("[DiscordBot] Ignoring a message with a malformed channel id");
            return;
        }
        // intake runs on this thread, so the frame loop, heartbeats included, waits until it
        // returns.
        o_.intake(token, std::move(*message));
    }

    static std::string describe(const SocketEvent& event) {
        switch (event.kind) {
            case SocketEvent::Kind::Closed:
                return fmt::format("close frame {}", event.close_code);
            case SocketEvent::Kind::Failed:
                return fmt::format("read error: {}", event.text);
            default:
                return "None";
        }
    }

    const GatewayLoopOptions& o_;
    std::stop_token stop_;
    Resumable resumable_;
};

}  // namespace

// Each call builds a new GatewayLoop, so no resume state survives between calls.
void gateway_loop(const GatewayLoopOptions& options, std::stop_token stop) { GatewayLoop(options, std::move(stop)).run(); }

}  // namespace engine::discord_bot
