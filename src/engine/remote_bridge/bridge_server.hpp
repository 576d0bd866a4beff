#pragma once
// The bridge's WebSocket server. It listens on the deployment's address
// (VESTREL_BRIDGE_LISTEN, default every interface on port 21890: the bridge
// serves clients on other machines of the local network), tells the window when
// it starts or fails, and serves each client from the handshake through pairing
// to the exchange of commands and events.
//
//   auto started = start_bridge_server(app, GLOBAL_BRIDGE_STATE(), {.listen = bridge_listen_address()});

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/result.hpp"
#include "engine/remote_bridge/bridge_app.hpp"
#include "engine/remote_bridge/bridge_state.hpp"

namespace engine::remote_bridge {

inline constexpr std::string_view kDefaultBridgeListen = "0.0.0.0:21890";

// VESTREL_BRIDGE_LISTEN when set, else kDefaultBridgeListen.
std::string bridge_listen_address();

// What a connection may take before it has paired, and any frame.
struct BridgeLimits {
    std::chrono::milliseconds pairing_deadline{std::chrono::seconds(30)};
    std::size_t max_unpaired = 8;
    std::size_t max_frame_bytes = 64 * 1024;
};

struct ServerOptions {
    std::string listen = std::string(kDefaultBridgeListen);  // "host:port", IPv6 hosts in brackets
    BridgeLimits limits;
};

struct ServerStart {
    bool already_running = false;
    std::string address;  // where the socket is bound ("127.0.0.1:40123"); empty when already running
};

// Binds before it returns, then accepts on `app.runtime` until the runtime
// ends. A server already bound for `state` is left alone; starts for one state
// never bind two servers. A failed bind is logged, told to the window and
// returned as "Failed to bind to port {port}: {error}".
core::Result<ServerStart> start_bridge_server(const BridgeApp& app, const BridgeState& state,
                                              const ServerOptions& options);

// The window's status event payload with the running flag true.
nlohmann::json running_status(const BridgeState& state);

}  // namespace engine::remote_bridge
