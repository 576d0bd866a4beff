// Update packages are installed only with a signature made by the secret half of
// the built-in key. The keys here are made by OpenSSL for each test run; no
// secret key of the product exists in the repository.

#include "updater/signature.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "context/built_in_context.hpp"
#include "updater/updater.hpp"

namespace updater::signature {
namespace {

using Bytes = std::vector<unsigned char>;
using KeyId = std::array<unsigned char, 8>;

std::string base64(const Bytes& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    out.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                               static_cast<int>(bytes.size())));
    return out;
}

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes blake2b512(std::string_view data) {
    Bytes digest(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_blake2b512(), nullptr);
    digest.resize(size);
    return digest;
}

// An Ed25519 key pair written and used as minisign writes and uses its own.
class TestKey {
public:
    explicit TestKey(KeyId id) : id_(id), key_(nullptr, EVP_PKEY_free) {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
        EVP_PKEY* made = nullptr;
        EXPECT_EQ(EVP_PKEY_keygen_init(context.get()), 1);
        EXPECT_EQ(EVP_PKEY_keygen(context.get(), &made), 1);
        key_.reset(made);
    }

    // What the configuration holds: base64 of the whole public-key file.
    std::string public_key() const {
        Bytes raw(32);
        std::size_t size = raw.size();
        EVP_PKEY_get_raw_public_key(key_.get(), raw.data(), &size);
        const auto line = base64(concat({bytes_of("Ed"), Bytes(id_.begin(), id_.end()), raw}));
        return base64(bytes_of("untrusted comment: minisign public key\n" + line + "\n"));
    }

    struct Options {
        bool prehashed = true;
        std::optional<KeyId> claimed_id;  // the key id written into the signature
        std::string trusted_comment = "timestamp:1767225600\tfile:vestrel_0.0.2_amd64.tar.gz";
        std::optional<std::string> shown_comment;  // a comment other than the signed one
    };

    // What a manifest carries: base64 of the whole signature file.
    std::string sign(std::string_view package, const Options& options) const {
        const Bytes signature = ed25519(options.prehashed ? blake2b512(package) : bytes_of(package));
        const KeyId id = options.claimed_id.value_or(id_);
        const Bytes global = ed25519(concat({signature, bytes_of(options.trusted_comment)}));
        const std::string file =
            "untrusted comment: signature from minisign secret key\n" +
            base64(
                concat({bytes_of(options.prehashed ? "ED" : "Ed"), Bytes(id.begin(), id.end()), signature})) +
            "\ntrusted comment: " + options.shown_comment.value_or(options.trusted_comment) + "\n" +
            base64(global) + "\n";
        return base64(bytes_of(file));
    }

    const KeyId& id() const { return id_; }

private:
    Bytes ed25519(const Bytes& message) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        Bytes signature(64);
        std::size_t size = signature.size();
        EXPECT_EQ(EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()), 1);
        EXPECT_EQ(EVP_DigestSign(context.get(), signature.data(), &size, message.data(), message.size()), 1);
        return signature;
    }

    KeyId id_;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

const std::string package = "the bytes of vestrel 0.0.2";

TEST(UpdateSignature, OnlyTheKeysOwnSignatureOfTheVeryPackageIsAccepted) {
    const TestKey key({1, 2, 3, 4, 5, 6, 7, 8});
    const TestKey other({9, 9, 9, 9, 9, 9, 9, 9});
    struct Case {
        const char* what;
        std::string signature;
        std::string_view signed_package;
        const char* failure;  // empty: accepted
    };
    const Case cases[] = {
        {"prehashed, as minisign signs now", key.sign(package, {}), package, ""},
        {"the package itself", key.sign(package, {.prehashed = false}), package, ""},
        {"another key claiming our key id", other.sign(package, {.claimed_id = key.id()}), package,
         "The update's signature does not verify with the update public key"},
        {"another key under its own id", other.sign(package, {}), package,
         "The update is signed with another key (0909090909090909, expected 0807060504030201)"},
        {"another package", key.sign("the bytes of something else", {}), package,
         "The update's signature does not verify with the update public key"},
        {"an altered trusted comment", key.sign(package, {.shown_comment = "timestamp:1\tfile:other.tar.gz"}),
         package, "The update signature's trusted comment does not verify"},
        {"not base64", "not base64!", package, "The update signature is not base64"},
        {"a key file instead of a signature", key.public_key(), package,
         "The update signature is not in minisign's form"},
    };
    for (const Case& c : cases) {
        const auto verified = verify(c.signed_package, c.signature, key.public_key());
        if (*c.failure == '\0') {
            EXPECT_TRUE(verified) << c.what << ": " << verified.error();
        } else {
            ASSERT_FALSE(verified) << c.what;
            EXPECT_EQ(verified.error(), c.failure) << c.what;
        }
    }
}

TEST(UpdateSignature, TheBuiltInKeyIsAMinisignKeyAndRefusesOtherKeys) {
    const auto& settings = context::built_in_context().updater;
    EXPECT_EQ(settings.pubkey.size(), 152u);
    const Updater updater(settings, context::built_in_context().package_info.version);

    // A test key made to carry the built-in key's id: only the cryptography can refuse it.
    const TestKey stranger({0xCF, 0xFC, 0x74, 0x8B, 0x0D, 0xDF, 0x9E, 0x2A});
    const auto refused = updater.verify(package, stranger.sign(package, {}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The update's signature does not verify with the update public key");

    const auto other_id = updater.verify(package, TestKey({1, 1, 1, 1, 1, 1, 1, 1}).sign(package, {}));
    ASSERT_FALSE(other_id);
    EXPECT_EQ(other_id.error(),
              "The update is signed with another key (0101010101010101, expected 2A9EDF0D8B74FCCF)");
}

}  // namespace
}  // namespace updater::signature
