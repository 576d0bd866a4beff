/*
 * Makes pairing codes from OpenSSL's random bytes and compares offered codes with the stored one.
 */
#include "engine/remote_bridge/pairing_code.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

#include "core/ascii_case.hpp"

namespace engine::remote_bridge {

std::string new_pairing_code() {
    static_assert(kPairingAlphabet.size() == 32);
    std::array<unsigned char, kPairingCodeLength> bytes{};
    // Without the system's entropy there is no safe code; a guessable one would be worse.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("The system's random generator failed");
    std::string code;
    // 256 is a multiple of 32, so byte & 31 picks each of the 32 characters with equal chance.
    for (unsigned char byte : bytes) code.push_back(kPairingAlphabet[byte & 31U]);
    return code;
}

bool codes_match(std::string_view offered, std::string_view stored) {
    // Only a length mismatch ends the comparison early; lowering both sides lets "abc234" match a
    // stored "ABC234".
    if (offered.size() != stored.size()) return false;
    const std::string a = core::ascii_case::to_lower(offered);
    const std::string b = core::ascii_case::to_lower(stored);
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace engine::remote_bridge
