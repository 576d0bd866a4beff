// Arbitrary text as what an update server sends: the manifest, and a package
// signature checked against a fixed key. Both give a result or an error text
// (no exception escapes); an accepted manifest always names a version, and a
// package it offers has an address and a signature.
#include <openssl/evp.h>

#include <string>

#include "fuzz_check.hpp"
#include "updater/signature.hpp"
#include "updater/update_manifest.hpp"

namespace {

// A public-key file in minisign's form around 32 arbitrary key bytes.
std::string fixed_public_key() {
    auto base64 = [](const std::string& bytes) {
        std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
        out.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                   reinterpret_cast<const unsigned char*>(bytes.data()),
                                   static_cast<int>(bytes.size())));
        return out;
    };
    const std::string key = "Ed" + std::string(8, '\x2a') + std::string(32, '\x01');
    return base64("untrusted comment: fuzz key\n" + base64(key) + "\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string public_key = fixed_public_key();
    const auto text = fuzz::as_text(data, size);
    const auto offer = updater::update_manifest::parse_manifest(text);
    if (offer) {
        FUZZ_CHECK(!offer->version.empty());
        FUZZ_CHECK(!offer->package || (!offer->package->url.empty() && !offer->package->signature.empty()));
    } else {
        FUZZ_CHECK(!offer.error().empty());
    }
    const auto verified = updater::signature::verify("package", text, public_key);
    FUZZ_CHECK(verified || !verified.error().empty());
    return 0;
}
