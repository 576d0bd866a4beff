/*
 * Binds the bridge's listening socket and runs its accept loop. start_bridge_server holds the
 * state's start mutex while it checks the running flag, splits and binds the address and marks the
 * state running, so two starts cannot both bind. Only then does it spawn accept_loop as a detached
 * coroutine, which keeps the Listener alive through its shared pointer. Each accepted socket gets
 * a strand of its own, is counted against the unpaired limit and is handed to serve_connection.
 * Both a failed bind and a successful start are reported to the window through the
 * remote_bridge_status event.
 */
#include <utility>  // before Boost's coroutine headers on g++ 12

#include "engine/remote_bridge/bridge_server.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include <fmt/format.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/runtime.hpp"
#include "engine/remote_bridge/bridge_connection.hpp"
#include "engine/remote_bridge/module_log.hpp"

namespace engine::remote_bridge {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// Accept errors (descriptors used up, say) pause the loop, longer each time.
constexpr std::chrono::milliseconds kFirstAcceptPause{10};
constexpr std::chrono::milliseconds kLongestAcceptPause{1000};

// The accept loop owns this after the start returns, so the acceptor and the shared connection
// state live as long as the loop runs.
struct Listener {
    Listener(asio::io_context& io, std::shared_ptr<ServerShared> shared) : acceptor(io), shared(std::move(shared)) {}
    tcp::acceptor acceptor;
    std::shared_ptr<ServerShared> shared;
};

struct ListenAddress {
    std::string host;
    std::string port;
};

// Splits at the last colon so IPv6 hosts keep their own colons, then drops one pair of brackets:
// "[::1]:5678" gives host "::1" and port "5678". A missing colon or an empty port is an error; an
// empty host is passed on to the resolver.
core::Result<ListenAddress> split_listen(std::string_view listen) {
    const auto colon = listen.rfind(':');
    if (colon == std::string_view::npos || colon + 1 == listen.size())
        return core::fail(fmt::format("Invalid listen address {}", listen));
    std::string_view host = listen.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return ListenAddress{std::string(host), std::string(listen.substr(colon + 1))};
}

// Tries every address the host resolves to; the last failure counts.
error_code bind(tcp::acceptor& acceptor, const ListenAddress& address) {
    error_code error;
    tcp::resolver resolver(acceptor.get_executor());
    const auto endpoints = resolver.resolve(address.host, address.port,
                                            tcp::resolver::numeric_service | tcp::resolver::passive, error);
    if (error) return error;
    // Starts as host_not_found so a resolution with no entries still reports a failure; each
    // attempt overwrites it.
    error = asio::error::host_not_found;
    for (const auto& entry : endpoints) {
        error_code closed;
        // Closes what a failed earlier entry left open, so the next entry's protocol can be opened
        // on the same acceptor.
        if (acceptor.is_open()) acceptor.close(closed);
        acceptor.open(entry.endpoint().protocol(), error);
        if (!error) acceptor.set_option(asio::socket_base::reuse_address(true), error);
        if (!error) acceptor.bind(entry.endpoint(), error);
        if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
        if (!error) return error;
    }
    return error;
}

asio::awaitable<void> accept_loop(std::shared_ptr<Listener> listener) {
    // The timer and each socket's strand need the io_context itself, so the acceptor's execution
    // context is cast to one, as start_bridge_server builds it.
    auto& io = static_cast<asio::io_context&>(listener->acceptor.get_executor().context());
    asio::steady_timer pause(io);
    std::chrono::milliseconds next_pause{0};
    ServerShared& shared = *listener->shared;
    while (listener->acceptor.is_open()) {
        error_code error;
        tcp::socket socket(asio::make_strand(io));
        co_await listener->acceptor.async_accept(socket, asio::redirect_error(asio::use_awaitable, error));
        // Closing or cancelling the acceptor aborts the pending accept and ends the loop; any
        // other error is retried after a pause.
        if (error == asio::error::operation_aborted) co_return;
        if (error) {
            logger()->warn("[RemoteBridge] Failed to accept connection: {}", error.message());
            // Doubles the pause within 10..1000 ms: starting from 0, the first failure waits 10
            // ms, then 20, 40 and so on up to 1000; a success resets it to 0.
            next_pause = std::clamp(next_pause * 2, kFirstAcceptPause, kLongestAcceptPause);
            pause.expires_after(next_pause);
            co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, error));
            continue;
        }
        next_pause = std::chrono::milliseconds{0};
        // A failed remote_endpoint only makes the log say "unknown"; the connection is still
        // served.
        const auto peer = socket.remote_endpoint(error);
        logger()->info("[RemoteBridge] New connection from {}", error ? std::string("unknown") : endpoint_text(peer));
        // Adding before comparing reserves a slot atomically: with max_unpaired 8 and 8 already
        // counted, the ninth sees 8, undoes its add and is closed. A served connection keeps its
        // count, as serve_connection expects.
        if (shared.unpaired.fetch_add(1) >= shared.limits.max_unpaired) {
            shared.unpaired.fetch_sub(1);
            logger()->warn("[RemoteBridge] Too many unpaired connections; closing {}",
                           error ? std::string("unknown") : endpoint_text(peer));
            socket.close(error);
            continue;
        }
        serve_connection(listener->shared, std::move(socket));
    }
}

