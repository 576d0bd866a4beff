/*
 * Builds a version 4 UUID from 16 random bytes. The bytes come from getrandom, or from
 * std::random_device when getrandom does not return all 16. It then sets the version and variant
 * bits and prints the bytes as 8-4-4-4-12 lower-case hex.
 */
#include "core/uuid.hpp"

#include <fmt/format.h>
#include <sys/random.h>

#include <array>
#include <cstdint>
#include <random>

namespace core {

std::string random_uuid() {
    std::array<std::uint8_t, 16> b{};
    if (::getrandom(b.data(), b.size(), 0) != static_cast<ssize_t>(b.size())) {
        std::random_device device;
        // Each draw is an unsigned int, and only its low byte is kept.
        for (auto& byte : b) byte = static_cast<std::uint8_t>(device());
    }
    // Byte 6 begins the third group, so that group always starts with "4"; byte 8's top bits 10
    // make the fourth group start with 8, 9, a or b.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return fmt::format(
        "{:02x}{:02x}{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:"
        "02x}",
        b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

}  // namespace core
