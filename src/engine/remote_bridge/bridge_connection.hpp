#pragma once
// One client connection: the handshake, the pairing step (under the pairing
// guard and the limits), then the exchange, where a reader runs the client's
// commands and a writer sends their answers and the broadcast events, both on
// the connection's strand.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include <boost/asio/ip/tcp.hpp>

#include "engine/remote_bridge/bridge_app.hpp"
#include "engine/remote_bridge/bridge_server.hpp"
#include "engine/remote_bridge/bridge_state.hpp"

namespace engine::remote_bridge {

// What the connections of one server share.
struct ServerShared {
    BridgeApp app;
    BridgeState state;
    BridgeLimits limits;
    // Connections accepted that have not paired or ended yet.
    std::atomic<std::size_t> unpaired{0};
};

// "1.2.3.4:5678", "[::1]:5678"
std::string endpoint_text(const boost::asio::ip::tcp::endpoint& endpoint);

// Serves `socket` on its executor (a strand of its own) until the connection
// ends. The caller has counted it in `shared->unpaired`.
void serve_connection(std::shared_ptr<ServerShared> shared, boost::asio::ip::tcp::socket socket);

}  // namespace engine::remote_bridge