// None when `address` is bound and listening.
std::optional<std::string> bind_failure(tcp::acceptor& acceptor, const core::Result<ListenAddress>& address) {
    if (!address) return address.error();
    if (const auto error = bind(acceptor, *address)) return error.message();
    return std::nullopt;
}

}  // namespace

std::string bridge_listen_address() {
    // An unset variable and an empty one both fall back to the default.
    const char* configured = std::getenv("VESTREL_BRIDGE_LISTEN");
    return configured && *configured ? std::string(configured) : std::string(kDefaultBridgeListen);
}

nlohmann::json running_status(const BridgeState& state) {
    return {{"running", true},
            {"port", state.get_port()},
            {"pairing_code", state.get_pairing_code()},
            {"connected_clients", state.get_connected_clients()}};
}

core::Result<ServerStart> start_bridge_server(const BridgeApp& app, const BridgeState& state,
                                              const ServerOptions& options) {
    // Held from the running check through the bind, mark_running and the spawn; a second start
    // waits here, then returns already_running.
    std::unique_lock start(state.start_mutex());
    if (state.is_running()) return ServerStart{.already_running = true};
    const auto address = split_listen(options.listen);
    auto listener = std::make_shared<Listener>(app.runtime.io(), std::make_shared<ServerShared>(app, state, options.limits));
    if (const auto error = bind_failure(listener->acceptor, address)) {
        start.unlock();  // the window hears of it outside the lock
        logger()->error("[RemoteBridge] Failed to bind to {}: {}", options.listen, *error);
        // Names the port when the address split, else the whole listen text.
        const std::string text =
            fmt::format("Failed to bind to port {}: {}", address ? address->port : options.listen, *error);
        app.events.emit("remote_bridge_status", {{"running", false}, {"error", text}});
        return core::fail(text);
    }
    error_code ignored;
    // The bound port can differ from the requested one when port 0 lets the system choose, so it
    // is read back from the socket.
    const auto bound = listener->acceptor.local_endpoint(ignored);
    const std::string bound_text = endpoint_text(bound);
    state.mark_running(bound.port());
    asio::co_spawn(app.runtime.io(), accept_loop(std::move(listener)), asio::detached);
    start.unlock();
    logger()->info("[RemoteBridge] WebSocket server listening on {}", bound_text);
    app.events.emit("remote_bridge_status", running_status(state));
    return ServerStart{.address = bound_text};
}

}  // namespace engine::remote_bridge
