/*
 * Serves one accepted socket as a WebSocket client of the bridge, from handshake through pairing
 * to the end of its session. serve runs the phases in order: a pairing deadline, the handshake and
 * code check, then a writer coroutine and the reading loop. The reader answers each command itself
 * and queues the answer text in `answers_`. It then cancels `wake_`, the timer the writer sleeps
 * on; broadcast notifications cancel it too. The writer sends queued answers before broadcast
 * texts. State shared with the server (limits, pairing guard, client counts, unpaired counter, app
 * events) lives in ServerShared.
 */
#include <utility>  // before Boost's coroutine headers on g++ 12

#include "engine/remote_bridge/bridge_connection.hpp"

#include <deque>
#include <optional>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "core/debug_text.hpp"
#include "core/text_cut.hpp"
#include "core/utf8.hpp"
#include "engine/remote_bridge/bridge_commands.hpp"
#include "engine/remote_bridge/module_log.hpp"

namespace engine::remote_bridge {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using nlohmann::json;

// Sent in a refused auth_result while the pairing guard blocks this IP.
constexpr std::string_view kLockedText = "Pairing is locked after too many failed attempts; try again later";
// How much of an unpaired client's frame reaches the log.
constexpr std::size_t kLoggedFrameBytes = 100;

// Completion token that stores failures in `error` instead of throwing, so each await below checks
// its own error code.
auto awaitable_with(error_code& error) { return asio::redirect_error(asio::use_awaitable, error); }

// Outside text in a log line: a short, escaped prefix.
std::string loggable(std::string_view text) {
    // At most 400 input bytes are decoded and the result is cut to 100 bytes, so a large frame is
    // never decoded or logged in full.
    const std::string valid = core::utf8::decode_lossy(text.substr(0, 4 * kLoggedFrameBytes));
    return core::debug_text::quoted(core::text_cut::head_bytes(valid, kLoggedFrameBytes));
}

BridgeEvent refusal(std::string_view error) {
    return BridgeEvent::make("auth_result", json{{"success", false}, {"error", error}});
}

// These count as an ordinary disconnect, logged at info; any other read error is logged as a
// warning.
bool ended_by_peer(const error_code& error) {
    return error == websocket::error::closed || error == asio::error::eof || error == asio::error::connection_reset;
}

// Owned through shared_ptr: serve and the writer each hold one. Timer handlers and broadcast
// notifications hold only weak pointers, so they never keep a finished connection alive.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(std::shared_ptr<ServerShared> shared, tcp::socket socket, std::string peer, std::string peer_ip)
        : shared_(std::move(shared)),
          ws_(std::move(socket)),
          wake_(ws_.get_executor()),
          deadline_(ws_.get_executor()),
          peer_(std::move(peer)),
          peer_ip_(std::move(peer_ip)) {}

    asio::awaitable<void> serve() {
        // Keeps this connection alive for the whole coroutine, across every suspension.
        auto self = shared_from_this();
        start_deadline();
        const bool paired = co_await handshake_and_pair();
        // Runs on both outcomes, so the unpaired counter drops exactly once whether pairing
        // succeeded or not.
        leave_unpaired();
        // A cancelled deadline handler gets an error and returns without closing the socket.
        deadline_.cancel();
        if (!paired) {
            close_socket();
            co_return;
        }
        // The writer starts only after pairing, so nothing broadcast reaches an unpaired client;
        // events queued since subscribe are delivered now.
        asio::co_spawn(ws_.get_executor(), write_loop(self), asio::detached);
        co_await read_loop();
        leave_exchange();
    }

private:
    const BridgeState& state() const { return shared_->state; }

    // Until it has paired, a connection lives at most the pairing deadline.
    void start_deadline() {
        deadline_.expires_after(shared_->limits.pairing_deadline);
        deadline_.async_wait([weak = weak_from_this()](error_code error) {
            auto self = weak.lock();
            // The paired_ check covers a timer that completes just after pairing succeeded.
            if (error || !self || self->paired_) return;
            logger()->warn("[RemoteBridge] Pairing deadline passed for {}", self->peer_);
            self->close_socket();
        });
    }

    void leave_unpaired() {
        // The flag makes this decrement happen at most once per connection.
        if (counted_unpaired_) shared_->unpaired.fetch_sub(1);
        counted_unpaired_ = false;
    }

    void close_socket() {
        error_code ignored;
        // Closing the TCP layer makes pending reads and writes fail, which ends whichever loop is
        // waiting.
        beast::get_lowest_layer(ws_).close(ignored);
    }

