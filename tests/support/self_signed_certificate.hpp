#pragma once
// A throwaway certificate for loopback TLS servers in tests: issued to
// 127.0.0.1 by itself, so a client that verifies against the system's roots
// refuses it.

#include <string>

namespace test_support {

struct PemPair {
    std::string certificate;
    std::string private_key;
};

// Made once per process (key generation is the slow part).
const PemPair& loopback_certificate();

}  // namespace test_support
