#pragma once
// What every part of the bridge shares: the pairing code, whether the server is
// bound and on which port, the number of paired clients, the fan-out of events
// to every connection and the guard against code guessing. BridgeState is a
// cheap handle; every copy sees the same state. Each field has its own lock and
// no operation holds two.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/remote_bridge/bridge_messages.hpp"
#include "engine/remote_bridge/event_ring.hpp"
#include "engine/remote_bridge/pairing_guard.hpp"

namespace engine::remote_bridge {

inline constexpr std::uint16_t kDefaultBridgePort = 21890;

class BridgeState {
public:
    // A fresh code, not running, the default port, no clients.
    explicit BridgeState(PairingLimits limits = {});

    std::string get_pairing_code() const;
    bool is_running() const;
    // The bound port once running, the default port before.
    std::uint16_t get_port() const;
    std::uint32_t get_connected_clients() const;

    // Never waits for a reader; lost when no client is connected.
    void broadcast_event(const BridgeEvent& event) const;
    std::unique_ptr<EventRing::Subscription> subscribe(EventRing::Wake wake = {}) const;

    void increment_clients() const;
    // Never below zero.
    void decrement_clients() const;

    bool verify_code(std::string_view code) const;
    // Replaces the code; the old one pairs no more. Returns the new code.
    std::string regenerate_pairing_code() const;

    PairingGuard& pairing_guard() const;

    // Held by a server start from its check of the running flag to its bind, so
    // two starts never bind two servers.
    std::mutex& start_mutex() const;
    void mark_running(std::uint16_t bound_port) const;

private:
    struct Inner;
    std::shared_ptr<Inner> inner_;
};

// The process-wide state, created on first use.
BridgeState& GLOBAL_BRIDGE_STATE();

}  // namespace engine::remote_bridge