    // Events broadcast from here on are kept for this client until it pairs.
    void subscribe() {
        // The notification only posts to the socket's executor, and the timer is cancelled there
        // rather than inside the notifying call.
        subscription_ = state().subscribe([weak = weak_from_this(), executor = ws_.get_executor()] {
            asio::post(executor, [weak] {
                if (auto self = weak.lock()) self->wake_.cancel();
            });
        });
    }

    asio::awaitable<void> send(const BridgeEvent& event, error_code& error) {
        // `text` lives in the coroutine frame until the write completes, so the buffer stays
        // valid.
        const std::string text = event.to_text();
        co_await ws_.async_write(asio::buffer(text), awaitable_with(error));
    }

    // Refuses the client: the answer, then a close frame.
    asio::awaitable<void> refuse(const BridgeEvent& answer) {
        error_code ignored;
        co_await send(answer, ignored);
        // The close frame follows only when the answer was written; after a failed write the
        // socket is just closed by serve.
        if (!ignored) co_await ws_.async_close(websocket::close_code::policy_error, awaitable_with(ignored));
    }

    asio::awaitable<bool> handshake_and_pair() {
        // Frames above the limit make the read fail, which ends pairing; text(true) makes every
        // write a text frame.
        ws_.read_message_max(shared_->limits.max_frame_bytes);
        ws_.text(true);
        // Before the handshake ends, so a client that has connected misses no event.
        subscribe();
        error_code error;
        co_await ws_.async_accept(awaitable_with(error));
        if (error) {
            logger()->warn("[RemoteBridge] WebSocket handshake failed for {}: {}", peer_, error.message());
            co_return false;
        }
        while (true) {
            beast::flat_buffer buffer;
            co_await ws_.async_read(buffer, awaitable_with(error));
            if (error == asio::error::eof) co_return false;
            if (error) {
                logger()->info("[RemoteBridge] Connection closed before auth: {}", peer_);
                co_return false;
            }
            // Binary frames are skipped, and the deadline keeps running meanwhile.
            if (!ws_.got_text()) continue;
            const std::string text = beast::buffers_to_string(buffer.data());
            const auto command = read_bridge_command(text);
            // The first text frame must parse as an auth command; anything else ends the
            // connection without an answer.
            if (!command || command->type != "auth") {
                logger()->warn("[RemoteBridge] Expected auth message from {}, got: {}", peer_, loggable(text));
                co_return false;
            }
            // An auth without a code is ignored and the next frame is read.
            if (!command->pairing_code) continue;
            co_return co_await check_code(*command->pairing_code);
        }
    }

    asio::awaitable<bool> check_code(const std::string& offered) {
        PairingGuard& guard = state().pairing_guard();
        // The lockout is checked before the code, so a locked IP cannot test codes at all;
        // failures and successes are recorded per IP.
        if (guard.refused(peer_ip_)) {
            logger()->warn("[RemoteBridge] Pairing refused for {}: too many failed attempts", peer_);
            // Built before the co_await: g++ 12 cannot keep literal arrays across one.
            const auto locked = refusal(kLockedText);
            co_await refuse(locked);
            co_return false;
        }
        if (!state().verify_code(offered)) {
            guard.record_failure(peer_ip_);
            logger()->warn("[RemoteBridge] Invalid pairing code from {}", peer_);
            const auto invalid = refusal("Invalid pairing code");
            co_await refuse(invalid);
            co_return false;
        }
        guard.record_success(peer_ip_);
        // Set before the answer is awaited, so a deadline firing during that write leaves the
        // socket open.
        paired_ = true;
        state().increment_clients();
        logger()->info("[RemoteBridge] Client {} authenticated successfully", peer_);
        error_code ignored;  // a broken connection shows in the next read
        const auto accepted = BridgeEvent::make("auth_result", json{{"success", true}});
        co_await send(accepted, ignored);
        // Events go to the local app only after the client has been sent its success answer.
        shared_->app.events.emit("remote_bridge_client_connected",
                                 {{"addr", peer_}, {"connected_clients", state().get_connected_clients()}});
        shared_->app.events.emit("remote_bridge_status", running_status(state()));
        co_return true;
    }

