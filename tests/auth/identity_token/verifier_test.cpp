// The identity token check against a key and certificate made here, served
// from a loopback stand-in for the service's certificate list.

#include "auth/identity_token/verifier.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>

#include "core/base64url.hpp"
#include "support/mock_http_server.hpp"

namespace auth::identity_token {
namespace {

using nlohmann::json;

struct KeyPair {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{EVP_RSA_gen(2048), EVP_PKEY_free};

    // A self-signed certificate of the public key, as PEM.
    std::string certificate() const {
        std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
        X509_set_version(cert.get(), 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
        X509_set_pubkey(cert.get(), key.get());
        X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("test"), -1, -1, 0);
        X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
        X509_sign(cert.get(), key.get(), EVP_sha256());
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        PEM_write_bio_X509(bio.get(), cert.get());
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio.get(), &data);
        return std::string(data, static_cast<std::size_t>(size));
    }

    std::string sign(const std::string& text) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get());
        std::size_t size = 0;
        EVP_DigestSign(context.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(text.data()), text.size());
        std::string signature(size, '\0');
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(text.data()), text.size());
        signature.resize(size);
        return signature;
    }
};

std::int64_t seconds_from_now(std::int64_t offset) {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count() + offset;
}

json good_claims() {
    return {{"aud", "proj"},
            {"iss", "https://issuer.example.com/proj"},
            {"sub", "uid-1"},
            {"email", "ada@example.com"},
            {"iat", seconds_from_now(-10)},
            {"exp", seconds_from_now(3600)}};
}

std::string token(const KeyPair& signer, const json& header, const json& claims) {
    const std::string signed_part =
        core::base64url::encode(header.dump()) + "." + core::base64url::encode(claims.dump());
    return signed_part + "." + core::base64url::encode(signer.sign(signed_part));
}

class IdentityTokenTest : public ::testing::Test {
protected:
    IdentityTokenTest() {
        server.on("GET", "/certs", [this](const test_support::RecordedRequest&) {
            return test_support::MockResponse::json(200, json{{"k1", certificate}}.dump())
                .header("Cache-Control", cache_control);
        });
    }
    VerifierConfig config() const {
        return {.project_id = "proj",
                .issuer = "https://issuer.example.com/proj",
                .certs_url = server.base_url() + "/certs",
                .lookup_url = std::nullopt,
                .api_key = "key"};
    }

    KeyPair service_key;
    KeyPair other_key;
    std::string certificate = service_key.certificate();
    std::string cache_control = "public, max-age=600";
    test_support::MockHttpServer server;
};

TEST_F(IdentityTokenTest, OnlyATokenSignedByTheServiceForThisProjectAndAddressPasses) {
    const json k1 = {{"alg", "RS256"}, {"kid", "k1"}, {"typ", "JWT"}};
    const auto with = [](const char* claim, json value) {
        json claims = good_claims();
        claims[claim] = std::move(value);
        return claims;
    };
    std::string tampered = token(service_key, k1, good_claims());
    tampered.replace(tampered.find('.') + 1, core::base64url::encode(good_claims().dump()).size(),
                     core::base64url::encode(with("sub", "uid-2").dump()));
    struct Case {
        const char* name;
        std::string token;
        std::string failure;  // empty: passes
    };
    const Case cases[] = {
        {"valid", token(service_key, k1, good_claims()), ""},
        {"wrong aud", token(service_key, k1, with("aud", "other")), "The token is meant for another project"},
        {"wrong iss", token(service_key, k1, with("iss", "https://evil.example.com/proj")),
         "The token comes from another issuer"},
        {"no sub", token(service_key, k1, with("sub", "")), "The token names no subject"},
        {"expired", token(service_key, k1, with("exp", seconds_from_now(-1))), "The token has expired"},
        {"issued in the future", token(service_key, k1, with("iat", seconds_from_now(3600))),
         "The token was issued in the future"},
        {"another address", token(service_key, k1, with("email", "eve@example.com")),
         "The token belongs to another e-mail address"},
        {"unknown kid", token(service_key, {{"alg", "RS256"}, {"kid", "k9"}}, good_claims()),
         "The token's key is not among the service's certificates"},
        {"other key", token(other_key, k1, good_claims()), "The token's signature is not valid"},
        {"tampered", tampered, "The token's signature is not valid"},
        {"unsigned", core::base64url::encode(json{{"alg", "none"}}.dump()) + "." +
                         core::base64url::encode(good_claims().dump()) + ".",
         "An unsigned identity token is accepted only by an emulator"},
        {"symmetric", token(service_key, {{"alg", "HS256"}, {"kid", "k1"}}, good_claims()),
         "The token's algorithm \"HS256\" is not accepted"},
        {"malformed", "abc.def", "The identity token is malformed"},
    };
    IdentityTokenVerifier verifier(config());
    for (const auto& c : cases) {
        const auto verified = verifier.verify(c.token, "ada@example.com");
        EXPECT_EQ(verified ? std::string() : verified.error(), c.failure) << c.name;
        if (verified) EXPECT_EQ(verified->subject, "uid-1") << c.name;
    }
}

TEST_F(IdentityTokenTest, CertificatesAreKeptForTheirMaxAge) {
    const std::string valid = token(service_key, {{"alg", "RS256"}, {"kid", "k1"}}, good_claims());
    {
        IdentityTokenVerifier verifier(config());
        ASSERT_TRUE(verifier.verify(valid, "ada@example.com"));
        ASSERT_TRUE(verifier.verify(valid, "ada@example.com"));
        EXPECT_EQ(server.request_count(), 1u);
    }
    cache_control = "no-cache";
    IdentityTokenVerifier verifier(config());
    ASSERT_TRUE(verifier.verify(valid, "ada@example.com"));
    ASSERT_TRUE(verifier.verify(valid, "ada@example.com"));
    EXPECT_EQ(server.request_count(), 3u) << "without a max-age each check fetches again";
}

TEST_F(IdentityTokenTest, AnEmulatorsUnsignedTokenPassesOnlyWhenItsLookupKnowsTheAccount) {
    json users = json::array({{{"localId", "uid-1"}}});
    server.on("POST", "/lookup", [&](const test_support::RecordedRequest& request) {
        EXPECT_EQ(request.target, "/lookup?key=key");
        return test_support::MockResponse::json(200, json{{"users", users}}.dump());
    });
    auto emulator = config();
    emulator.lookup_url = server.base_url() + "/lookup";
    IdentityTokenVerifier verifier(emulator);
    const std::string unsigned_token =
        core::base64url::encode(json{{"alg", "none"}}.dump()) + "." + core::base64url::encode(good_claims().dump()) + ".";
    EXPECT_TRUE(verifier.verify(unsigned_token, "ada@example.com"));
    users = json::array();
    const auto refused = verifier.verify(unsigned_token, "ada@example.com");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The account service does not know the token's account");
}

}  // namespace
}  // namespace auth::identity_token
