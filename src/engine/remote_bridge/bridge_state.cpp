/*
 * Keeps the state behind BridgeState's handle in one Inner object reached through a shared
 * pointer, each field paired with its own mutex by core::Guarded. Reads copy a value under its
 * lock. mark_running takes the port lock and then the running lock one after the other, never both
 * at once. Events are masked for typed secrets before they are published to the ring.
 */
#include "engine/remote_bridge/bridge_state.hpp"

#include "core/guarded.hpp"
#include "core/typed_secrets.hpp"
#include "engine/remote_bridge/pairing_code.hpp"

namespace engine::remote_bridge {

struct BridgeState::Inner {
    // The code is set while the object is being built, before any other thread can reach it, so no
    // lock is taken.
    explicit Inner(PairingLimits limits) : guard(limits) { pairing_code.value = new_pairing_code(); }

    EventRing events;
    core::Guarded<std::string> pairing_code;
    core::Guarded<bool> running;
    core::Guarded<std::uint16_t> port{.value = kDefaultBridgePort};
    core::Guarded<std::uint32_t> connected_clients;
    PairingGuard guard;
    std::mutex start;
};

namespace {

template <class T>
T read(core::Guarded<T>& field) {
    // Returns a copy, so the caller holds no lock once it has the value.
    std::lock_guard lock(field.mutex);
    return field.value;
}

}  // namespace

BridgeState::BridgeState(PairingLimits limits) : inner_(std::make_shared<Inner>(limits)) {}

std::string BridgeState::get_pairing_code() const { return read(inner_->pairing_code); }
bool BridgeState::is_running() const { return read(inner_->running); }
std::uint16_t BridgeState::get_port() const { return read(inner_->port); }
std::uint32_t BridgeState::get_connected_clients() const { return read(inner_->connected_clients); }

// A run's summary or error may repeat a secret typed in it: the paired client
// never receives one.
void BridgeState::broadcast_event(const BridgeEvent& event) const {
    // With no typed secret known, the event goes out as is; otherwise only a copy's payload
    // strings are masked, and the caller's event is untouched.
    if (!core::typed_secrets::any()) return inner_->events.publish(event.to_text());
    BridgeEvent shown = event;
    core::typed_secrets::mask_strings(shown.payload);
    inner_->events.publish(shown.to_text());
}

std::unique_ptr<EventRing::Subscription> BridgeState::subscribe(EventRing::Wake wake) const {
    return inner_->events.subscribe(std::move(wake));
}

void BridgeState::increment_clients() const {
    std::lock_guard lock(inner_->connected_clients.mutex);
    ++inner_->connected_clients.value;
}

void BridgeState::decrement_clients() const {
    std::lock_guard lock(inner_->connected_clients.mutex);
    // Without this check an extra decrement would wrap the unsigned count to its largest value.
    if (inner_->connected_clients.value > 0) --inner_->connected_clients.value;
}

bool BridgeState::verify_code(std::string_view code) const {
    std::lock_guard lock(inner_->pairing_code.mutex);
    return codes_match(code, inner_->pairing_code.value);
}

std::string BridgeState::regenerate_pairing_code() const {
    // The code is generated before the lock is taken, so verify_code is not held up by the
    // generation.
    std::string code = new_pairing_code();
    std::lock_guard lock(inner_->pairing_code.mutex);
    inner_->pairing_code.value = code;
    return code;
}

PairingGuard& BridgeState::pairing_guard() const { return inner_->guard; }

std::mutex& BridgeState::start_mutex() const { return inner_->start; }

void BridgeState::mark_running(std::uint16_t bound_port) const {
    {
        std::lock_guard lock(inner_->port.mutex);
        inner_->port.value = bound_port;
    }
    std::lock_guard lock(inner_->running.mutex);
    inner_->running.value = true;
}

BridgeState& GLOBAL_BRIDGE_STATE() {
    // A function-local static, so its construction is thread-safe and happens on first call.
    static BridgeState state;
    return state;
}

}  // namespace engine::remote_bridge