    // The one writer of the exchange: answers first, then broadcast texts.
    // `keep_alive` sits in the coroutine's frame, so the connection outlives its writer.
    asio::awaitable<void> write_loop([[maybe_unused]] std::shared_ptr<Connection> keep_alive) {
        // Ends once leaving_ is set, either by a failed write here or by leave_exchange.
        while (!leaving_) {
            std::optional<std::string> next;
            if (!answers_.empty()) {
                next = std::move(answers_.front());
                answers_.pop_front();
            } else {
                next = subscription_->next();
            }
            error_code error;
            if (next) {
                co_await ws_.async_write(asio::buffer(*next), awaitable_with(error));
                if (error) {
                    // The reader then ends the exchange.
                    leaving_ = true;
                    close_socket();
                }
                continue;
            }
            // An expiry at the maximum time point never arrives; the wait ends only through a
            // cancel from a new answer, a broadcast notification or leave_exchange. The resulting
            // error is ignored and the loop checks again.
            wake_.expires_at(asio::steady_timer::time_point::max());
            co_await wake_.async_wait(awaitable_with(error));
        }
    }

    // Runs each command to its end; nothing else is read meanwhile.
    asio::awaitable<void> read_loop() {
        // Commands of one client are handled one after another; a slow command delays reading of
        // its next frame.
        while (true) {
            beast::flat_buffer buffer;
            error_code error;
            co_await ws_.async_read(buffer, awaitable_with(error));
            if (error) {
                if (ended_by_peer(error))
                    logger()->info("[RemoteBridge] Client {} disconnected", peer_);
                else
                    logger()->warn("[RemoteBridge] Error from {}: {}", peer_, error.message());
                co_return;
            }
            if (!ws_.got_text()) continue;
            const auto command = read_bridge_command(beast::buffers_to_string(buffer.data()));
            // A frame that does not parse is logged and skipped; the connection stays open.
            if (!command) {
                logger()->warn("[RemoteBridge] Invalid command from {}: {}", peer_, command.error());
                continue;
            }
            // No answer (unknown type or a thrown command) sends nothing; otherwise the text is
            // queued and the writer woken.
            if (auto answer = answer_for(*command)) {
                answers_.push_back(answer->to_text());
                wake_.cancel();
            }
        }
    }

    std::optional<BridgeEvent> answer_for(const BridgeCommand& command) {
        // An exception from a command is logged and dropped, so one failing command does not end
        // the session.
        try {
            return handle_command(command, shared_->app, state());
        } catch (const std::exception& error) {
            logger()->error("[RemoteBridge] Command {} failed: {}", command.type, error.what());
            return std::nullopt;
        }
    }

    void leave_exchange() {
        // Set before waking the writer, so its next check of leaving_ sees it and the loop exits.
        leaving_ = true;
        wake_.cancel();
        // Balances increment_clients from check_code; this path runs only after a successful
        // pairing.
        state().decrement_clients();
        shared_->app.events.emit("remote_bridge_client_disconnected",
                                 {{"addr", peer_}, {"connected_clients", state().get_connected_clients()}});
        shared_->app.events.emit("remote_bridge_status", running_status(state()));
        logger()->info("[RemoteBridge] Session ended for {}", peer_);
        close_socket();
    }

    std::shared_ptr<ServerShared> shared_;
    websocket::stream<tcp::socket> ws_;
    // Used only as a wake-up signal for the writer, never for a real timeout.
    asio::steady_timer wake_;
    asio::steady_timer deadline_;
    const std::string peer_;
    const std::string peer_ip_;
    // Set in subscribe before the handshake and never reset, so the writer may use it without a
    // null check.
    std::unique_ptr<EventRing::Subscription> subscription_;
    // Answer texts waiting for the writer, sent ahead of any broadcast text.
    std::deque<std::string> answers_;
    // True from the start: the connection counts as unpaired until leave_unpaired runs.
    bool counted_unpaired_ = true;
    bool paired_ = false;
    bool leaving_ = false;
};

}  // namespace

std::string endpoint_text(const tcp::endpoint& endpoint) {
    const auto address = endpoint.address();
    // IPv6 hosts are bracketed so the port separator stays unambiguous, as in "[::1]:8080".
    const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    return host + ":" + std::to_string(endpoint.port());
}

void serve_connection(std::shared_ptr<ServerShared> shared, tcp::socket socket) {
    error_code error;
    const auto peer = socket.remote_endpoint(error);
    // When the peer endpoint cannot be read, both texts are "unknown", so all such peers share one
    // pairing-guard entry.
    const std::string peer_text = error ? std::string("unknown") : endpoint_text(peer);
    const std::string peer_ip = error ? std::string("unknown") : peer.address().to_string();
    auto executor = socket.get_executor();
    auto connection = std::make_shared<Connection>(std::move(shared), std::move(socket), peer_text, peer_ip);
    // The executor is taken before the socket is moved into the connection; the lambda's copy of
    // `connection` keeps it alive until serve has taken its own reference.
    asio::co_spawn(executor, [connection]() { return connection->serve(); }, asio::detached);
}

}  // namespace engine::remote_bridge
