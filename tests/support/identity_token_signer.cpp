/*
 * Makes a fresh RSA key for each signer and builds from it what a token check needs: a self-signed
 * PEM certificate of the public key, RS256 signatures, and compact tokens whose third part signs
 * the first two. token builds the signed text from the two JSON dumps and passes it to sign.
 * certificate and sign only read the key, so they can be called in any order and any number of
 * times.
 */
#include "support/identity_token_signer.hpp"

#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <chrono>

#include "core/base64url.hpp"

namespace test_support {

// EVP_RSA_gen makes a 2048-bit RSA key, and the unique_ptr frees it with EVP_PKEY_free when the
// signer is destroyed.
IdentityTokenSigner::IdentityTokenSigner() : key_(EVP_RSA_gen(2048), EVP_PKEY_free) {}

std::string IdentityTokenSigner::certificate() const {
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    // The version field is zero-based, so 2 means an X.509 v3 certificate.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // The window runs from this call until 3600 seconds later, so each call makes a new
    // certificate with its own one-hour window.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_set_pubkey(cert.get(), key_.get());
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("test"), -1, -1, 0);
    // The issuer is the subject and the key signs its own certificate, which makes the certificate
    // self-signed.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
    X509_sign(cert.get(), key_.get(), EVP_sha256());
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(bio.get(), cert.get());
    char* data = nullptr;
    // data points into the memory BIO's own buffer, so the string must copy it before bio frees
    // that buffer on return.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string IdentityTokenSigner::sign(const std::string& text) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key_.get());
    std::size_t size = 0;
    // A first call with a null buffer only reports the largest signature size. The second call
    // writes the signature, and resize trims it to the size actually written.
    EVP_DigestSign(context.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    std::string signature(size, '\0');
    EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                   reinterpret_cast<const unsigned char*>(text.data()), text.size());
    signature.resize(size);
    return signature;
}

std::string IdentityTokenSigner::token(const nlohmann::json& header, const nlohmann::json& claims) const {
    const std::string signed_part =
        core::base64url::encode(header.dump()) + "." + core::base64url::encode(claims.dump());
    // The signature covers exactly the base64url text "header.claims", so a verifier has to
    // rebuild that same string.
    return signed_part + "." + core::base64url::encode(sign(signed_part));
}

// The third part is empty, so the token ends in a dot with nothing after it.
std::string unsigned_identity_token(const nlohmann::json& claims) {
    return core::base64url::encode(nlohmann::json{{"alg", "none"}}.dump()) + "." +
           core::base64url::encode(claims.dump()) + ".";
}

std::int64_t epoch_seconds_from_now(std::int64_t offset) {
    using namespace std::chrono;
    // With offset -60 the result is one minute in the past, for example to make an exp claim that
    // has already expired.
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count() + offset;
}

}  // namespace test_support
