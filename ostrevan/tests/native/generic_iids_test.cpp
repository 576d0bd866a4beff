/*
 * Checks the generic-interface identifiers the backend hardcodes by deriving each one again from
 * its signature string. SHA-1 is taken over the namespace bytes followed by the signature, and the
 * version and variant bits are then forced. The derivation is first checked against two
 * identifiers given by the toolchain's headers, and then applied to every entry of
 * kGenericInterfaces.
 */
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <array>
#include <string>

#include "windows/generic_iids.hpp"

namespace ostrevan::windows {
namespace {

// The Windows Runtime's rule for generic instances: a name-based UUID (version 5) of the
// signature in the namespace 11f47ad5-7b73-42c0-abae-878b1e16adee.
InterfaceId derive(std::string_view signature) {
    constexpr std::array<unsigned char, 16> kNamespace{0x11, 0xf4, 0x7a, 0xd5, 0x7b, 0x73, 0x42, 0xc0,
                                                       0xab, 0xae, 0x87, 0x8b, 0x1e, 0x16, 0xad, 0xee};
    // The namespace's 16 bytes come first and the signature's UTF-8 bytes follow, in that order.
    std::string input(kNamespace.begin(), kNamespace.end());
    input += signature;
    std::array<unsigned char, SHA_DIGEST_LENGTH> hash{};
    SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), hash.data());
    // Forces version 5 into the high nibble of byte 6. For example, 0xAB becomes 0x5B, which is
    // why the expected data3 values below start with 5.
    hash[6] = static_cast<unsigned char>((hash[6] & 0x0F) | 0x50);
    // Sets the two top bits of byte 8 to the binary variant 10 and keeps the low six bits.
    hash[8] = static_cast<unsigned char>((hash[8] & 0x3F) | 0x80);
    InterfaceId id{};
    // The first eight hash bytes are read big-endian into data1, data2 and data3. Only bytes 8–15
    // are used as data4, and the rest of the 20-byte digest is ignored.
    id.data1 = std::uint32_t{hash[0]} << 24 | std::uint32_t{hash[1]} << 16 | std::uint32_t{hash[2]} << 8 | hash[3];
    id.data2 = static_cast<std::uint16_t>(hash[4] << 8 | hash[5]);
    id.data3 = static_cast<std::uint16_t>(hash[6] << 8 | hash[7]);
    std::copy(hash.begin() + 8, hash.begin() + 16, id.data4.begin());
    return id;
}

// If this test fails, derive itself is wrong, and the next test's failures say nothing about the
// table.
TEST(GenericInterfaceIds, DerivationMatchesKnownInstances) {
    // Two instances whose identifiers the toolchain's own headers give.
    EXPECT_EQ(derive("pinterface({bbe1fa4c-b0e3-4583-baef-1f1b2e483e56};rc(Windows.Media.SpeechSynthesis."
                     "VoiceInformation;{b127d6a4-1291-4604-aa9c-83134083352c}))"),
              (InterfaceId{0xee8d63ce, 0x51ac, 0x5984, {0x89, 0x1b, 0xd2, 0x32, 0xfa, 0x7f, 0x64, 0x53}}));
    EXPECT_EQ(derive("pinterface({fcdcf02c-e5d8-4478-915a-4d90b74b83a5};b1)"),
              (InterfaceId{0xc1d3d1a2, 0xae17, 0x5a5f, {0xb5, 0xa2, 0xbd, 0xcc, 0x88, 0x44, 0x88, 0x9a}}));
}

// The streamed signature names the table entry whose identifier differs.
TEST(GenericInterfaceIds, EveryIdentifierTheBackendUsesFollowsFromItsSignature) {
    for (const GenericInterface& generic : kGenericInterfaces) {
        EXPECT_EQ(derive(generic.signature), generic.iid) << generic.signature;
    }
}

}  // namespace
}  // namespace ostrevan::windows
