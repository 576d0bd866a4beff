// Update packages are installed only with a signature made by the secret half of
// the built-in key. The keys here are made by OpenSSL for each test run; no
// secret key of the product exists in the repository.

#include "updater/signature.hpp"

#include <gtest/gtest.h>

#include <string>

#include "context/built_in_context.hpp"
#include "support/minisign_key.hpp"
#include "updater/updater.hpp"

namespace updater::signature {
namespace {

using TestKey = test_support::MinisignKey;

// The one package text that every case verifies against; the "another package" case signs other
// bytes but is still checked against this text.
const std::string package = "the bytes of vestrel 0.0.2";

TEST(UpdateSignature, OnlyTheKeysOwnSignatureOfTheVeryPackageIsAccepted) {
    // Keys made from fixed bytes. A key's id shows in the error messages with its bytes in reverse
    // order, so {1, ..., 8} appears as 0807060504030201.
    const TestKey key({1, 2, 3, 4, 5, 6, 7, 8});
    const TestKey other({9, 9, 9, 9, 9, 9, 9, 9});
    struct Case {
        const char* what;
        std::string signature;
        std::string_view signed_package;
        const char* failure;  // empty: accepted
    };
    // The messages tell the checks apart. A foreign key under its own id is refused by the id
    // comparison. A foreign key claiming our id, or our signature over other bytes, reaches the
    // signature check. A changed trusted comment or a broken global signature fails the
    // trusted-comment check. Text that is not base64, or lacks minisign's lines, is refused by
    // form. Both the prehashed form and a signature over the whole package are accepted.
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
        {"a broken global signature", key.sign(package, {.break_global = true}), package,
         "The update signature's trusted comment does not verify"},
        {"not base64", "not base64!", package, "The update signature is not base64"},
        {"a file cut after its first lines", key.sign(package, {}).substr(0, 96), package,
         "The update signature is not in minisign's form"},
        {"a key file instead of a signature", key.public_key(), package,
         "The update signature is not in minisign's form"},
    };
    for (const Case& c : cases) {
        // Every case is checked against the public key of `key`, so only that key's own signatures
        // over `package` may pass.
        const auto verified = verify(c.signed_package, c.signature, key.public_key());
        if (*c.failure == '\0') {
            EXPECT_TRUE(verified) << c.what << ": " << verified.error();
        } else {
            // ASSERT_FALSE ends the test at a wrongly accepted case, before error() would be read
            // from a result that holds no error.
            ASSERT_FALSE(verified) << c.what;
            EXPECT_EQ(verified.error(), c.failure) << c.what;
        }
    }
}

TEST(UpdateSignature, TheBuiltInKeyIsAMinisignKeyAndRefusesOtherKeys) {
    const auto& settings = context::built_in_context().updater;
    EXPECT_EQ(settings.pubkey.size(), 152u);
    // verify on the Updater takes no key, so it checks with the public key from the built-in
    // settings.
    const Updater updater(settings, context::built_in_context().package_info.version, "");

    // A test key made to carry the built-in key's id: only the cryptography can refuse it.
    const TestKey stranger({0xCF, 0xFC, 0x74, 0x8B, 0x0D, 0xDF, 0x9E, 0x2A});
    const auto refused = updater.verify(package, stranger.sign(package, {}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The update's signature does not verify with the update public key");

    // A key with another id is refused by the id comparison, and the message names both ids, the
    // built-in one as expected.
    const auto other_id = updater.verify(package, TestKey({1, 1, 1, 1, 1, 1, 1, 1}).sign(package, {}));
    ASSERT_FALSE(other_id);
    EXPECT_EQ(other_id.error(),
              "The update is signed with another key (0101010101010101, expected 2A9EDF0D8B74FCCF)");
}

}  // namespace
}  // namespace updater::signature
