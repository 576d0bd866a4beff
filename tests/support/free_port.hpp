#pragma once
// A loopback port that nothing listens on right now, for code under test that
// must be given a port rather than choose one; taken from below the kernel's
// ephemeral range, so that no connection is given it meanwhile.

#include <cstdint>

namespace test_support {

std::uint16_t free_loopback_port();

}  // namespace test_support
