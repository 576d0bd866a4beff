#pragma once
// Keeps code guessing from getting anywhere: failed pairings count per peer
// address (without the port). Five failures lock that address out for fifteen
// minutes; twenty failures in all since the last pause pause every pairing for
// a minute. A success clears its address's count. Times come from the
// process-wide clock's monotonic time.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace engine::remote_bridge {

struct PairingLimits {
    std::uint32_t failures_per_address = 5;
    std::chrono::minutes address_lockout{15};
    std::uint32_t failures_in_all = 20;
    std::chrono::minutes pause{1};
};

class PairingGuard {
public:
    explicit PairingGuard(PairingLimits limits = {}) : limits_(limits) {}

    // True while `address` is locked out or all pairing is paused; such an
    // offer is not tested at all.
    bool refused(const std::string& address);
    void record_failure(const std::string& address);
    void record_success(const std::string& address);

private:
    using Time = std::chrono::steady_clock::time_point;
    struct Failures {
        std::uint32_t count = 0;
        Time locked_until{};
    };

    const PairingLimits limits_;
    std::mutex mutex_;
    std::map<std::string, Failures, std::less<>> by_address_;
    std::uint32_t failures_since_pause_ = 0;
    Time paused_until_{};
};

}  // namespace engine::remote_bridge
