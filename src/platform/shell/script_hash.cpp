/*
 * Hashes the script's exact bytes with SHA-256 and writes the digest as base64 inside the
 * 'sha256-...' quoting that a content-security policy accepts.
 */
#include "platform/shell/script_hash.hpp"

#include <array>

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace platform::shell {

std::string script_hash_source(std::string_view script) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(script.data()), script.size(), digest.data());
    // Base64 of 32 bytes is 44 characters; EVP_EncodeBlock adds a NUL.
    std::array<unsigned char, 4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1> encoded{};
    const int length = EVP_EncodeBlock(encoded.data(), digest.data(), static_cast<int>(digest.size()));
    // The length EVP_EncodeBlock returns leaves out the NUL.
    return "'sha256-" + std::string(reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(length)) +
           "'";
}

}  // namespace platform::shell
