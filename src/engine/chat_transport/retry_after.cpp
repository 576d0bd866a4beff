/*
 * Converts a service's requested wait in seconds, read from JSON or from a header, to milliseconds
 * through one capping step that rounds up.
 */
#include "engine/chat_transport/retry_after.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace engine::chat_transport {
namespace {

std::chrono::milliseconds capped(double seconds, std::chrono::milliseconds cap) {
    const double limit = std::chrono::duration<double>(cap).count();
    // The seconds are capped before scaling, so a huge header value or infinity cannot overflow
    // the cast: 1.5 s with a 5 s cap gives 1500 ms, and 90 s gives 5000 ms.
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(std::min(seconds, limit) * 1000.0)));
}

}  // namespace

std::optional<std::chrono::milliseconds> retry_after(const nlohmann::json& seconds, std::chrono::milliseconds cap) {
    if (!seconds.is_number()) return std::nullopt;
    const double value = seconds.get<double>();
    // The negated comparison refuses NaN along with negative values; zero is kept.
    if (!(value >= 0)) return std::nullopt;
    return capped(value, cap);
}

std::optional<std::chrono::milliseconds> retry_after_header(std::string_view seconds, std::chrono::milliseconds cap) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
    if (seconds.empty() || error != std::errc() || end != seconds.data() + seconds.size()) return std::nullopt;
    return capped(static_cast<double>(value), cap);
}

}  // namespace engine::chat_transport
