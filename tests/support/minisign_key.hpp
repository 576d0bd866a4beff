#pragma once
// An Ed25519 key pair made by OpenSSL for one test, written and used as minisign
// writes and uses its own: the public key and the signatures come as the base64
// text of the whole file, as the configuration and an update manifest carry them.
//
//   test_support::MinisignKey key({1, 2, 3, 4, 5, 6, 7, 8});
//   const auto signature = key.sign(package, {.prehashed = false});

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;

namespace test_support {

using KeyId = std::array<unsigned char, 8>;

class MinisignKey {
public:
    explicit MinisignKey(KeyId id);

    std::string public_key() const;

    struct Options {
        bool prehashed = true;                // "ED": the package's BLAKE2b-512 digest is signed
        std::optional<KeyId> claimed_id;      // the key id written into the signature
        std::string trusted_comment = "timestamp:1767225600\tfile:vestrel_0.0.2_amd64.tar.gz";
        std::optional<std::string> shown_comment;  // a comment other than the signed one
        bool break_global = false;                  // flip a bit of the global signature
    };
    std::string sign(std::string_view package, const Options& options) const;

    const KeyId& id() const { return id_; }

private:
    std::vector<unsigned char> ed25519(const std::vector<unsigned char>& message) const;

    KeyId id_;
    std::shared_ptr<EVP_PKEY> key_;
};

// Standard base64 with padding.
std::string base64(std::string_view bytes);

}  // namespace test_support
