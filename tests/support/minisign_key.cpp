/*
 * Generates an Ed25519 key and writes minisign-style public keys and signature files for it, each
 * base64-encoded once more as a whole. The public key line is base64 of "Ed", the key id and the
 * raw public key. A signature file holds an untrusted comment and a line of algorithm tag, id and
 * signature over the package, or over its BLAKE2b-512 hash when prehashed. It then holds the
 * trusted comment and a global signature over the signature plus that comment. Options can write
 * another key id, show a comment other than the signed one, or flip a bit in the global signature,
 * so the file's parts disagree.
 */
#include "support/minisign_key.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace test_support {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes blake2b512(std::string_view data) {
    // The buffer is sized for the largest digest, and resize then keeps the bytes actually
    // written.
    Bytes digest(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_blake2b512(), nullptr);
    digest.resize(size);
    return digest;
}

}  // namespace

std::string base64(std::string_view bytes) {
    // The buffer has room for 4 characters per 3 input bytes, rounded up, plus the NUL that
    // EVP_EncodeBlock writes. resize then drops the NUL: 5 bytes give 4*2+1 = 9, and EncodeBlock
    // returns 8.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    out.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                               reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size())));
    return out;
}

MinisignKey::MinisignKey(KeyId id) : id_(id) {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                          EVP_PKEY_CTX_free);
    EVP_PKEY* made = nullptr;
    // Keygen failures are recorded as test failures, not thrown, so key_ may hold null afterwards.
    EXPECT_EQ(EVP_PKEY_keygen_init(context.get()), 1);
    EXPECT_EQ(EVP_PKEY_keygen(context.get(), &made), 1);
    key_.reset(made, EVP_PKEY_free);
}

std::string MinisignKey::public_key() const {
    Bytes raw(32);
    std::size_t size = raw.size();
    EVP_PKEY_get_raw_public_key(key_.get(), raw.data(), &size);
    // An Ed25519 raw public key is 32 bytes, and the algorithm tag and id come before it on the
    // line.
    const auto line = base64(text_of(concat({bytes_of("Ed"), Bytes(id_.begin(), id_.end()), raw})));
    return base64("untrusted comment: minisign public key\n" + line + "\n");
}

std::string MinisignKey::sign(std::string_view package, const Options& options) const {
    // The "ED" tag below marks a prehashed signature and "Ed" a signature over the package itself.
    const Bytes signature = ed25519(options.prehashed ? blake2b512(package) : bytes_of(package));
    // claimed_id changes only the id written in the file; the signature still comes from this key.
    const KeyId id = options.claimed_id.value_or(id_);
    // The global signature covers the raw signature bytes followed by trusted_comment, not
    // shown_comment.
    Bytes global = ed25519(concat({signature, bytes_of(options.trusted_comment)}));
    // Flipping one bit of byte 10 keeps the length at 64 but breaks the signature.
    if (options.break_global) global[10] ^= 0x01;
    const std::string file =
        "untrusted comment: signature from minisign secret key\n" +
        base64(text_of(concat({bytes_of(options.prehashed ? "ED" : "Ed"), Bytes(id.begin(), id.end()), signature}))) +
        "\ntrusted comment: " + options.shown_comment.value_or(options.trusted_comment) + "\n" +
        base64(text_of(global)) + "\n";
    return base64(file);
}

Bytes MinisignKey::ed25519(const Bytes& message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    Bytes signature(64);
    std::size_t size = signature.size();
    EXPECT_EQ(EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()), 1);
    EXPECT_EQ(EVP_DigestSign(context.get(), signature.data(), &size, message.data(), message.size()), 1);
    // With Ed25519, EVP_DigestSign signs the whole message in one call and takes no digest, which
    // is why the digest argument above is null. The signature is always 64 bytes.
    return signature;
}

}  // namespace test_support
