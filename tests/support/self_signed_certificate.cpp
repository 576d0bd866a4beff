#include "support/self_signed_certificate.hpp"

#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace test_support {
namespace {

// Puts the OpenSSL free function into the deleter type, so each object is freed on every exit
// path, including a throw from require.
template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;

void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("self-signed certificate: ") + what);
}

std::string pem_of(const auto& write) {
    Owned<BIO, BIO_free_all> bio(BIO_new(BIO_s_mem()));
    require(bio && write(bio.get()), "PEM output");
    char* data = nullptr;
    // The memory BIO owns data; the returned string copies it before the BIO is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

PemPair make() {
    Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
    require(key != nullptr, "key");
    Owned<X509, X509_free> cert(X509_new());
    require(cert != nullptr, "certificate");
    // Version value 2 means X.509 v3, which the subject alternative name extension needs.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Valid from an hour ago to a day ahead, so small clock differences do not reject it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer equals subject, which makes the certificate self-signed.
    X509_set_issuer_name(cert.get(), name);
    X509V3_CTX context;
    X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
    Owned<X509_EXTENSION, X509_EXTENSION_free> alt_name(
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1"));
    require(alt_name && X509_add_ext(cert.get(), alt_name.get(), -1), "subject alternative name");
    require(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signature");
    return PemPair{
        .certificate = pem_of([&](BIO* bio) { return PEM_write_bio_X509(bio, cert.get()) == 1; }),
        .private_key = pem_of([&](BIO* bio) {
            return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
        }),
    };
}

}  // namespace

const PemPair& loopback_certificate() {
    static const PemPair pair = make();
    return pair;
}

}  // namespace test_support
