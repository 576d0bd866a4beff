#pragma once
// Which network addresses a fetch of an outside-chosen URL may connect to: none
// on this machine or its networks. The check runs on the address a connection
// really opens, so host names, numeric host forms and changing name answers all
// meet it.

#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net::address_guard {

// Why `address` is refused ("loopback", "private", "link-local", ...), or none
// when it is a public unicast address. IPv4-mapped IPv6 addresses are judged as
// the IPv4 address they carry.
std::optional<std::string_view> refusal_reason(const sockaddr* address);

// The numeric address and port of `address` ("10.0.0.1", "::1"); empty for
// families other than IPv4 and IPv6.
std::string numeric_host(const sockaddr* address);
std::uint16_t port_of(const sockaddr* address);

}  // namespace net::address_guard
