/*
 * Classifies socket addresses for refusal and formats them. refusal_reason dispatches on the
 * family: IPv4 goes through a table of blocks, and IPv6 through fixed prefixes. Mapped, compatible
 * and NAT64 IPv6 forms are judged by the IPv4 address they carry. A reason means refused, none
 * means allowed. numeric_host and port_of give text and port for IPv4 and IPv6, and empty text or
 * zero otherwise.
 */
#include "net/address_guard.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <cstring>

namespace net::address_guard {
namespace {

// A network in host byte order, with its bits past the prefix zero, and the prefix length.
struct Ipv4Block {
    std::uint32_t network;
    int prefix;
    std::string_view reason;
};

// Packs four octets into a host-order address; for example, ip(10,0,0,1) is 0x0A000001.
constexpr std::uint32_t ip(int a, int b, int c, int d) {
    return (std::uint32_t(a) << 24) | (std::uint32_t(b) << 16) | (std::uint32_t(c) << 8) | std::uint32_t(d);
}

constexpr std::array<Ipv4Block, 10> kRefusedIpv4{{
    {ip(0, 0, 0, 0), 8, "unspecified"},
    {ip(127, 0, 0, 0), 8, "loopback"},
    {ip(10, 0, 0, 0), 8, "private"},
    {ip(172, 16, 0, 0), 12, "private"},
    {ip(192, 168, 0, 0), 16, "private"},
    {ip(100, 64, 0, 0), 10, "shared address space"},
    {ip(169, 254, 0, 0), 16, "link-local"},
    {ip(224, 0, 0, 0), 4, "multicast"},
    {ip(255, 255, 255, 255), 32, "broadcast"},
    {ip(240, 0, 0, 0), 4, "reserved"},
}};

std::optional<std::string_view> ipv4_refusal(std::uint32_t host_order) {
    for (const auto& block : kRefusedIpv4) {
        const std::uint32_t mask = block.prefix == 0 ? 0 : ~std::uint32_t(0) << (32 - block.prefix);
        if ((host_order & mask) == block.network) return block.reason;
    }
    return std::nullopt;
}

std::optional<std::string_view> ipv6_refusal(const in6_addr& address) {
    const auto* b = address.s6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&address) || IN6_IS_ADDR_V4COMPAT(&address)) {
        // The last four bytes hold the embedded IPv4 address, most significant byte first.
        const std::uint32_t v4 = ip(b[12], b[13], b[14], b[15]);
        // ::/128 and ::1/128 are v4-compatible in form but are their own kinds.
        if (IN6_IS_ADDR_V4MAPPED(&address) || v4 > 1) return ipv4_refusal(v4);
    }
    if (IN6_IS_ADDR_UNSPECIFIED(&address)) return "unspecified";
    if (IN6_IS_ADDR_LOOPBACK(&address)) return "loopback";
    if ((b[0] & 0xfe) == 0xfc) return "unique local";
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return "link-local";
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0xc0) return "site-local";
    if (b[0] == 0xff) return "multicast";
    // NAT64 (64:ff9b::/96) reaches IPv4 addresses; judge the one it carries.
    static constexpr std::uint8_t kNat64[12] = {0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
    if (std::memcmp(b, kNat64, sizeof kNat64) == 0) return ipv4_refusal(ip(b[12], b[13], b[14], b[15]));
    return std::nullopt;
}

}  // namespace

std::optional<std::string_view> refusal_reason(const sockaddr* address) {
    // A null address is refused, never dereferenced.
    if (address == nullptr) return "unknown";
    switch (address->sa_family) {
        case AF_INET: {
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
            return ipv4_refusal(ntohl(v4->sin_addr.s_addr));
        }
        case AF_INET6:
            return ipv6_refusal(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
        default:
            // Families other than IPv4 and IPv6 are always refused.
            return "not an internet address";
    }
}

std::string numeric_host(const sockaddr* address) {
    // Zero-filled, so a family other than IPv4 or IPv6 gives an empty string.
    char text[INET6_ADDRSTRLEN] = {0};
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    else if (address->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    return text;
}

std::uint16_t port_of(const sockaddr* address) {
    if (address->sa_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
    if (address->sa_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
    return 0;
}

}  // namespace net::address_guard
