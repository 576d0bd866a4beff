/*
 * Converts between bytes and unpadded URL-safe Base64 by swapping the alphabet's last two symbols
 * and the padding around OpenSSL's standard block encoder and decoder.
 */
#include "core/base64url.hpp"

#include <openssl/evp.h>

#include <algorithm>

namespace core::base64url {
namespace {

bool in_alphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::string encode(std::string_view bytes) {
    // Five bytes need 8 characters plus the NUL, so 9; removing the "=" padding later leaves 7.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');  // EVP_EncodeBlock adds a NUL
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(length));
    while (!out.empty() && out.back() == '=') out.pop_back();
    std::ranges::replace(out, '+', '-');
    std::ranges::replace(out, '/', '_');
    return out;
}

core::Result<std::string> decode(std::string_view text) {
    // Checking the alphabet first also rejects "=" and whitespace before OpenSSL sees the text.
    if (!std::ranges::all_of(text, in_alphabet)) return core::fail("Invalid symbol in URL-safe Base64 text");
    // A length of 1 modulo 4 leaves six bits, which no encoding produces.
    if (text.size() % 4 == 1) return core::fail("Invalid length of URL-safe Base64 text");
    std::string padded(text);
    std::ranges::replace(padded, '-', '+');
    std::ranges::replace(padded, '_', '/');
    // "QQ" gets two signs: "QQ==" decodes into a 3-byte buffer, EVP_DecodeBlock reports 3, and the
    // resize below keeps 1.
    const std::size_t padding = (4 - padded.size() % 4) % 4;
    padded.append(padding, '=');
    std::string out(padded.size() / 4 * 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(padded.data()),
                                       static_cast<int>(padded.size()));
    if (length < 0) return core::fail("Invalid URL-safe Base64 text");
    // EVP_DecodeBlock counts the bytes of the padding as zero bytes.
    out.resize(static_cast<std::size_t>(length) - padding);
    return out;
}

}  // namespace core::base64url
