// Arbitrary minisign files: the first byte says which ("k" a public-key file,
// anything else a signature file), the rest is the file's text. It is checked in
// the base64 form the configuration and the manifest carry, against a fixed key
// or a fixed signature. Every input gives a result or an error text; none
// verifies, since nothing here holds the secret key.
#include <openssl/evp.h>

#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "updater/signature.hpp"

namespace {

std::string base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    out.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                               reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size())));
    return out;
}

const std::string& fixed_public_key() {
    static const std::string key = base64("untrusted comment: fuzz key\n" +
                                          base64("Ed" + std::string(8, '\x2a') + std::string(32, '\x01')) + "\n");
    return key;
}

const std::string& fixed_signature() {
    static const std::string signature =
        base64("untrusted comment: fuzz signature\n" + base64("ED" + std::string(8, '\x2a') + std::string(64, '\x02')) +
               "\ntrusted comment: timestamp:1\tfile:a.tar.gz\n" + base64(std::string(64, '\x03')) + "\n");
    return signature;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = fuzz::as_text(data, size);
    if (text.empty()) return 0;
    const bool key_file = text.front() == 'k';
    text.remove_prefix(1);
    const auto file = base64(text);
    const auto verified = key_file ? updater::signature::verify("package", fixed_signature(), file)
                                   : updater::signature::verify("package", file, fixed_public_key());
    FUZZ_CHECK(!verified && !verified.error().empty());
    return 0;
}
