// The identity token check against a key and certificate made here, served
// from a loopback stand-in for the service's certificate list.

#include "auth/identity_token/verifier.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/base64url.hpp"
#include "support/identity_token_signer.hpp"
#include "support/mock_http_server.hpp"

namespace auth::identity_token {
namespace {

using nlohmann::json;

using test_support::epoch_seconds_from_now;
using KeyPair = test_support::IdentityTokenSigner;

json good_claims() {
    return {{"aud", "proj"},
            {"iss", "https://issuer.example.com/proj"},
            {"sub", "uid-1"},
            {"email", "ada@example.com"},
            {"iat", epoch_seconds_from_now(-10)},
            {"exp", epoch_seconds_from_now(3600)}};
}

std::string token(const KeyPair& signer, const json& header, const json& claims) { return signer.token(header, claims); }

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
        {"expired", token(service_key, k1, with("exp", epoch_seconds_from_now(-1))), "The token has expired"},
        {"issued in the future", token(service_key, k1, with("iat", epoch_seconds_from_now(3600))),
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
        if (verified) {
            EXPECT_EQ(verified->subject, "uid-1") << c.name;
        }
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
