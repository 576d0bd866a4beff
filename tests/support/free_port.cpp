#include "support/free_port.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>

namespace test_support {
namespace {

// The kernel hands ports of its ephemeral range to every outgoing connection
// and every listener on port 0, so a port picked there may be someone else's
// by the time the code under test binds it. Below that range a port is taken
// only by name.
constexpr int kLowestPort = 10'000;

int ephemeral_range_start() {
    int start = 32'768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> start;
    return std::max(start, 20'000);
}

bool bindable(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

}  // namespace

std::uint16_t free_loopback_port() {
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> ports(kLowestPort, ephemeral_range_start() - 1);
    for (int tries = 0; tries < 100; ++tries) {
        const auto port = static_cast<std::uint16_t>(ports(random));
        if (bindable(port)) return port;
    }
    throw std::runtime_error("no free loopback port");
}

}  // namespace test_support
