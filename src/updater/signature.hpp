#pragma once
// Signatures of update packages in minisign's form. The public key is the
// base64 text of a minisign public-key file:
//   untrusted comment: <text>
//   base64 of "Ed" + key id (8 bytes) + Ed25519 public key (32 bytes)
// and a package's signature, as the update manifest carries it, is the base64
// text of a minisign signature file:
//   untrusted comment: <text>
//   base64 of "Ed" or "ED" + key id (8 bytes) + Ed25519 signature (64 bytes)
//   trusted comment: <text>
//   base64 of the Ed25519 signature of the first signature followed by the trusted comment
// "Ed" signs the package itself, "ED" its BLAKE2b-512 digest.

#include <string_view>

#include "core/result.hpp"

namespace updater::signature {

// Succeeds only when `signature` was made over `package` with the secret half
// of `public_key` and its trusted comment is the one that was signed. The
// error says which part did not hold.
core::Result<void> verify(std::string_view package, std::string_view signature, std::string_view public_key);

}  // namespace updater::signature
