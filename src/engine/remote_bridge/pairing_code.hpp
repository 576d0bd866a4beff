#pragma once
// The six-character code a bridge client pairs with: drawn from the operating
// system's secure generator and compared in constant time.

#include <string>
#include <string_view>

namespace engine::remote_bridge {

// Capital letters without I and O, digits without 0 and 1: 32 characters, so
// the low five bits of a random byte pick one uniformly.
inline constexpr std::string_view kPairingAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr std::size_t kPairingCodeLength = 6;

std::string new_pairing_code();

// Same length, equal after folding ASCII letters to lower case; the time taken
// does not depend on where the texts differ. No trimming.
bool codes_match(std::string_view offered, std::string_view stored);

}  // namespace engine::remote_bridge
