#include "updater/signature.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace updater::signature {
namespace {

constexpr std::size_t kKeyIdSize = 8;
constexpr std::size_t kPublicKeySize = 32;
constexpr std::size_t kSignatureSize = 64;
constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

using Bytes = std::vector<unsigned char>;

bool is_base64_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Standard base64 with padding, nothing else (no blanks, no line breaks).
core::Result<Bytes> decode_base64(std::string_view text, std::string_view what) {
    const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    const auto body = text.substr(0, text.size() - padding);
    if (text.empty() || text.size() % 4 != 0 || !std::ranges::all_of(body, is_base64_char))
        return core::fail(fmt::format("The {} is not base64", what));
    Bytes out(text.size() / 4 * 3);
    const int written = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
    if (written < 0) return core::fail(fmt::format("The {} is not base64", what));
    out.resize(static_cast<std::size_t>(written) - padding);
    return out;
}

// The lines of a decoded file; a "\r" before a line feed belongs to the break.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The lines of a file given as base64, checked to be `count` at least with the
// untrusted comment first. The views point into `file`, which keeps the text.
core::Result<std::vector<std::string_view>> file_lines(std::string_view base64, std::string& file,
                                                       std::size_t count, std::string_view what) {
    const auto decoded = TRY(decode_base64(base64, what));
    file.assign(decoded.begin(), decoded.end());
    auto lines = lines_of(file);
    if (lines.size() < count || !lines[0].starts_with(kUntrusted))
        return core::fail(fmt::format("The {} is not in minisign's form", what));
    return lines;
}

std::string key_id_text(const unsigned char* id) {
    std::string text;
    // minisign shows the id as a little-endian number.
    for (std::size_t i = kKeyIdSize; i > 0; --i) text += fmt::format("{:02X}", id[i - 1]);
    return text;
}

bool ed25519_verifies(const unsigned char* public_key, const unsigned char* signature, const Bytes& message) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key, kPublicKeySize), EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), signature, kSignatureSize, message.data(), message.size()) == 1;
}

core::Result<Bytes> blake2b512(std::string_view data) {
    Bytes digest(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_blake2b512(), nullptr) != 1)
        return core::fail("BLAKE2b-512 is not available");
    digest.resize(size);
    return digest;
}

}  // namespace

core::Result<void> verify(std::string_view package, std::string_view signature, std::string_view public_key) {
    std::string key_file;
    const auto key_lines = TRY(file_lines(public_key, key_file, 2, "update public key"));
    const auto key = TRY(decode_base64(key_lines[1], "update public key"));
    if (key.size() != 2 + kKeyIdSize + kPublicKeySize || key[0] != 'E' || key[1] != 'd')
        return core::fail("The update public key is not an Ed25519 key in minisign's form");

    std::string signature_file;
    const auto lines = TRY(file_lines(signature, signature_file, 4, "update signature"));
    const auto signed_data = TRY(decode_base64(lines[1], "update signature"));
    const auto global = TRY(decode_base64(lines[3], "update signature"));
    if (signed_data.size() != 2 + kKeyIdSize + kSignatureSize || signed_data[0] != 'E' ||
        (signed_data[1] != 'd' && signed_data[1] != 'D') || !lines[2].starts_with(kTrusted) ||
        global.size() != kSignatureSize)
        return core::fail("The update signature is not in minisign's form");

    if (!std::equal(key.begin() + 2, key.begin() + 2 + kKeyIdSize, signed_data.begin() + 2))
        return core::fail(fmt::format("The update is signed with another key ({}, expected {})",
                                      key_id_text(signed_data.data() + 2), key_id_text(key.data() + 2)));
    const unsigned char* public_key_bytes = key.data() + 2 + kKeyIdSize;
    const unsigned char* package_signature = signed_data.data() + 2 + kKeyIdSize;

    const Bytes message =
        signed_data[1] == 'D' ? TRY(blake2b512(package)) : Bytes(package.begin(), package.end());
    if (!ed25519_verifies(public_key_bytes, package_signature, message))
        return core::fail("The update's signature does not verify with the update public key");

    Bytes comment(package_signature, package_signature + kSignatureSize);
    const auto trusted = lines[2].substr(kTrusted.size());
    comment.insert(comment.end(), trusted.begin(), trusted.end());
    if (!ed25519_verifies(public_key_bytes, global.data(), comment))
        return core::fail("The update signature's trusted comment does not verify");
    return {};
}

}  // namespace updater::signature
