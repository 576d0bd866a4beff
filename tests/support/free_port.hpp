#pragma once
// A loopback port that nothing listens on right now, for code under test that
// must be given a port rather than choose one.

#include <cstdint>

namespace test_support {

std::uint16_t free_loopback_port();

}  // namespace test_support
